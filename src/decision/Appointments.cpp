/*
 * Member stages that release by a booked time: an appointment of today, or a make-up class running
 * now. LeToleranciasAgendamento reads the two tolerance keys into the run's appointment window.
 * VerificaAgendamentoAGC later reads that window, so the tolerance stage has to run before it.
 * Each release stage returns Next when its key is off or nothing matches. It returns Ended after
 * handing the release to the run.
 */
#include "decision/Appointments.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SqlDialect.h"
#include "decision/DecisionFailure.h"
#include "decision/DecisionRun.h"
#include "decision/TimeOfDay.h"

#include <QSqlQuery>
#include <algorithm>

namespace decision {

namespace {

const QString Agendamento = QStringLiteral("AGENDAMENTO");
constexpr int MakeUpMargin = 30;

// Index 0 is the tolerance before, index 1 the one after. Text such as "15" or " 15 " passes after
// trimming. Empty or "1.5" throws TypeMismatch instead of becoming 0.
int toleranceSetting(int index)
{
    const QString value = core::key::checkinTolerance(index).value().trimmed();
    bool ok = false;
    const int minutes = value.toInt(&ok);
    if (!ok)
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis (%1).").arg(value));
    return minutes;
}

bool hasAppointmentInWindow(DecisionRun &run)
{
    const AppointmentWindow &window = run.appointmentWindow();
    // A valid value means a row exists. Both ends of the window are included.
    return core::queryValue(
               QStringLiteral("SELECT 1 FROM AGCAgendamentos WHERE CODALUNO = ? AND data = ? "
                              "AND horario >= ? AND horario <= ? LIMIT 1"),
               {run.personCode(), core::sql::date(core::Clock::today()), window.JanelaDe, window.JanelaAte})
        .isValid();
}

// A class's "hh:mm - hh:mm" widened by the make-up margin contains now, both ends included.
bool makeUpContainsNow(const QString &horario)
{
    // Take "08:00 - 09:00": start 480 - 30 = 450 and end 540 + 30 = 570, so 07:30 through 09:30
    // count. Only the end is capped at the day's last minute.
    const int start = NroMinutos(horario.mid(0, 5)) - MakeUpMargin;
    const int end = std::min(NroMinutos(horario.mid(8, 5)) + MakeUpMargin, LastMinuteOfDay);
    const int now = minutesNow();
    return start <= now && now <= end;
}

bool hasMakeUpNow(DecisionRun &run)
{
    bool found = false;
    // Today's make-up rows are read in rowid order. The callback answers false as soon as one
    // row's hours contain now.
    core::forEachRow(QStringLiteral("SELECT t.horario FROM aulasLinear a, turmas t "
                                    "WHERE a.CODALUNO = ? AND a.data = ? AND a.codturma = t.\"código\" "
                                    "ORDER BY a.rowid"),
                     {run.personCode(), core::sql::date(core::Clock::today())}, [&found](const QSqlQuery &row) {
                         found = makeUpContainsNow(row.value(0).toString());
                         return !found;
                     });
    return found;
}

Release appointmentRelease(DecisionRun &run, const QString &acao, bool workoutCheck)
{
    Release release;
    release.label = Agendamento;
    // Only the AGC release asks for the workout check; the make-up release passes false.
    release.workoutCheck = workoutCheck;
    release.history = run.memberHistory(acao);
    release.log = QStringLiteral("Acesso de aluno : ") + run.personName();
    return release;
}

} // namespace

StageResult LeToleranciasAgendamento(DecisionRun &run)
{
    AppointmentWindow &window = run.appointmentWindow();
    window.ToleranciaAntes = toleranceSetting(0);
    window.ToleranciaApos = toleranceSetting(1);
    // At 10:00 (minute 600), with 15 before and 10 after, the window runs from minute 590 to 615.
    // This takes appointments from 10 minutes ago up to 15 minutes ahead. The ends are clamped so
    // they stay within the day.
    window.JanelaDe = ConverteEmHoras(std::max(minutesNow() - window.ToleranciaApos, 0));
    window.JanelaAte = ConverteEmHoras(std::min(minutesNow() + window.ToleranciaAntes, LastMinuteOfDay));
    return StageResult::Next;
}

StageResult VerificaAgendamentoAGC(DecisionRun &run)
{
    if (!core::key::ReleaseBookedMembers.on())
        return StageResult::Next;
    run.statusText(QStringLiteral("Verificando AGC, aguarde..."));
    if (!hasAppointmentInWindow(run))
        return StageResult::Next;
    run.release(appointmentRelease(run, QStringLiteral("Acesso de aluno por agendamento AGC"), true));
    return StageResult::Ended;
}

StageResult VerificaReposicaoTurma(DecisionRun &run)
{
    if (!core::key::ReleaseBookedMakeUps.on())
        return StageResult::Next;
    run.statusText(QStringLiteral("Verificando reposição, aguarde..."));
    if (!hasMakeUpNow(run))
        return StageResult::Next;
    run.release(appointmentRelease(run, QStringLiteral("Acesso de aluno por reposição turmas"), false));
    return StageResult::Ended;
}

} // namespace decision
