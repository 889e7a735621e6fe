#include "decision/PartnerCheckins.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/SqlDialect.h"
#include "core/StationState.h"
#include "core/TextHelpers.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/RepeatedAccess.h"
#include "decision/TimeOfDay.h"

#include <QScopeGuard>

namespace decision {

namespace {

// What tells the two partners apart in the step.
struct PartnerRule
{
    CheckinPartner partner;
    QString idFile; // in the data folder
    QString idSection;
    QString statusText;    // on the member path, while the partner is asked
    // Today's check-in on the member path, and on the not-found path.
    MemberPasses::Checkin memberToday;
    MemberPasses::Checkin notFoundToday;
    QString labelPrefix;   // of the partner's status label
    QString word;          // in the history texts
    QString display;       // MensagemCatraca line 2 of an expired stay
    QString expired;       // the big message of an expired stay, before its end
    QString memberLabel;   // of the release text
    QString notFoundLabel;
    QString windowKind;
};

const PartnerRule Gympass{
    CheckinPartner::Gympass,
    QStringLiteral("GymPass.ini"),
    QStringLiteral("GymPass"),
    QStringLiteral("Verificando gympass, aguarde..."),
    MemberPasses::Checkin::GympassOnly,
    MemberPasses::Checkin::Gympass,
    QStringLiteral("Gympass "),
    QStringLiteral("gympass"),
    QStringLiteral("GYMPASS EXP"),
    QStringLiteral("GYM PASS EXPIRADO ÀS "),
    QStringLiteral("GYM PASS"),
    QStringLiteral("FREE PASS"),
    QStringLiteral("GYMPASS"),
};

const PartnerRule TotalPass{
    CheckinPartner::TotalPass,
    QStringLiteral("TotalPass.ini"),
    QStringLiteral("TotalPass"),
    QStringLiteral("Verificando totalpass, aguarde..."),
    MemberPasses::Checkin::TotalPass,
    MemberPasses::Checkin::TotalPass,
    QStringLiteral("Totalpass "),
    QStringLiteral("totalpass"),
    QStringLiteral("TOTALPASS EXP"),
    QStringLiteral("TOTALPASS EXPIRADO ÀS "),
    QStringLiteral("TOTAL PASS"),
    QStringLiteral("TOTAL PASS"),
    QStringLiteral("TOTALPASS"),
};

bool isSetUp(const PartnerRule &rule, const core::StationState &station)
{
    if (rule.partner == CheckinPartner::Gympass)
        return !station.GymNumber.isEmpty();
    return !station.ChaveApiTotalPass.isEmpty() && !station.TotalPassCodIntegracao.isEmpty();
}

// A partner id is a number: ASCII digits, blanks around them allowed.
bool isPartnerId(const QString &id)
{
    return core::isDigitsOnly(id.trimmed());
}

void showStatus(DecisionRun &run, const PartnerRule &rule, const QString &text)
{
    run.services().partners.setPartnerStatus(
        rule.partner, rule.labelPrefix + core::Clock::time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" {")
                          + QString::number(run.personCode()) + QStringLiteral("} ") + text);
}

bool stayConfigured(DecisionRun &run, const PartnerRule &rule)
{
    CheckinPartners &partners = run.services().partners;
    return rule.partner == CheckinPartner::Gympass ? partners.CarregaTempoGymPass() : partners.CarregaTempoTotalPass();
}

// Today's check-in of the partner: a row of FreePassUso, or one validated here whose row waits
// for the database.
struct TodaysCheckin
{
    TableRow row;
    std::optional<KeptCheckin> kept;

    bool found() const { return kept || !row.isEmpty(); }
    QString window() const
    {
        return kept ? kept->horarioValidadeDeAte : row.text(QStringLiteral("HorarioValidadeDeAte"));
    }
};

bool takes(MemberPasses::Checkin checkin, const KeptCheckin &kept)
{
    switch (checkin) {
    case MemberPasses::Checkin::GympassOnly:
        return !kept.totalPass;
    case MemberPasses::Checkin::Gympass:
        return true;
    case MemberPasses::Checkin::TotalPass:
        break;
    }
    return kept.totalPass;
}

// The newest check-in of today validated here whose row waits for the database.
std::optional<KeptCheckin> keptCheckin(DecisionRun &run, MemberPasses::Checkin checkin)
{
    const QList<KeptCheckin> kept = run.services().partners.keptCheckinsOfToday(run.personCode());
    for (auto pass = kept.crbegin(); pass != kept.crend(); ++pass) {
        if (takes(checkin, *pass))
            return *pass;
    }
    return std::nullopt;
}

TodaysCheckin todaysCheckin(DecisionRun &run, MemberPasses::Checkin checkin)
{
    if (std::optional<KeptCheckin> kept = keptCheckin(run, checkin))
        return {TableRow(), std::move(kept)};
    return {run.passes().newestOfToday(checkin), std::nullopt};
}

bool validateOnline(DecisionRun &run, const PartnerRule &rule)
{
    CheckinPartners &partners = run.services().partners;
    const QString &id = run.state().IdParceiroCheckin;
    const bool accepted = rule.partner == CheckinPartner::Gympass
                              ? partners.ValidaCheckinGympass(run.personCode(), id)
                              : partners.ValidaCheckinTotalPass(run.personCode(), id);
    if (accepted)
        run.forgetPasses(); // an accepted check-in is recorded
    return accepted;
}

void release(DecisionRun &run, const PartnerRule &rule)
{
    const bool memberPath = run.path() == DecisionRun::Path::Found;
    showStatus(run, rule, QStringLiteral("acesso liberado"));
    Release release;
    release.label = memberPath ? rule.memberLabel : rule.notFoundLabel;
    release.workoutCheck = true;
    release.window = memberPath ? InfoWindow::Member : InfoWindow::Visitor;
    release.windowKind = rule.windowKind;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno por ") + rule.word);
    release.log = QStringLiteral("Acesso de aluno : ") + run.personName();
    run.release(release);
}

void denyExpiredStay(DecisionRun &run, const PartnerRule &rule, const QString &window)
{
    const QString nome = run.personName();
    const QString acao = QStringLiteral("Aluno barrado %1 fora do horário %2").arg(rule.word, window);
    run.deny({run.memberHistory(acao), acao + QLatin1Char(' ') + nome, rule.display,
              rule.expired + window.mid(6, 5) + CrLf + nome, TextoNegacao(rule.display, nome)});
}

// No check-in of today: the partner is asked, by one station at a time. Another station asking
// about the member, or holding a pass of theirs it validated and has not written yet, gets the
// repeated-access refusal; so does a check-in another station recorded before the claim was
// taken. A validated pass keeps the claim until its row is in the database, written after the
// visit: a database that is slow or cut then holds up no member.
StageResult checkInOnline(DecisionRun &run, const PartnerRule &rule, MemberPasses::Checkin checkin)
{
    PartnerClaim &claim = run.partnerClaim();
    if (claim.outcome() == PartnerClaim::Outcome::HeldElsewhere || todaysCheckin(run, checkin).found()) {
        refuseAdmittedElsewhere(run);
        return StageResult::Ended;
    }
    CheckinPartners &partners = run.services().partners;
    const auto passWritten = qScopeGuard([&] {
        if (partners.keptCheckinsOfToday(run.personCode()).isEmpty())
            return;
        claim.keepForPass();
        partners.writeKeptCheckins();
    });
    if (!validateOnline(run, rule))
        return StageResult::Next;
    // The validated pass waits for its write: the claim outlives the outcome.
    if (!partners.keptCheckinsOfToday(run.personCode()).isEmpty())
        claim.keepForPass();
    release(run, rule);
    return StageResult::Ended;
}

StageResult VerificaParceiroCheckin(DecisionRun &run, const PartnerRule &rule)
{
    if (!isSetUp(rule, run.station()))
        return StageResult::Next;
    const qint64 codigo = run.personCode();
    QString &id = run.state().IdParceiroCheckin;
    id = core::LeIni(rule.idSection, QString::number(codigo), run.database().PastaBancoDados() + rule.idFile);
    if (!isPartnerId(id)) {
        showStatus(run, rule, QStringLiteral("aluno sem identificação"));
        return StageResult::Next;
    }
    const bool memberPath = run.path() == DecisionRun::Path::Found;
    if (memberPath)
        run.statusText(rule.statusText);

    const MemberPasses::Checkin checkin = memberPath ? rule.memberToday : rule.notFoundToday;
    // The claim goes before the first read of the passes, which is then the read under it.
    if (!run.passesRead() && !keptCheckin(run, checkin))
        run.partnerClaim();
    const TodaysCheckin today = todaysCheckin(run, checkin);
    if (!today.found())
        return checkInOnline(run, rule, checkin);
    if (stayConfigured(run, rule)) {
        const QString window = today.window();
        if (window.isEmpty())
            return StageResult::Next;
        const QTime time = core::Clock::time();
        const int now = time.hour() * 60 + time.minute();
        if (now < NroMinutos(window.mid(0, 5)) || now > NroMinutos(window.mid(6, 5))) {
            denyExpiredStay(run, rule, window);
            return StageResult::Ended;
        }
    }
    release(run, rule);
    return StageResult::Ended;
}

} // namespace

StageResult VerificaParceiroGympass(DecisionRun &run)
{
    return VerificaParceiroCheckin(run, Gympass);
}

StageResult VerificaParceiroTotalPass(DecisionRun &run)
{
    const StageResult result = VerificaParceiroCheckin(run, TotalPass);
    // The partners' last stage: no partner is asked after it.
    run.letGoOfPartnerClaim();
    return result;
}

} // namespace decision
