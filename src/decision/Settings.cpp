#include "decision/Settings.h"

#include "core/Database.h"
#include "core/SettingsSnapshot.h"
#include "core/StationState.h"
#include "decision/TableRow.h"

namespace decision {

QVariant ConfiguracoesTable::configuracao(const QString &column) const
{
    return TableRow::firstOf(QStringLiteral("SELECT * FROM \"configurações\" LIMIT 1"), {}).value(column);
}

StartupSettings StartupSettings::fromStation()
{
    const core::StationState &state = core::stationState();
    const core::SettingsSnapshot &snapshot = core::settingsSnapshot();
    StartupSettings settings;
    settings.MensagemBarradoPendencia = snapshot.MensagemBarradoPendencia;
    settings.MensagemMatriculaVencida = snapshot.MensagemMatriculaVencida;
    settings.BloqAcessoRepetidoAntesDe = snapshot.BloqAcessoRepetidoAntesDe;
    settings.BarrarSemFoto = snapshot.BarrarSemFoto;
    settings.PastaLiberacao = state.PastaLiberacao;
    settings.AcessosNaoMatriculados = snapshot.AcessosNaoMatriculados;
    settings.DiasNaoMatriculados = snapshot.DiasNaoMatriculados;
    settings.VerificarDiasAcessoPeriodo = state.VerificarDiasAcessoPeriodo;
    settings.ValidarHorarioPorLogTurmas = state.ValidarHorarioPorLogTurmas;
    settings.ToleranciaEntradaTurma = state.ToleranciaEntradaTurma;
    settings.ToleranciaSaidaTurma = state.ToleranciaSaidaTurma;
    settings.TurmasSinalizadas = state.TurmasSinalizadas;
    return settings;
}

} // namespace decision
