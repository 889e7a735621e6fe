/*
 * Decides a member's passage by a booking in the remote check-in store, and enforces the mode
 * where only booked members may enter. VerificaCheckinAgendado connects to the store and reads the
 * person's bookings of today. It takes the first booking whose time, widened by the tolerances,
 * contains now, and then applies the Gympass rule and, on the member path, the repeated-access
 * block. Only after those does it commit the run's kept writes, mark the booking used and release
 * as "CHECK-IN". A missing store, a failed connection, a failed query or no fitting booking each
 * disconnect and pass to the next stage. VerificaSomenteAgendamento later either re-admits a
 * member already let in by check-in today or refuses them.
 */
#include "decision/ScheduledCheckin.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SqlDialect.h"
#include "core/StationState.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/RepeatedAccess.h"
#include "decision/TimeOfDay.h"

#include <QRegularExpression>
#include <algorithm>

namespace decision {

namespace {

const QString CheckinLabel = QStringLiteral("CHECK-IN");
// checkedInToday finds a check-in by this exact history action, upper-cased to 'ACESSO DE ALUNO
// POR CHECK-IN', so the two texts must stay in step.
const QString CheckinHistory = QStringLiteral("Acesso de aluno por check-in");
// On the not-found path this margin replaces the appointment window's tolerances on both sides, so
// a booking at 18:00 admits from 17:30 to 18:30.
constexpr int NotFoundMargin = 30;

// The minutes before and after a booked time that admit.
struct Tolerances
{
    int before;
    int after;
};

Tolerances tolerances(DecisionRun &run)
{
    if (run.path() == DecisionRun::Path::NotFound)
        return {NotFoundMargin, NotFoundMargin};
    // On the other paths the tolerances come from the run's appointment window.
    const AppointmentWindow &window = run.appointmentWindow();
    return {window.ToleranciaAntes, window.ToleranciaApos};
}

// The first booking, in the store's order, whose window contains now.
std::optional<CheckinBooking> admittingBooking(const QList<CheckinBooking> &bookings, Tolerances tolerance)
{
    // A booking at 18:00 gives 1080 minutes; with 10 before and 15 after the window is 1070..1095,
    // and now at 1075 admits it. A booking whose Hora does not parse is logged and skipped, and
    // the loop goes on to the next booking.
    for (const CheckinBooking &booking : bookings) {
        const std::optional<int> minutes = bookedMinutes(booking.Hora);
        if (!minutes) {
            core::logError(
                QStringLiteral("VerificaCheckinAgendado"),
                QStringLiteral("agendamento %1 com hora inválida {%2}").arg(booking.chave.toString(), booking.Hora));
            continue;
        }
        const int start = *minutes - tolerance.before;
        // The end is capped at LastMinuteOfDay so the window never reaches past midnight. A start
        // below zero, such as for a booking at 00:10, simply admits from the start of the day.
        const int end = std::min(*minutes + tolerance.after, LastMinuteOfDay);
        const int now = minutesNow();
        // Both bounds are inclusive, so a now equal to start or end admits.
        if (start <= now && now <= end)
            return booking;
    }
    return std::nullopt;
}

// A member marked for SMS contact is let in through a booking only after a Gympass (or
// TotalPass, which is recorded as Gympass too) check-in of today.
bool lacksGympassCheckin(qint64 codigo)
{
    // The rule applies only when the member's ContatoSMS reads true. A missing member or a Null
    // flag leaves the member free of it.
    const QVariant contact =
        core::queryValue(QStringLiteral("SELECT ContatoSMS FROM alunos WHERE codigo = ? LIMIT 1"), {codigo});
    if (!core::sql::readsTrue(contact))
        return false;
    // A FreePassUso row flagged GymPass with today's date counts as the check-in. Without such a
    // row the member is held back.
    return !core::queryValue(QStringLiteral("SELECT 1 FROM FreePassUso WHERE ")
                                 + core::sql::whereTrue(QStringLiteral("GymPass"))
                                 + QStringLiteral(" AND codaluno = ? AND Data = ? LIMIT 1"),
                             {codigo, core::sql::date(core::Clock::today())})
                .isValid();
}

void denyWithoutGympass(DecisionRun &run)
{
    const QString nome = run.personName();
    const QString acao = QStringLiteral("Aluno barrado por não possuir check-in gympass");
    // The long refusal text is shortened to "SO GYMPASS" on the not-found path.
    const bool memberPath = run.path() == DecisionRun::Path::Found;
    run.deny({run.memberHistory(acao), acao + QStringLiteral(" : ") + nome, QStringLiteral("SEM GYMPASS"),
              QStringLiteral("SOMENTE GYMPASS") + CrLf + nome,
              TextoNegacao(memberPath ? QStringLiteral("SOMENTE GYMPASS") : QStringLiteral("SO GYMPASS"), nome)});
}

void checkinRelease(DecisionRun &run)
{
    Release release;
    release.label = CheckinLabel;
    release.workoutCheck = true;
    // The release needs the workout check and opens the visitor window on the not-found path,
    // otherwise the member window.
    release.window = run.path() == DecisionRun::Path::NotFound ? InfoWindow::Visitor : InfoWindow::Member;
    release.history = run.memberHistory(CheckinHistory);
    release.log = QStringLiteral("Acesso de aluno : ") + run.personName();
    run.release(release);
}

void noteNoConnection(DecisionRun &run)
{
    core::Screen &screen = run.services().screen;
    // The notice is appended to the Tempo label's current text, and " DATA2" is added while the
    // second database is open.
    QString note = screen.label(core::Screen::Label::Tempo) + CrLf
                   + QStringLiteral("SEM CONEXÃO DE INTERNET PARA VERIFICAR CHECK-IN");
    if (run.services().panels.segundoBancoAberto())
        note += QStringLiteral(" DATA2");
    screen.setLabel(core::Screen::Label::Tempo, note);
}

bool checkedInToday(qint64 codigo)
{
    // The history's Aluno column is matched against the code as text, and only rows of today
    // count.
    return core::queryValue(QStringLiteral("SELECT 1 FROM \"HISTÓRICO\" WHERE Aluno = ? AND Data = ? "
                                           "AND upper_br(\"ação\") = 'ACESSO DE ALUNO POR CHECK-IN' LIMIT 1"),
                            {QString::number(codigo), core::sql::date(core::Clock::today())})
        .isValid();
}

} // namespace

std::optional<int> bookedMinutes(const QString &hora)
{
    // The anchored pattern demands exactly two digits, a colon and two digits, so "9:30" is
    // rejected. "18:00:00" is cut to "18:00" and read by NroMinutos.
    static const QRegularExpression time(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2}:[0-9]{2}")));
    const QString start = hora.left(5);
    if (!time.match(start).hasMatch())
        return std::nullopt;
    return NroMinutos(start);
}

StageResult VerificaCheckinAgendado(DecisionRun &run)
{
    CheckinBookings *store = run.services().checkin;
    // The stage is skipped when remote check-in is off or no store was provided.
    if (!run.station().CheckinAtivo || !store)
        return StageResult::Next;
    const bool memberPath = run.path() == DecisionRun::Path::Found;
    // A failed connection shows a notice only on the member path. It disconnects anyway and lets
    // the next stage decide.
    if (!store->ConectaCheckin(false)) {
        if (memberPath)
            noteNoConnection(run);
        store->DesconectaCheckin();
        return StageResult::Next;
    }
    if (memberPath)
        run.statusText(QStringLiteral("Verificando check-in, aguarde..."));
    run.services().screen.setLabel(
        core::Screen::Label::InfoExtra,
        QStringLiteral("Check-in conectado {%1} %2")
            .arg(run.station().SufixoCheckin, core::Clock::time().toString(QStringLiteral("HH:mm:ss"))));
    const qint64 codigo = run.personCode();
    const std::optional<QList<CheckinBooking>> bookings = store->reservasDeHoje(codigo);
    // A failed query (nullopt) is treated as no booking.
    const std::optional<CheckinBooking> booking =
        bookings ? admittingBooking(*bookings, tolerances(run)) : std::nullopt;
    if (!booking) {
        store->DesconectaCheckin();
        return StageResult::Next;
    }
    // The Gympass rule is checked before the repeated-access block, so a member lacking today's
    // check-in is refused without that block being reached.
    if (lacksGympassCheckin(codigo)) {
        denyWithoutGympass(run);
        return StageResult::Ended;
    }
    // On the member path, a blocked repeated access has already been shown and logged by
    // VerificaAcessoSeguido, so the stage only ends.
    if (memberPath && !VerificaAcessoSeguido(run, QStringLiteral("ALUNO"), codigo))
        return StageResult::Ended;
    // The booking is marked as the release's first step, once the kept writes are in.
    run.commitKeptWrites();
    store->marcaAcesso(booking->chave);
    checkinRelease(run);
    return StageResult::Ended;
}

StageResult VerificaSomenteAgendamento(DecisionRun &run)
{
    // Outside the only-booked mode this stage does nothing.
    if (!core::key::OnlyBookedReleases.on())
        return StageResult::Next;
    // A member already let in by check-in today is released again as "CHECK-IN", but only while
    // FreeAfterCheckin is on.
    if (core::key::FreeAfterCheckin.on() && checkedInToday(run.personCode())) {
        checkinRelease(run);
        return StageResult::Ended;
    }
    const QString nome = run.personName();
    const QString acao = QStringLiteral("Aluno barrado por não possuir agendamento");
    // Anyone else who reached this stage has no admitting booking and is refused.
    run.deny({run.memberHistory(acao), acao + QStringLiteral(" : ") + nome, QStringLiteral("SEM AGENDAMENTO"),
              QStringLiteral("Sem agendamento") + CrLf + nome, TextoNegacao(QStringLiteral("SEM AGENDAMENTO"), nome)});
    return StageResult::Ended;
}

} // namespace decision
