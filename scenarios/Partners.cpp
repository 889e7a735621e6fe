#include "Partners.h"

#include "HistoryWatch.h"
#include "People.h"

#include "core/settings/SettingKeys.h"
#include "fakes/HttpsStandIn.h"

#include <QDir>
#include <QFile>
#include <optional>
#include <stdexcept>

namespace scenarios {

using fakes::HttpsStandIn;

struct Partners::Visit
{
    Partner partner = Partner::Gympass;
    Answer answer = Answer::Validates;
    std::optional<Fault> fault; // none: a validation at its own moment
    QString pin;
    qint64 member = 0; // the person code's number
    // Stays -1 for visits driven by a fault; only schedule() sets it, and only for visits without
    // one.
    int at = -1;
    // Once set, it stays set, so a visit whose moment passed without it coming still comes at a
    // later identification.
    bool due = false;
    bool came = false;

    QString word() const
    {
        return partner == Partner::Gympass ? QStringLiteral("GYMPASS") : QStringLiteral("TOTALPASS");
    }
    // Offsets the member's number into a partner-specific range: member 12 gets 100000012 at
    // Gympass and 10000000012 at TotalPass.
    qint64 partnerId() const { return (partner == Partner::Gympass ? 100000000 : 10000000000) + member; }
};

class Partners::Peer
{
public:
    Peer(Partner partner, const QString &certificates)
        : m_partner(partner)
        , m_standIn(HttpsStandIn::Certificate::Trusted, certificates)
    {
        // Starts out accepting, so any call that comes before a visit primes the peer gets a
        // validation.
        answer(Answer::Validates);
    }

    QString url() const { return m_standIn.url().toString(); }
    qsizetype requests() const { return m_standIn.requests().size(); }

    // Slowly, AfterTheLock and SlowlyToBoth send the same validation and differ only in delay:
    // 3000, 300 and 1500 ms. Never and Closes send an empty body, each with its own flags.
    void answer(Answer answer)
    {
        switch (answer) {
        case Answer::Validates:
            m_standIn.answerWith({validation()});
            break;
        case Answer::Slowly:
            m_standIn.answerWith({validation(), SlowMs});
            break;
        case Answer::Never:
            m_standIn.answerWith({{}, 0, true});
            break;
        case Answer::Closes:
            m_standIn.answerWith({{}, 0, false, 0});
            break;
        case Answer::AfterTheLock:
            m_standIn.answerWith({validation(), AfterTheLockMs});
            break;
        case Answer::SlowlyToBoth:
            m_standIn.answerWith({validation(), SlowToBothMs});
            break;
        }
    }

private:
    // Gympass's check-in validation and TotalPass's usage registration, accepted.
    QByteArray validation() const
    {
        // TotalPass accepts with an empty 204; Gympass answers 200 with a JSON body whose code is
        // 0.
        if (m_partner == Partner::TotalPass)
            return "HTTP/1.1 204 No Content\r\n\r\n";
        return HttpsStandIn::httpAnswer(
            200, "OK",
            R"({"code":0,"description":"Check-in validado","person_name":"Aluno do dia","transaction_token":"tk-dia"})");
    }

    Partner m_partner;
    HttpsStandIn m_standIn;
};

namespace {

// Writes an INI section over any earlier file, with CRLF line endings. For example, section
// GymPass with member 12 and id 100000012 gives "[GymPass]\r\n12=100000012\r\n". It throws when
// the file cannot be opened or is only partly written.
void writeIds(const QString &file, const QString &section, const QList<std::pair<qint64, qint64>> &ids)
{
    QByteArray text = '[' + section.toLatin1() + "]\r\n";
    for (const auto &[member, id] : ids)
        text += QByteArray::number(member) + '=' + QByteArray::number(id) + "\r\n";
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
        throw std::runtime_error("cannot write " + file.toStdString());
}

} // namespace

Partners::Partners(const DayFolder &folder, const QString &certificates, bool trusted, bool onServer,
                   const People &people)
    : m_trusted(trusted)
    , m_gympass(std::make_unique<Peer>(Partner::Gympass, certificates))
    , m_totalPass(std::make_unique<Peer>(Partner::TotalPass, certificates))
{
    struct Kind
    {
        Partner partner;
        Answer answer;
        std::optional<Fault> fault;
    };
    // The order matters: the i-th kind takes the i-th PIN of people.valid, and the server case
    // replaces entries 0 and 2 by position.
    QList<Kind> kinds = {{Partner::Gympass, Answer::Validates, {}},
                         {Partner::TotalPass, Answer::Validates, {}},
                         {Partner::Gympass, Answer::Slowly, Fault::PartnerSlow},
                         {Partner::TotalPass, Answer::Never, Fault::PartnerSilent},
                         {Partner::Gympass, Answer::Closes, Fault::PartnerDown}};
    // On a server the plain Gympass validation meets a locked pass table, and the slow one comes
    // to both entrances at once: the gym has no member with a valid plan to spare for a visit of
    // their own.
    if (onServer) {
        kinds[0] = {Partner::Gympass, Answer::AfterTheLock, Fault::PartnerPassLocked};
        kinds[2] = {Partner::Gympass, Answer::SlowlyToBoth, Fault::PartnerAtBothEntrances};
    }
    // Guards the indexing into people.valid below.
    if (people.valid.size() < kinds.size())
        throw std::runtime_error("the gym has too few members with a valid plan for the partners");
    for (const Kind &kind : std::as_const(kinds)) {
        Visit visit;
        visit.partner = kind.partner;
        visit.answer = kind.answer;
        visit.fault = kind.fault;
        visit.pin = people.valid[m_visits.size()];
        // Turns a person code such as "A00012" into 12. A PIN missing from codeOf gives an empty
        // code and so member 0.
        visit.member = people.codeOf.value(visit.pin).mid(1).toLongLong();
        m_visits.append(visit);
    }
    install(folder);
    // Polls every 2 ms while a locked visit is under way. It acts only once the current peer's
    // request count has moved past the count taken in visitAt(), so the lock is taken after the
    // station has asked. It then stops, and holds the passes once.
    m_lockWhenAsked.setInterval(2);
    QObject::connect(&m_lockWhenAsked, &QTimer::timeout, [this] {
        if (!m_current || peer(m_current->partner).requests() == m_requestsBefore)
            return;
        m_lockWhenAsked.stop();
        // With no hold callback set, m_passesHeld stays false and the visit gets a problem.
        m_passesHeld = m_holdPasses && m_holdPasses();
        if (!m_passesHeld)
            m_lockProblems << QStringLiteral("the management program could not keep FreePassUso from new rows");
    });
}

void Partners::setPassLock(std::function<bool()> hold, std::function<bool()> release)
{
    m_holdPasses = std::move(hold);
    m_releasePasses = std::move(release);
}

Partners::~Partners() = default;

// Splits the visits into one id list per partner. The folders are made relative to the station's
// folder, and the id files go in its dados subfolder.
void Partners::install(const DayFolder &folder) const
{
    QList<std::pair<qint64, qint64>> gympassIds;
    QList<std::pair<qint64, qint64>> totalPassIds;
    for (const Visit &visit : m_visits)
        (visit.partner == Partner::Gympass ? gympassIds : totalPassIds).append({visit.member, visit.partnerId()});
    // The partners' storage folders beside the program, where the station expects them.
    if (!QDir(folder.path()).mkpath(QStringLiteral("GymPass"))
        || !QDir(folder.path()).mkpath(QStringLiteral("TotalPass")))
        throw std::runtime_error("cannot make the partners' folders in " + folder.path().toStdString());
    const QString data = folder.path() + QStringLiteral("/dados/");
    writeIds(data + QStringLiteral("GymPass.ini"), QStringLiteral("GymPass"), gympassIds);
    writeIds(data + QStringLiteral("TotalPass.ini"), QStringLiteral("TotalPass"), totalPassIds);
}

DayFolder::Settings Partners::settings() const
{
    namespace key = core::key;
    return {{key::GympassOnline.name(), QStringLiteral("SIM")},
            {key::TotalPassOnline.name(), QStringLiteral("SIM")},
            {key::GympassAddress.name(), m_gympass->url()},
            {key::TotalPassAddress.name(), m_totalPass->url()},
            {key::GympassToken.name(), QStringLiteral("token-do-dia")}};
}

QStringList Partners::members() const
{
    QStringList pins;
    for (const Visit &visit : m_visits)
        pins << visit.pin;
    return pins;
}

// Only the server layout has a SlowlyToBoth visit, so elsewhere this returns an empty string.
QString Partners::memberAtBothEntrances() const
{
    for (const Visit &visit : m_visits) {
        if (visit.answer == Answer::SlowlyToBoth)
            return visit.pin;
    }
    return {};
}

// Starts with every identification from `from` to `to` inclusive, then removes those the plan
// gives to a kill or a partner fault. For example, from 1 to 5 with a kill at 3 leaves {1, 2, 4,
// 5}. Each fault-free visit then takes a random one out of the list, so no two visits share a
// moment.
void Partners::schedule(const FaultPlan &plan, int from, int to, std::mt19937 &random)
{
    // Not where a partner's fault brings its member, nor at the kill.
    QList<int> free;
    for (int i = from; i <= to; ++i)
        free << i;
    for (const FaultPlan::At &moment : plan.moments) {
        if (moment.fault == Fault::Kill || moment.fault == Fault::PartnerSlow || moment.fault == Fault::PartnerSilent
            || moment.fault == Fault::PartnerDown || moment.fault == Fault::PartnerPassLocked
            || moment.fault == Fault::PartnerAtBothEntrances)
            free.removeAll(moment.identification);
    }
    for (Visit &visit : m_visits) {
        if (visit.fault)
            continue;
        // Throws when more fault-free visits remain than free identifications.
        if (free.isEmpty())
            throw std::runtime_error("the day is too short for the partners' validations");
        visit.at = free.takeAt(std::uniform_int_distribution<qsizetype>(0, free.size() - 1)(random));
    }
}

Partners::Peer &Partners::peer(Partner partner) const
{
    return partner == Partner::Gympass ? *m_gympass : *m_totalPass;
}

// At most one visit comes per call: the first in list order that is due and has not yet come.
QString Partners::visitAt(int identification, const QList<Fault> &faults)
{
    // Two visits due at once (or one whose moment a pair took): the second comes next.
    for (Visit &visit : m_visits)
        visit.due = visit.due || (visit.fault ? faults.contains(*visit.fault) : visit.at <= identification);
    for (Visit &visit : m_visits) {
        if (!visit.due || visit.came)
            continue;
        visit.came = true;
        // The peer is primed before the PIN is returned, so the station's call meets the visit's
        // scripted answer.
        peer(visit.partner).answer(visit.answer);
        m_current = &visit;
        // This baseline lets visited() and the lock timer count only the calls made for this
        // visit.
        m_requestsBefore = peer(visit.partner).requests();
        if (visit.answer == Answer::AfterTheLock || visit.answer == Answer::SlowlyToBoth)
            m_lockWhenAsked.start();
        return visit.pin;
    }
    return {};
}

// Returns nothing when no visit is under way. Otherwise it gathers the lock timer's problems and
// stops the timer.
QStringList Partners::visited()
{
    if (!m_current)
        return {};
    QStringList problems = std::exchange(m_lockProblems, {});
    m_lockWhenAsked.stop();
    // The visit to both entrances keeps the lock for longer than a claim was once kept.
    if (m_current->answer != Answer::SlowlyToBoth)
        problems << freePasses();
    Peer &partner = peer(m_current->partner);
    const qsizetype calls = partner.requests() - m_requestsBefore;
    // Calls are counted only for a trusting station; one that refuses the CA never reaches the
    // partner.
    if (m_trusted && calls != 1)
        problems << QStringLiteral("the station called the partner of %1 %2 times for one visit")
                        .arg(m_current->pin)
                        .arg(calls);
    // Puts the partner back to validating at once and clears the visit under way.
    partner.answer(Answer::Validates);
    m_current = nullptr;
    return problems;
}

QStringList Partners::freePasses()
{
    // The exchange clears the flag first, so the passes are released at most once however often
    // this is called.
    if (std::exchange(m_passesHeld, false) && !m_releasePasses())
        return {QStringLiteral("the management program could not let FreePassUso take rows again")};
    return {};
}

qsizetype Partners::calls() const
{
    return m_gympass->requests() + m_totalPass->requests();
}

// A trusting station must have made exactly as many calls to each partner as that partner's
// members came.
QStringList Partners::check(const HistoryWatch &history, const QDate &today) const
{
    QStringList problems;
    qsizetype gympassVisits = 0;
    qsizetype totalPassVisits = 0;
    for (const Visit &visit : m_visits)
        (visit.partner == Partner::Gympass ? gympassVisits : totalPassVisits) += visit.came ? 1 : 0;
    if (m_trusted && (m_gympass->requests() != gympassVisits || m_totalPass->requests() != totalPassVisits))
        problems << QStringLiteral("the partners were called %1 and %2 times for %3 and %4 visits")
                        .arg(m_gympass->requests())
                        .arg(m_totalPass->requests())
                        .arg(gympassVisits)
                        .arg(totalPassVisits);
    for (const Visit &visit : m_visits) {
        // Builds prefixes matched against the uppercased history actions. The acceptance prefix
        // carries the partner id, for example "{GYMPASS} 100000012".
        const QString accepted = QStringLiteral("{%1} %2").arg(visit.word()).arg(visit.partnerId());
        const QString refused = QStringLiteral("{%1 NÃO VALIDADO}").arg(visit.word());
        int acceptances = 0;
        QStringList refusals;
        for (const QString &action : history.actionsOf(visit.member)) {
            const QString upper = action.toUpper();
            acceptances += upper.startsWith(accepted) ? 1 : 0;
            if (upper.startsWith(refused))
                refusals << upper;
        }
        // Only a trusting station is expected to validate, and only for answers that end in a
        // validation. Never and Closes are expected to be refused.
        const bool validates = m_trusted
                               && (visit.answer == Answer::Validates || visit.answer == Answer::Slowly
                                   || visit.answer == Answer::AfterTheLock || visit.answer == Answer::SlowlyToBoth);
        // For a trusting station and a silent partner, the single refusal must also contain "SEM
        // RESPOSTA"; in every other case this holds on its own.
        const bool gaveUp = !m_trusted || visit.answer != Answer::Never
                            || (refusals.size() == 1 && refusals.first().contains(QStringLiteral("SEM RESPOSTA")));
        // Expects one acceptance and no refusal for a validating visit, and no acceptance and one
        // refusal otherwise. A visit that never came is always reported.
        if (!visit.came || acceptances != (validates ? 1 : 0) || refusals.size() != (validates ? 0 : 1) || !gaveUp)
            problems << QStringLiteral("%1's member %2 (%3): %4 check-ins validated, refused: %5")
                            .arg(visit.word())
                            .arg(visit.member)
                            .arg(visit.fault ? faultName(*visit.fault) : QStringLiteral("validation"))
                            .arg(acceptances)
                            .arg(refusals.isEmpty() ? QStringLiteral("none") : refusals.join(QStringLiteral("; ")));
        const int passes = history.partnerPassesOf(visit.member, today);
        // Passes are checked only for visits that came: one row of today for a validation, none
        // otherwise.
        if (visit.came && passes != (validates ? 1 : 0))
            problems << QStringLiteral("%1's member %2: %3 passes of today in FreePassUso")
                            .arg(visit.word())
                            .arg(visit.member)
                            .arg(passes);
    }
    return problems;
}

} // namespace scenarios
