/*
 * Runs the decision paths for staff users and trainers. Each check is preceded by run.at with its
 * step number, so a failure inside that check carries that step. The user path checks the
 * unconditional bar, then the plan timetable, then releases as "USUARIO". The trainer path checks
 * repeated access, the bar, the oldest pendency, the registration expiry and the timetable, in
 * that order, before releasing as "PERSONAL". Any refusal returns without a release.
 */
#include "decision/StaffAndTrainers.h"

#include "core/Clock.h"
#include "core/database/SettingsSnapshot.h"
#include "core/TextHelpers.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/PendencyAge.h"
#include "decision/RepeatedAccess.h"
#include "decision/Schedule.h"
#include "decision/Settings.h"

namespace decision {

namespace {

// Error-text steps of the two paths.
enum StaffStep {
    StepUserBar = 340,
    StepUserSchedule = 345,
    StepTrainerRepeatedAccess = 350,
    StepTrainerBar = 355,
    StepTrainerPendency = 360,
    StepTrainerExpiry = 365,
    StepTrainerSchedule = 370,
};

// The unconditional bar of a person of kind `tipo` ("USUÁRIO" or "PERSONAL"); empty when none.
TableRow barOf(const QString &tipo, qint64 codigo)
{
    // The kind is compared without case under BR_NOCASE, so "usuário" also matches.
    return TableRow::first(QStringLiteral("pessoasbarradas"),
                           QStringLiteral("\"código\" = ? AND tipo = ? COLLATE BR_NOCASE"), {codigo, tipo});
}

QString barReason(const TableRow &bar)
{
    return bar.text(QStringLiteral("motivo")).toUpper();
}

QString barPasso(const TableRow &bar)
{
    // The reason is fitted to 12 characters by core::AlinhaTexto, left-aligned, after the fixed
    // "BI" prefix and its spaces.
    return QStringLiteral("BI              ") + core::AlinhaTexto(barReason(bar), 12, core::AlignLeft);
}

// True when the trainer is beyond the grace after the due date; inside it, one access is counted.
bool trainerExpired(DecisionRun &run)
{
    TableRow &trainer = run.state().RsAcesso;
    const QDate due = trainer.date(QStringLiteral("datavencimento"));
    // A missing or invalid due date, or a due date of today or later, never expires the trainer.
    if (!due.isValid() || due >= core::Clock::today())
        return false;
    const QVariant graceDays = run.configuracao(QStringLiteral("TempoExtraDias"));
    // TempoExtraDias is required only once the due date has passed; Null is treated as a
    // configuration failure.
    if (graceDays.isNull())
        throw DecisionFailure(core::ErrorNumber::InvalidUseOfNull,
                              QStringLiteral("Uso inválido de Null (TempoExtraDias)."));
    const QVariant used = trainer.value(QStringLiteral("AcessosApósVencMat"));
    const QVariant allowed = run.configuracao(QStringLiteral("TEMPOEXTRAACESSOS"));
    // The access cap applies only when both the used count and the allowed count are set.
    const bool countUsedUp = !used.isNull() && !allowed.isNull() && used.toLongLong() >= allowed.toLongLong();
    // For example, with the due date 10 days ago, a grace of 15 days and 2 of 3 accesses used, the
    // trainer is admitted and the count becomes 3. The next access finds 3 >= 3 and is refused.
    if (due.addDays(graceDays.toLongLong()) < core::Clock::today() || countUsedUp)
        return true;
    // The increment goes into the run's writes and is not written directly.
    trainer.countUp(QStringLiteral("AcessosApósVencMat"), run.writes());
    return false;
}

} // namespace

void PathUsuario(DecisionRun &run)
{
    const QString nome = run.personName();
    run.at(StepUserBar);
    const TableRow bar = barOf(QStringLiteral("USUÁRIO"), run.personCode());
    if (!bar.isEmpty()) {
        run.GravaHistorico({QStringLiteral("Usuário barrado Incondicionalmente"), {}, {}, nome});
        run.EnviaLog(QStringLiteral("Usuário barrado Incondicionalmente : ") + nome);
        run.setDisplayLine(1, QStringLiteral("BI:") + barReason(bar));
        run.bigMessage(QStringLiteral("BI: ") + barReason(bar));
        run.AvisoAcessoNegado(barPasso(bar));
        return;
    }
    run.at(StepUserSchedule);
    // With darResposta true, the timetable check shows and logs its own refusal.
    if (!Verifica_se_esta_no_horario_plano(run, true))
        return;
    Release release;
    release.label = QStringLiteral("USUARIO");
    release.history = {QStringLiteral("Acesso"), {}, {}, nome};
    release.log = QStringLiteral("Acesso de usuário :") + nome;
    run.release(release);
}

void PathPersonal(DecisionRun &run)
{
    const QString nome = run.personName();
    const qint64 codigo = run.personCode();
    const QString code = QString::number(codigo);

    // Repeated access is checked before the bar, so it also stops a barred trainer.
    run.at(StepTrainerRepeatedAccess);
    if (!VerificaAcessoSeguido(run, QStringLiteral("PERSONAL"), codigo))
        return;

    run.at(StepTrainerBar);
    const TableRow bar = barOf(QStringLiteral("PERSONAL"), codigo);
    if (!bar.isEmpty()) {
        run.GravaHistorico({QStringLiteral("Personal barrado incondicionalmente"), {}, code, {}});
        run.EnviaLog(QStringLiteral("Personal barrado Incondicionalmente : ") + nome);
        run.bigMessage(QStringLiteral("BI: ") + barReason(bar));
        run.AvisoAcessoNegado(barPasso(bar));
        run.setDisplayLine(1, QStringLiteral("BI:") + barReason(bar));
        return;
    }

    run.at(StepTrainerPendency);
    // The pendency check runs only when the setting reads false, never on Null or true. A trainer
    // with no pendency (nullopt) passes.
    if (readsFalse(run.configuracao(QStringLiteral("barrarpessoascompend")))) {
        const std::optional<qint64> days = diasPendenciaMaisAntiga(codigo, QStringLiteral("PERSONAL"));
        if (days && beyondTolerance(*days, run.configuracao(QStringLiteral("TEMPOEXTRAPEND")))) {
            const QString message = run.snapshot().MensagemBarradoPendencia;
            const QString age = QString::number(*days);
            // With an oldest pendency of 12 days, the screen texts end in " (P12)".
            run.deny({{QStringLiteral("Personal barrado por pendência"), {}, code, {}},
                      QStringLiteral("Personal barrado por pendência : ") + nome,
                      message + QStringLiteral(" (P") + age + QLatin1Char(')'),
                      message + QStringLiteral(" (P") + age + QLatin1Char(')'),
                      TextoNegacao(message, QLatin1Char('P') + age + QLatin1Char(')'))});
            return;
        }
    }

    run.at(StepTrainerExpiry);
    // The && short-circuits, so trainerExpired, which can count an access, runs only when free
    // trainer access reads false.
    if (readsFalse(run.configuracao(QStringLiteral("acessolivrepersonal"))) && trainerExpired(run)) {
        const QString message = run.snapshot().MensagemMatriculaVencida;
        run.deny({{QStringLiteral("Personal barrado por matrícula vencida"), {}, code, {}},
                  QStringLiteral("Personal barrado por matrícula vencida : ") + nome,
                  message,
                  message + CrLf + nome,
                  TextoNegacao(message, nome)});
        return;
    }

    run.at(StepTrainerSchedule);
    if (!Verifica_se_esta_no_horario_plano(run, true))
        return;
    Release release;
    release.label = QStringLiteral("PERSONAL");
    release.history = {QStringLiteral("Acesso de Personal"), {}, code, {}};
    release.log = QStringLiteral("Acesso de personal : ") + nome;
    // This flag is set only on the trainer's release; the user's release leaves it at its default.
    release.logBeforeHistory = true;
    run.release(release);
}

} // namespace decision
