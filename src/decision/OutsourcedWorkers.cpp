/*
 * Finds an outsourced worker in Terceirizados, either by PIN or by key, and stores the row in the
 * decision state's RsAcesso. decideWorker then reads that row to refuse or release the worker. The
 * PIN lookup hands on to the next stage when no row matches, while a missing key is refused as
 * excluded.
 */
#include "decision/OutsourcedWorkers.h"

#include "core/Clock.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"

namespace decision {

namespace {

const QString Terceirizado = QStringLiteral("TERCEIRIZADO");

// RsAcesso holds the worker: refused past the Validade day, released otherwise.
void decideWorker(DecisionRun &run)
{
    const TableRow &worker = run.state().RsAcesso;
    const QString nome = worker.text(QStringLiteral("Nome"));
    const QString shownName = nome.trimmed().toUpper();
    const QDate validade = worker.date(QStringLiteral("Validade"));
    // A missing or invalid Validade never expires the worker. On the Validade day itself the
    // worker is still released; only from the next day on are they refused.
    if (validade.isValid() && core::Clock::today() > validade) {
        run.bigMessage(Terceirizado + CrLf + shownName + CrLf + QStringLiteral(" com validade vencida {")
                       + validade.toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char('}'));
        // This denial text is two 16-character pieces run together, "VALIDADE VENCIDA" and
        // "LOCALIZADA" padded with blanks.
        run.AvisoAcessoNegado(QStringLiteral("VALIDADE VENCIDALOCALIZADA      "));
        run.yield();
        return;
    }
    run.bigMessage(Terceirizado + CrLf + shownName);
    run.yield();
    // The release text takes Nome as stored, while the screen shows it trimmed and upper-cased.
    run.LiberaAcesso(TextoLiberacao(nome, Terceirizado));
}

} // namespace

bool TerceirizadoPorSenha(DecisionRun &run)
{
    run.state().RsAcesso =
        TableRow::first(QStringLiteral("Terceirizados"), QStringLiteral("senha = ?"), {run.identification()});
    if (run.state().RsAcesso.isEmpty())
        return false;
    decideWorker(run);
    return true;
}

void TerceirizadoPorChave(DecisionRun &run, const QString &chave)
{
    run.state().RsAcesso =
        TableRow::first(QStringLiteral("Terceirizados"), QStringLiteral("chave = ?"), {wholeNumber(chave)});
    // Unlike the PIN path, a missing key does not hand on: it always ends in a refusal.
    if (run.state().RsAcesso.isEmpty()) {
        run.bigMessage(QStringLiteral("TERCEIRIZADO EXCLUÍDO"));
        run.AvisoAcessoNegado(QStringLiteral("TERCEIRIZADO    EXCLUIDO        "));
        return;
    }
    decideWorker(run);
}

} // namespace decision
