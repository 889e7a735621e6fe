/*
 * Writes the station's configuration rows: one row each in "configurações", "configurações_2" and
 * "licença", and four messages in "broadcast". Most values are fixed literals. The values that
 * decide access take the named settings constants: grace days and accesses, the visitor quota,
 * pendency tolerance, the repeated-access block, the direct-debit bar delay and the partner stay.
 */
#include "data/GymSettings.h"
#include "data/SqliteFile.h"
#include "data/TableWriters.h"

namespace benchdata {

void writeSettings(GenerationContext &context)
{
    SqliteFile &db = context.database;
    // The values of insert() bind to this column list by position. A column added or moved here
    // needs its value at the same place in the call below. An extra value makes its bind fail with
    // GenerationError, while a missing one leaves its column Null.
    db.inserter("configurações", {"livre",
                                  "timer",
                                  "MensagemPrimeiroAcesso",
                                  "tempoextradias",
                                  "acessolivrepersonal",
                                  "temporestante",
                                  "tempoextraacessos",
                                  "acessosnãomatriculados",
                                  "diasnãomatriculados",
                                  "nroacessospend",
                                  "tempoextrapend",
                                  "msgpendência",
                                  "barrasemfoto",
                                  "MostrarDataVencContAcesso",
                                  "BloqAcessoRepetidoAntesDe",
                                  "mostrarultpend",
                                  "msgbarradopend",
                                  "msgMatVenc",
                                  "barrarpessoascompend",
                                  "Tempoemsegundosparaapagarnumeros"})
        .insert(0, 5, "SEJA BEM-VINDO(A) À ACADEMIA", settings::GraceDays, 0, 10, settings::GraceAccesses,
                settings::VisitorQuota, 0, 0, settings::PendencyToleranceDays, "PROCURE A SECRETARIA", 0, 1,
                settings::RepeatedAccessBlockMinutes, 1, "BLOQUEADO", "MATRÍCULA VENCIDA", 0, 10);

    db.inserter("configurações_2", {"NumIntegr", "AcessoTrocaCArga", "AcessoTreinoFim", "BloqueioDiasDCC",
                                    "CfgLayoutTreino", "TreinoCabReduzido", "IncluirGrupoTreino", "LayoutTreino"})
        .insert(0, 0, 0, settings::DccBarDelayDays, "DejaVu Sans 10 02 COLUNAS", 0, 1, "PADRAO");

    // Both partner stay times take the same constant, so the two partners' scenarios see one stay
    // length.
    db.inserter("licença",
                {"empresa", "GymNumber", "TipoConexaoGympass", "TotalPass", "TotalPassCodIntegracao",
                 "TempoMinutosGymPass", "TempoMinutosTotalPass", "Integracao", "BancoDeDados", "Key", "CheckIn"})
        .insert("ACADEMIA CORPO EM FORMA", "4321", 1, "chave-totalpass", "55", settings::PartnerStayMinutes,
                settings::PartnerStayMinutes, 0, "", "", "");

    // One prepared statement serves every message, because each insert() binds it, steps it and
    // resets it for the next row.
    Statement broadcast = db.inserter("broadcast", {"Mensagem"});
    for (const char *message : {"BEM-VINDO À ACADEMIA CORPO EM FORMA", "AULAS DE SPINNING ÀS 19H",
                                "RENOVE SUA MATRÍCULA NA SECRETARIA", "HORÁRIO DE SÁBADO: 8H ÀS 13H"})
        broadcast.insert(message);
}

} // namespace benchdata
