#include "Day.h"

#include "DayTimes.h"
#include "Failure.h"
#include "Random.h"
#include "Trace.h"
#include "core/database/Database.h"
#include "core/Windows1252.h"
#include "core/database/DatabaseServer.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingKeys.h"
#include "turnstiles/henry/HenryKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace scenarios {

namespace {

using namespace times;

constexpr int AnswerWaitMs = 20000;
// A pause this long is a freeze, whatever else the machine is doing; shorter pauses are only
// reported (their target is measured on a quiet machine).
constexpr int FreezeLimitMs = 1000;
constexpr double MemoryGrowthLimit = 10.0;
constexpr int CheckinStoreAwayMs = 5000;
constexpr int DataCentreAwayMs = 5000;
constexpr int TurnstileAwayMs = 4000;
// The station folder's disk full: no file of the first station grows past this many bytes
// (its lock file fits), for this long.
constexpr qint64 DiskFullBytes = 512;
constexpr int DiskFullMs = 6000;
// The disk fills this many bytes past the history journal's end, in the middle of its next record.
constexpr qint64 JournalCutBytes = 40;
constexpr int FollowerWaitMs = 200;
// The first station's link to the server, for a while, loses this share of the statements sent on
// it or of their answers; the server's side of such a connection closes this long after.
constexpr double LinkLossShare = 0.05;
constexpr int LostConnectionCloseMs = 4000;
// Pairs come only with the database there: two decisions take far less.
constexpr int PairAnswerWaitMs = 6000;
constexpr double PairShare = 0.2; // of the day's moments, a release and a person inside its pulse
constexpr quint16 CommandPort = 7778; // the station's UDP commands ("LIB")
constexpr int ReleaseBoundMs = 3000;  // how long the station waits for a turnstile's answer
constexpr int ManualReleaseAfterMs = 500; // "LIB" after the other release's wait began
constexpr int RequestPollMs = 1000;       // the station looks for the release file and "LIBERA" so often
constexpr int ArrivalGapMs = 250;         // between two requests that come while a release is held
// The partner member at both entrances: FreePassUso kept from new rows this long from the call to
// the partner, and the second entrance's second look once it is past the minute a claim was once
// kept for.
constexpr int PassHoldMs = 68000;
constexpr int SecondLookAfterMs = 63000;
const QStringList Weekdays = {QStringLiteral("DOMINGO"), QStringLiteral("SEGUNDA"), QStringLiteral("TERÇA"),
                              QStringLiteral("QUARTA"),  QStringLiteral("QUINTA"),  QStringLiteral("SEXTA"),
                              QStringLiteral("SÁBADO")};

// Sets a key of section "Geral", where the first of equal names wins.
void setKey(DayFolder::Settings &settings, const QString &key, const QString &value)
{
    for (auto &setting : settings) {
        if (setting.first.compare(key, Qt::CaseInsensitive) == 0) {
            setting.second = value;
            return;
        }
    }
    settings.append({key, value});
}

QJsonObject readManifest(const QString &database)
{
    QFile file(database + QStringLiteral(".scenarios"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(file.fileName()));
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray henryIdentification(const QString &number)
{
    return fakes::HenryPeer::frame("01+REON+000+0]" + number.toLatin1() + "]");
}

} // namespace

Day::Day(DayOptions options) : m_options(std::move(options)), m_random(m_options.seed)
{
    m_clock.start();
}

Day::~Day() = default;

void Day::prepare()
{
    const QJsonObject manifest = readManifest(m_options.database);
    m_today = QDate::fromString(manifest.value(QStringLiteral("today")).toString(), Qt::ISODate);
    const QTime time = QTime::fromString(manifest.value(QStringLiteral("time")).toString(), Qt::ISODate);
    if (!m_today.isValid() || !time.isValid())
        fail(QStringLiteral("the manifest of %1 has no day and time").arg(m_options.database));
    m_dayStart = QDateTime(m_today, time, Qt::UTC);
    if (m_keypad.path().isEmpty() || m_cardReader.path().isEmpty())
        fail(QStringLiteral("no pseudo-terminal for the keypad and the card reader"));

    const QString work = QDir(m_options.workFolder).absolutePath();
    QDir().mkpath(work);
    m_turnstile = std::make_unique<TurnstileLine>(work + QStringLiteral("/catraca"));
    m_folder = std::make_unique<DayFolder>(work + QStringLiteral("/station"),
                                           m_options.onServer ? QString() : m_options.database);
    m_gym = m_options.onServer ? std::make_unique<GymDatabase>(work + QStringLiteral("/gym-server"), m_options.database)
                               : std::make_unique<GymDatabase>(*m_folder);
    m_mailboxes = std::make_unique<Mailboxes>(*m_folder);
    namespace key = core::key;
    // What both entrances' stations have: the one database, the photos, the check-in store.
    DayFolder::Settings shared = {
        {key::DataFolder.name(), m_folder->path() + QStringLiteral("/dados/")},
        {key::PhotoFolder.name(), m_folder->photoFolder()},
        {key::checkinTolerance(0).name(), QStringLiteral("15")},
        {key::checkinTolerance(1).name(), QStringLiteral("15")},
        {key::SkipAddressCheck.name(), QStringLiteral("SIM")},
        {key::TransmissionOff.name(), QStringLiteral("SIM")},
        {key::GriauleOff.name(), QStringLiteral("SIM")},
        {key::BannerInterval.name(), QStringLiteral("30")},
        {key::BannerStep.name(), QStringLiteral("2")},
        {key::MeasureEventLoop.name(), QStringLiteral("SIM")},
    };
    // Every member's first admitted access of the day earns points.
    for (const QString &weekday : Weekdays)
        shared.append({QStringLiteral("Pontuação por acesso ") + weekday, QString::number(Ledger::PointsPerDay)});
    m_checkinStore =
        std::make_unique<CheckinStore>(QDir(m_options.workFolder).absoluteFilePath(QStringLiteral("checkin-store")));
    shared << m_checkinStore->settings() << m_gym->settings();
    const QJsonObject stationSettings = manifest.value(QStringLiteral("stationSettings")).toObject();
    for (auto it = stationSettings.begin(); it != stationSettings.end(); ++it)
        shared.append({it.key(), it.value().toString()});
    DayFolder::Settings settings = shared;
    settings << DayFolder::Settings{
        {key::ReleaseFolder.name(), m_folder->path() + QStringLiteral("/liberacao/")},
        {turnstiles::key::HenryAddress.name(), QStringLiteral("127.0.0.1")},
        {turnstiles::key::HenryPort.name(), QString::number(m_henry.port())},
        {key::KeypadPort.name(), m_keypad.path()},
        {key::AutomaticEnter.name(), QStringLiteral("SIM")},
        {key::SmakKeypad.name(), QStringLiteral("SIM")},
        {key::WiegandPort.name(), m_cardReader.path()},
        // The turnstile on a serial line, one character per release; the pulse timed first.
        {key::TurnstilePort.name(), m_turnstile->path()},
        {key::DellCharacterCount.name(), QStringLiteral("1")},
        {key::PulseEndMs.name(), QStringLiteral("250")},
        // The toolbar's release and the UDP "LIB" reach the turnstiles, not the terminal alone.
        {key::ExternalRelease.name(), QStringLiteral("SIM")},
    };
    // The first station listens for UDP commands.
    setKey(settings, key::TransmissionOff.name(), QStringLiteral("NÃO"));
    if (m_gym->onServer()) {
        m_gymLink = std::make_unique<testing_support::ThreadedTcpRelay>(m_gym->serverPort());
        if (!m_gymLink->listening())
            fail(QStringLiteral("no port for the first station's link to the database's server"));
        setKey(settings, key::DatabaseServer.name(), QStringLiteral("127.0.0.1:%1").arg(m_gymLink->port()));
    }
    settings << m_mailboxes->settings() << m_terminal.settings();
    m_people = People::choose(*m_folder, *m_gym, manifest, m_options.identifications, m_random);
    m_mailboxes->registerFaces(m_people.codeOf.values());
    m_trust = std::make_unique<TrustStore>(m_options.workFolder, m_dayStart.addDays(-1));
    if (!m_trust->unavailable().isEmpty())
        std::fprintf(stderr,
                     "scenarios: no mount namespace for the station's trust in the day's CA (%s): every "
                     "partner's check-in is refused\n",
                     qPrintable(m_trust->unavailable()));
    m_partners = std::make_unique<Partners>(*m_folder, m_trust->certificateFolder(), m_trust->unavailable().isEmpty(),
                                            m_gym->onServer(), m_people);
    // The partners' members come only for their visit: every other decision of theirs would ask
    // the partner first.
    for (const QString &pin : m_partners->members()) {
        m_people.atController.removeAll(pin);
        m_people.atKeypad.removeAll(pin);
    }
    if (m_gym->onServer())
        chooseFirstVisits();
    m_dataCentre = std::make_unique<DataCentre>(m_checkinStore->server(), *m_gym, m_people.unknown, m_today, m_random);
    // The licence joins both entrances to the group: the second names the data centre too.
    shared << m_dataCentre->settings();
    // A partner's member comes to both entrances once: the second asks the partners too.
    shared << m_partners->settings();
    m_folder->writeSettings(settings << m_partners->settings() << m_dataCentre->settings());

    m_station = std::make_unique<StationProcess>(m_options.program, m_folder->path(), m_dayStart, m_clock);
    m_station->setLauncher(m_trust->launcher());
    // The first entrance's window is on a display, where people type their PIN.
    m_keyboard.start();
    m_station->setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_station->setEnvironment(QStringLiteral("DISPLAY"), m_keyboard.display());
    m_writer = std::make_unique<GymWriter>(*m_gym, m_today, m_random);
    m_partners->setPassLock(
        [this] {
            const qint64 from = m_clock.elapsed();
            const bool held = m_writer->holdPassInserts();
            if (held)
                m_passLocks.append({from, -1});
            return held;
        },
        [this] {
            m_passLocks.last().second = m_clock.elapsed();
            return m_writer->passInsertsFree();
        });
    m_history = std::make_unique<HistoryWatch>(*m_gym);
    if (!m_writer->open() || !m_history->open())
        fail(QStringLiteral("cannot open %1").arg(m_gym->place()));
    for (const QString &pin : std::as_const(m_firstVisits)) {
        if (!m_writer->forgetLastAccess(m_people.codeOf.value(pin).mid(1).toLongLong()))
            fail(QStringLiteral("cannot make a first visit: ") + m_writer->lastError());
    }
    makeSecondEntrance(shared);
    m_partners->install(m_second->folder());
    m_second->station().setLauncher(m_trust->launcher());
    for (const QString &pin : m_people.valid + m_people.validByCode) {
        const qint64 code = m_people.codeOf.value(pin).mid(1).toLongLong();
        if (code > 0 && !m_second->owns(code) && !m_partners->members().contains(pin) && !m_firstVisits.contains(pin)
            && !m_pairMembers.contains(pin))
            m_pairMembers << pin;
    }
    // The member whose commit answer is lost comes only then, so that nobody else's access covers
    // what that one leaves.
    if (m_gym->onServer() && m_pairMembers.size() > 1 && !m_people.passports.isEmpty()) {
        // A member whose plan alone lets them in: the decision claims the stamp and commits.
        m_commitLostMember = m_pairMembers.takeFirst();
        m_heldCommitMember = m_pairMembers.takeFirst();
        // A member whom only the passport lets in: the decision spends a credit.
        m_passportCutMember = m_people.passports.takeLast();
        for (QStringList *list : {&m_people.atKeypad, &m_people.atController, &m_people.valid}) {
            for (const QString &pin : {m_commitLostMember, m_heldCommitMember, m_passportCutMember})
                list->removeAll(pin);
        }
    }
    makeNetworkEntrance(shared);
    if (m_pairMembers.isEmpty())
        fail(QStringLiteral("no member with a valid plan is left for the first entrance"));
    m_counters = std::make_unique<CounterRecount>(*m_gym, m_history->connectionName());
    m_ledger = std::make_unique<Ledger>(*m_gym, m_history->connectionName());
    if (!m_counters->before() || !m_ledger->before(m_today.toString(QStringLiteral("yyyyMMdd"))))
        fail(QStringLiteral("cannot read the counters of %1").arg(m_gym->place()));
    // The turnstile's release time of the compressed day: half a second.
    if (!m_writer->setReleaseSeconds(ReleaseSeconds) || !m_writer->setCheckinSuffix(CheckinStore::Suffix))
        fail(QStringLiteral("cannot set the release time and the check-in store: ") + m_writer->lastError());
}

// Until the database is there again, when a fault holds it or its server is away.
void Day::waitForDatabase()
{
    waitFor([this] { return !serverAway() && !databaseHeld(); },
            m_options.lockMs + core::Database::ReconnectPauseMs + 2000);
}

bool Day::waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        if (!done())
            QThread::msleep(5);
    }
    return true;
}

bool Day::startStation()
{
    const qint64 from = m_clock.elapsed();
    const int before = int(m_henry.clientPorts().size());
    const bool started =
        m_station->start()
        && waitFor([&] { return m_henry.clientPorts().size() > before && m_henry.connected(); }, StartWaitMs)
        && connectTerminal();
    // The start-up's own pauses (loading the window, opening the database) are not the day's.
    waitFor([] { return false; }, 1000);
    m_startWindows.append({from, m_clock.elapsed()});
    if (!started)
        m_problems << QStringLiteral("the station did not start and connect:\n") + m_station->lastOutput();
    return started;
}

// The terminal connects to the station's push port once it listens.
bool Day::connectTerminal()
{
    m_terminalAnswersSeen = 0;
    m_terminalReleasesSeen = 0;
    return waitFor([this] { return m_terminal.connect(); }, StartWaitMs);
}

// Takes what arrived: whole frames at the controller, new history rows. Frames with no
// identification waiting for them are late releases (or stray answers).
void Day::collect(Record *record)
{
    const auto arrived = [](const Record *r) {
        return r ? QList<int>{r->releaseFrames, r->denyFrames, r->turnstileCommands, r->terminalAnswers} : QList<int>{};
    };
    const QList<int> before = arrived(record);
    const int lateBefore = m_late + m_lateCommands;
    const auto traced = qScopeGuard([&] {
        if (record && arrived(record) != before)
            trace(m_clock.elapsed(), QStringLiteral("  arrived: ") + record->description());
        else if (!record && m_late + m_lateCommands != lateBefore)
            trace(m_clock.elapsed(), QStringLiteral("  late releases or commands: %1").arg(m_late + m_lateCommands));
    });
    using fakes::HenryPeer;
    const QByteArray bytes = m_pendingBytes + m_henry.received();
    qsizetype used = 0;
    while (used < bytes.size()) {
        const QByteArray rest = bytes.mid(used);
        const bool released = rest.startsWith(HenryPeer::releaseFrame());
        const bool denied = rest.startsWith(HenryPeer::denyFrame());
        if (!released && !denied) {
            if (HenryPeer::releaseFrame().startsWith(rest) || HenryPeer::denyFrame().startsWith(rest))
                break; // the rest of a frame is still on its way
            m_problems << QStringLiteral("unexpected bytes at the henry controller: ")
                              + QString::fromLatin1(rest.toHex());
            used = bytes.size();
            break;
        }
        used += released ? HenryPeer::releaseFrame().size() : HenryPeer::denyFrame().size();
        if (!record) {
            if (released)
                ++m_late;
            else
                m_problems << QStringLiteral("a deny frame with no identification waiting");
            continue;
        }
        ++(released ? record->releaseFrames : record->denyFrames);
    }
    m_henry.clearReceived();
    m_pendingBytes = bytes.mid(used);
    const int commands = m_turnstile->takeCommands();
    if (record) {
        record->turnstileCommands += commands;
        record->turnstileAway = record->turnstileAway || m_turnstile->away();
    } else {
        m_lateCommands += commands;
    }
    const int answers = m_terminal.answers() - m_terminalAnswersSeen;
    const int releases = m_terminal.releases() - m_terminalReleasesSeen;
    m_terminalAnswersSeen += answers;
    m_terminalReleasesSeen += releases;
    if (record) {
        record->terminalAnswers += answers;
        record->terminalReleases += releases;
    } else if (answers > 0)
        m_problems << QStringLiteral("a terminal answer with no identification waiting");
    takeRows(record);
}

void Day::takeRows(Record *record)
{
    for (const HistoryWatch::Row &row : m_history->take()) {
        if (m_rowLog)
            m_rowLog->append(row);
        Record *owner = record ? record : lastRecordOf(row.member);
        if (m_second && m_second->owns(row.member))
            m_second->addRow(row);
        else if (m_network && m_network->owns(row.member))
            m_network->addRow(row);
        else if (owner) {
            m_freeAccessRows += row.freeAccess ? 1 : 0;
            ++(row.releasing ? owner->releaseRows : owner->otherRows);
            trace(m_clock.elapsed(), QStringLiteral("  %1 row of person %2: %3")
                                         .arg(row.releasing ? QStringLiteral("releasing") : QStringLiteral("other"))
                                         .arg(row.member)
                                         .arg(owner->description()));
        }
    }
}

IdentificationRecord *Day::lastRecordOf(qint64 member)
{
    for (qsizetype i = m_records.size() - 1; member != 0 && i >= 0; --i) {
        const Record &record = m_records[i];
        if (memberCode(record.value) == member || (!record.follower.isEmpty() && memberCode(record.follower) == member))
            return &m_records[i];
    }
    return m_records.isEmpty() ? nullptr : &m_records.last();
}

// The second entrance's people come to it alone: a quarter of the members the controller
// serves, none of the keypad's or the partners'.
void Day::makeSecondEntrance(const DayFolder::Settings &shared)
{
    SecondEntrance::People people;
    people.unknown = m_people.unknown;
    const qsizetype count = m_people.atController.size() / 4;
    for (const QString &pin : std::as_const(m_people.atController)) {
        if (people.members.size() < count && !m_people.atKeypad.contains(pin))
            people.members << pin;
    }
    people.firstVisit = m_firstVisits.value(1);
    for (const QString &pin : std::as_const(people.members)) {
        m_people.atController.removeAll(pin);
        people.codes.insert(m_people.codeOf.value(pin).mid(1).toLongLong());
    }
    if (!people.firstVisit.isEmpty())
        people.codes.insert(m_people.codeOf.value(people.firstVisit).mid(1).toLongLong());
    SecondEntrance::Context context{m_options.program,
                                    m_dayStart,
                                    m_today,
                                    m_clock,
                                    *m_history,
                                    [this] { takeRows(nullptr); },
                                    [this] { return answerWaitMs(); },
                                    [this] { return serverAway(); }};
    m_second =
        std::make_unique<SecondEntrance>(std::move(context), m_options.workFolder + QStringLiteral("/second-entrance"),
                                         shared, std::move(people), m_options.seed + 1);
}

// Seven members with a valid plan, each coming once, go to the third entrance alone: for each of
// its faults one before it, one under it and one after it, and a second after the links' cut.
void Day::makeNetworkEntrance(const DayFolder::Settings &shared)
{
    constexpr int Members = 7;
    if (m_pairMembers.size() <= Members)
        fail(QStringLiteral("too few members with a valid plan for the third entrance"));
    const QStringList members = m_pairMembers.mid(0, Members);
    m_pairMembers.remove(0, Members);
    for (QStringList *list : {&m_people.atKeypad, &m_people.atController, &m_people.valid}) {
        for (const QString &pin : members)
            list->removeAll(pin);
    }
    NetworkEntrance::Context context{m_options.program, m_dayStart, m_clock, [this] { takeRows(nullptr); },
                                     [this](const std::function<bool()> &done, int ms) { return waitFor(done, ms); }};
    m_network = std::make_unique<NetworkEntrance>(std::move(context),
                                                  m_options.workFolder + QStringLiteral("/third-entrance"), shared,
                                                  members, m_people.codeOf);
}

void Day::chooseFirstVisits()
{
    QList<std::pair<qint64, QString>> candidates;
    for (const QString &pin : std::as_const(m_people.valid)) {
        if (!m_partners->members().contains(pin) && m_people.codeOf.contains(pin))
            candidates.append({m_people.codeOf.value(pin).mid(1).toLongLong(), pin});
    }
    if (candidates.size() < 2)
        fail(QStringLiteral("the gym has too few members with a valid plan for two first visits"));
    std::sort(candidates.begin(), candidates.end());
    qsizetype first = 0;
    for (qsizetype i = 0; i + 1 < candidates.size(); ++i) {
        if (candidates[i + 1].first == candidates[i].first + 1) {
            first = i;
            break;
        }
    }
    m_firstVisits = {candidates[first].second, candidates[first + 1].second};
    for (const QString &pin : std::as_const(m_firstVisits)) {
        m_people.atController.removeAll(pin);
        m_people.atKeypad.removeAll(pin);
    }
}

// A card at the second entrance, shown as soon as its Inner reads cards again: the first
// entrance's person comes right after, in the same moment.
bool Day::atSecondEntranceToo(const QString &pin)
{
    m_second->holdBack();
    if (!waitFor([this] { return m_second->readyForCard(); }, 2 * AnswerWaitMs + StartWaitMs)) {
        m_problems << QStringLiteral("the second entrance did not read cards for %1").arg(pin);
        return false;
    }
    m_second->presentNow(pin);
    return true;
}

// Admitted once, however the claims of the two stations met.
void Day::checkFirstVisit(const Record &record)
{
    if (!record.serverAway && !databaseHeld() && (record.releaseFrames != 1 || record.releaseRows != 1))
        m_problems << QStringLiteral("the first visit of %1 at once with another: %2")
                          .arg(record.value, record.description());
}

// One partner member at both entrances at once: one station admits, after one call to the
// partner; the other shows what the repeated-access rule shows, a denial.
void Day::checkBothEntrances(Record &first)
{
    m_second->holdBack();
    const bool answered = waitFor([this] { return m_second->readyForCard(); }, 2 * AnswerWaitMs + StartWaitMs);
    m_second->goOn();
    Record *second = m_second->lastRecordOf(first.value);
    if (!answered || !second) {
        m_problems << QStringLiteral("the second entrance did not answer %1, shown at both entrances").arg(first.value);
        return;
    }
    takeRows(&first);
    // The member's rows all reach the first entrance's record: a release at the second owns them.
    if (second->releaseFrames > 0)
        second->releaseRows += std::exchange(first.releaseRows, 0);
    if (first.releaseFrames + second->releaseFrames != 1 || first.denyFrames + second->denyFrames != 1
        || first.releaseRows + second->releaseRows != 1)
        m_problems << QStringLiteral("%1 at both entrances at once: %2; second entrance: %3")
                          .arg(first.value, first.description(), second->description());
}

void Day::tendPassHold()
{
    if (!m_passHold)
        return;
    const qint64 held = m_clock.elapsed() - m_passHold->from;
    if (!m_passHold->looked && held >= SecondLookAfterMs) {
        m_passHold->looked = true;
        secondLookAtSecondEntrance();
    }
    if (m_passHold->looked && held >= PassHoldMs) {
        trace(m_clock.elapsed(), QStringLiteral("FreePassUso takes rows again after %1 ms").arg(held));
        m_problems << m_partners->freePasses();
        m_passHold.reset();
    }
}

// The partner member, admitted at one entrance with the pass still waiting for FreePassUso, shows
// the card at the second entrance once more, over a minute after: the partner is not asked again,
// nobody is let in again; the second entrance shows its denial.
void Day::secondLookAtSecondEntrance()
{
    const QString pin = m_passHold->pin;
    const qsizetype calls = m_partners->calls();
    Record &first = m_records[m_passHold->record];
    const int rowsBefore = first.releaseRows;
    trace(m_clock.elapsed(), QStringLiteral("%1 at the second entrance again, FreePassUso held for %2 ms")
                                 .arg(pin)
                                 .arg(m_clock.elapsed() - m_passHold->from));
    if (!atSecondEntranceToo(pin))
        return;
    Record *second = m_second->lastRecordOf(pin);
    m_second->holdBack();
    const bool answered = waitFor([this] { return m_second->readyForCard(); }, 2 * AnswerWaitMs + StartWaitMs);
    m_second->goOn();
    takeRows(nullptr);
    const int rowsAdded = first.releaseRows - rowsBefore;
    // A release at the second entrance owns the rows it wrote.
    if (second && second->releaseFrames > 0)
        second->releaseRows += std::exchange(first.releaseRows, rowsBefore);
    const qsizetype callsAdded = m_partners->calls() - calls;
    if (!answered || !second || second->releaseFrames != 0 || second->denyFrames != 1 || rowsAdded != 0
        || callsAdded != 0)
        m_problems << QStringLiteral("%1 at the second entrance again, %2 ms after the partner was asked with "
                                     "FreePassUso held: %3 new calls to the partner, %4 new releasing rows; second "
                                     "entrance: %5")
                          .arg(pin)
                          .arg(m_clock.elapsed() - m_passHold->from)
                          .arg(callsAdded)
                          .arg(rowsAdded)
                          .arg(second ? second->description() : QStringLiteral("no answer"));
}

// While the management program holds the database the stations wait for it.
int Day::answerWaitMs() const
{
    return AnswerWaitMs + (databaseHeld() ? m_options.lockMs : 0);
}

// The database's server stopped, or started again so recently that a station which last tried it
// while it was stopped may not have tried again yet.
bool Day::serverAway() const
{
    if (!m_gym->onServer() || m_away.isEmpty())
        return false;
    // A station tries a server that is back within a pause, and is connected a moment later.
    return databaseHeld() || m_clock.elapsed() - m_away.last().until < core::Database::ReconnectPauseMs + 1000;
}

// A short quiet time after an identification: a release arriving now was not asked for.
void Day::quietAfter(Record *lastRecord)
{
    const int lateBefore = m_late + m_lateCommands;
    waitFor([] { return false; }, QuietMs);
    collect(nullptr);
    if (m_late + m_lateCommands > lateBefore && lastRecord)
        m_problems << QStringLiteral("a release arrived after the access of %1 had ended").arg(lastRecord->value);
}

// The companion programs leave a value once the station took the one before.
void Day::waitForMailbox(Record::Source source)
{
    const bool face = source == Record::Source::FaceMailbox;
    if (!waitFor([&] { return face ? m_mailboxes->faceTaken() : m_mailboxes->cardTaken(); }, AnswerWaitMs))
        m_problems << QStringLiteral("the station did not take the %1's last value")
                          .arg(face ? "face mailbox" : "card mailbox");
}

void Day::present(Record::Source source, const QString &pin)
{
    trace(m_clock.elapsed(), QStringLiteral("present %1 %2").arg(Record::nameOf(source), pin));
    if (source == Record::Source::FaceMailbox || source == Record::Source::CardMailbox)
        waitForMailbox(source);
    switch (source) {
    case Record::Source::Henry:
        m_henry.send(henryIdentification(pin));
        break;
    case Record::Source::Keypad:
        m_keypad.write(pin.toLatin1());
        break;
    case Record::Source::CardReader:
        m_cardReader.write(pin.toLatin1() + '\r');
        break;
    case Record::Source::FaceMailbox:
        m_mailboxes->leaveFace(m_people.codeOf.value(pin));
        break;
    case Record::Source::CardMailbox:
        m_mailboxes->leaveCard(m_people.cardOf.value(pin));
        break;
    case Record::Source::Terminal:
        m_terminal.identify(m_people.codeOf.value(pin));
        break;
    case Record::Source::Typed:
        if (!m_keyboard.type(pin, m_station->processId()))
            m_problems << QStringLiteral("%1 could not be typed at the window: %2").arg(pin, m_keyboard.lastError());
        break;
    case Record::Source::ManualRelease:
        if (QUdpSocket().writeDatagram("LIB", QHostAddress::LocalHost, CommandPort) != 3)
            m_problems << QStringLiteral("the UDP command could not be sent");
        break;
    case Record::Source::RemoteRelease: {
        QFile request(m_folder->path() + QStringLiteral("/liberacao.ini"));
        if (!request.open(QIODevice::WriteOnly))
            m_problems << QStringLiteral("cannot leave %1").arg(request.fileName());
        break;
    }
    case Record::Source::Inner: // the second entrance's own
        break;
    }
}

void Day::identify(Record &record, const QList<Fault> &faults)
{
    present(record.source, record.value);
    if (faults.contains(Fault::Kill)) {
        killDuring(record);
        return;
    }
    waitFor(
        [&] {
            collect(&record);
            return record.outcomes() > 0;
        },
        answerWaitMs());
    // A release the terminal was answered with reaches the controller too, on the station's own time.
    if (record.releaseFrames > 0 || record.terminalReleases > 0) {
        QElapsedTimer waited;
        waited.start();
        waitFor(
            [&] {
                collect(&record);
                record.dayPassport = record.releaseRows == 0 && waited.elapsed() > DayPassportWaitMs
                                     && m_history->dayPassportUsed(record.value, m_today);
                return record.releaseFrames >= record.terminalReleases
                       && (record.releaseRows > 0 || record.dayPassport);
            },
            answerWaitMs());
    }
    // The next person comes once this one has passed: the release time and a step.
    if (record.releaseFrames > 0)
        waitFor(
            [&] {
                collect(&record);
                return false;
            },
            PassageMs);
    if (faults.contains(Fault::TurnstileDrop))
        dropAfterAnswer(record);
}

// Killed while the person's access is under way; the new start must not replay the release.
void Day::killDuring(Record &record)
{
    const int upTo = std::uniform_int_distribution<int>(0, 1500)(m_random);
    waitFor(
        [&] {
            collect(&record);
            return false;
        },
        upTo);
    m_station->kill();
    collect(&record);
    record.cutByKill = true;
    if (startStation()) {
        // Rows the new start replays from its journal belong to the cut access.
        waitFor(
            [&] {
                collect(nullptr);
                return false;
            },
            3000);
    }
}

// The controller goes away while the member window of this access is still open, and comes back.
void Day::dropAfterAnswer(Record &record)
{
    const int before = int(m_henry.clientPorts().size());
    m_henry.drop();
    if (!waitFor(
            [&] {
                collect(&record);
                return m_henry.clientPorts().size() > before && m_henry.connected();
            },
            StartWaitMs))
        m_problems << QStringLiteral("the station did not connect to the henry controller again");
}

void Day::injectMalformed(Fault fault)
{
    switch (fault) {
    case Fault::MalformedHenry: {
        // A length past the bound; no 0x02 follows to start a frame.
        m_henry.send(QByteArray("\x02\xFF\xFF", 3) + "01+REON+000+0]123456]");
        break;
    }
    case Fault::MalformedKeypad:
        m_keypad.write(QByteArray("\x1b[A\x7f\x00\xff\xfe", 7));
        break;
    case Fault::MalformedCard:
        m_cardReader.write(QByteArray("12\x00\x1b\xff"
                                      "34\r",
                                      8));
        break;
    case Fault::MalformedFace:
        waitForMailbox(Record::Source::FaceMailbox);
        m_mailboxes->leaveFace(QStringLiteral("A12B4;"));
        break;
    case Fault::MalformedCardMailbox:
        waitForMailbox(Record::Source::CardMailbox);
        m_mailboxes->leaveCard(QStringLiteral("12-AB\x01"));
        break;
    case Fault::MalformedTerminal:
        m_terminal.sendMalformed();
        break;
    default:
        return;
    }
    Record probe;
    waitFor(
        [&] {
            collect(&probe);
            return false;
        },
        1000);
    if (probe.releaseFrames + probe.denyFrames + probe.terminalAnswers + probe.releaseRows + probe.otherRows > 0)
        m_problems << QStringLiteral("the station answered a %1").arg(faultName(fault));
    if (fault == Fault::MalformedTerminal) {
        // The station closes the connection of a request it refuses; the terminal comes back.
        if (!waitFor([this] { return !m_terminal.connected(); }, 5000))
            m_problems << QStringLiteral("the station kept the connection of a malformed terminal request");
        if (!connectTerminal())
            m_problems << QStringLiteral("the terminal could not connect again");
    }
}

// The check-in store goes away for a few seconds while people come, and comes back.
void Day::checkinStoreAway()
{
    m_checkinStore->goAway();
    QTimer::singleShot(CheckinStoreAwayMs, [this] {
        if (!m_checkinStore->comeBack())
            m_problems << QStringLiteral("the check-in store could not come back");
    });
}

// The data centre goes away for a few seconds and comes back: a member of another unit comes
// while it is away and another once it is back.
void Day::dataCentreAway()
{
    m_dataCentre->goAway(m_clock.elapsed());
    m_otherUnitMembersDue = 1;
    QTimer::singleShot(DataCentreAwayMs, [this] {
        if (!m_dataCentre->comeBack(m_clock.elapsed()))
            m_problems << QStringLiteral("the data centre could not come back");
        ++m_otherUnitMembersDue;
    });
}

// The terminal restarts: its push connection goes and comes back a few seconds later.
void Day::restartTerminal()
{
    m_terminal.goAway();
    waitFor(
        [&] {
            collect(nullptr);
            return false;
        },
        2000);
    if (!connectTerminal())
        m_problems << QStringLiteral("the terminal could not connect again after its restart");
}

// The database out of reach for a while: the management program holds the file's write lock,
// or the server stops and starts again, or it stalls (stops answering, its connections left open).
void Day::holdDatabase(Fault fault)
{
    // One fault of the database at a time.
    waitFor([this] { return !databaseHeld(); }, m_options.lockMs + 1000);
    QString error;
    const bool held = fault == Fault::DatabaseStall ? m_gym->stallServer(&error)
                      : m_gym->onServer()           ? m_gym->stopServer(&error)
                                                    : m_writer->holdWriteLock();
    if (!held) {
        m_problems << QStringLiteral("the database could not be held: ")
                          + (error.isEmpty() ? m_writer->lastError() : error);
        return;
    }
    m_away.append({fault, m_clock.elapsed()});
    QTimer::singleShot(m_options.lockMs, [this] { releaseDatabase(); });
}

void Day::releaseDatabase()
{
    QString error;
    if (m_away.last().fault == Fault::DatabaseStall) {
        if (!m_gym->resumeServer(&error))
            m_problems << error;
        // The runner's own connections found the server lost too.
        else if (!m_writer->open() || !m_history->open())
            m_problems << QStringLiteral("the runner could not reach the gym's database server again");
    } else if (!m_gym->onServer()) {
        if (!m_writer->releaseWriteLock())
            m_problems << QStringLiteral("the management program could not commit: ") + m_writer->lastError();
    } else {
        if (!m_gym->startServer(&error))
            m_problems << QStringLiteral("the gym's database server did not start again: ") + error;
        else if (!m_writer->open() || !m_history->open())
            m_problems << QStringLiteral("the runner could not reach the gym's database server again");
    }
    m_away.last().until = m_clock.elapsed();
}

// The server restarts while the station is idle, stopped and started again at once. The station
// stays idle for longer than its pause between two tries to reconnect, as a gym is between two
// members; then a member comes at the keypad, where an error would show as no outcome.
void Day::restartServer()
{
    waitFor([this] { return !databaseHeld(); }, m_options.lockMs + 1000);
    m_away.append({Fault::DatabaseRestart, m_clock.elapsed()});
    QString error;
    if (!m_gym->stopServer(&error) || !m_gym->startServer(&error))
        m_problems << QStringLiteral("the gym's database server did not restart: ") + error;
    else if (!m_writer->open() || !m_history->open())
        m_problems << QStringLiteral("the runner could not reach the gym's database server again");
    m_away.last().until = m_clock.elapsed();
    waitFor([this] { return !serverAway(); }, core::Database::ReconnectPauseMs + 2000);
    m_memberAfterRestartDue = true;
}

// Every source of a release in turn, each followed inside its pulse by a member at the
// keyboard, the keypad or the card reader: a member, an outsourced worker, a dependant, a
// personal trainer, a staff user, a member with a passport, the UDP release, the remote
// release and a member of another unit.
void Day::choosePair(Record &record)
{
    using Source = Record::Source;
    const auto pick = [this](const QStringList &from) { return anyOf(from, m_random); };
    switch (m_pairs++ % 9) {
    case 0:
        record.source = Source::CardReader;
        // The follower is a pair member: with one left, a staff user comes first instead.
        record.value = pick(m_pairMembers.size() > 1 ? m_pairMembers : m_people.staff);
        break;
    case 1:
        record.source = Source::Keypad;
        record.value = pick(m_people.outsourced);
        record.outsourcedWorker = true;
        break;
    case 2:
        record.source = Source::Typed;
        record.value = pick(m_people.dependants);
        break;
    case 3:
        record.source = Source::Keypad;
        record.value = pick(m_people.trainers);
        break;
    case 4:
        record.source = Source::CardReader;
        record.value = pick(m_people.staff);
        break;
    case 5:
        record.source = Source::Keypad;
        record.value = pick(m_people.passports);
        break;
    case 6:
        record.source = Source::ManualRelease;
        record.value = QStringLiteral("LIB");
        break;
    case 7:
        record.source = Source::RemoteRelease;
        record.value = QStringLiteral("liberacao.ini");
        break;
    default:
        record.source = Source::Keypad;
        record.value = m_dataCentre->visitor(false, m_random);
        break;
    }
    static const Source followers[] = {Source::Typed, Source::Keypad, Source::CardReader};
    record.followerSource = followers[std::uniform_int_distribution<int>(0, 2)(m_random)];
    // A passport's use is written before its release, so its follower comes while its decision
    // is still under way: a card or a keypad's PIN waits for its turn, while the decision's
    // messages would empty a PIN typed at the window.
    if (m_people.passports.contains(record.value) && record.followerSource == Source::Typed)
        record.followerSource = Source::Keypad;
    record.follower = pick(m_pairMembers);
    // Another person: a member whose release runs no repeated-access block (a custom schedule
    // that never locks) would be let in again inside the same second, and two releases of one
    // person in one second make identical history rows, which the day counts as one row written
    // twice.
    if (record.follower == record.value && m_pairMembers.size() > 1)
        record.follower = m_pairMembers.at((m_pairMembers.indexOf(record.follower) + 1) % m_pairMembers.size());
}

// The second person comes as soon as the first one's release reached the turnstile's line (or
// the first one's outcome is known), while the line is still up.
void Day::identifyPair(Record &record)
{
    present(record.source, record.value);
    waitFor(
        [&] {
            collect(&record);
            return record.turnstileCommands > 0 || record.releaseFrames > 0 || record.otherRows > 0;
        },
        answerWaitMs());
    // The second person comes once the first one's decision is done, its record written (or a
    // moment after a release that writes none): the decision's messages empty the PIN box that
    // the keyboard and the keypad fill. A card or a keypad's PIN that comes before waits for its
    // turn.
    waitFor(
        [&] {
            collect(&record);
            return record.releaseRows + record.otherRows > 0;
        },
        record.unrecordedReleases() > 0 ? FollowerWaitMs : DayPassportWaitMs);
    present(record.followerSource, record.follower);
    QElapsedTimer waited;
    waited.start();
    waitFor(
        [&] {
            collect(&record);
            const bool passport = m_people.passports.contains(record.value);
            record.dayPassport = passport && record.releaseFrames > record.releaseRows + record.unrecordedReleases()
                                 && waited.elapsed() > DayPassportWaitMs
                                 && m_history->dayPassportUsed(record.value, m_today);
            const int recorded = record.releaseRows + record.unrecordedReleases() + (record.dayPassport ? 1 : 0);
            // A command the line did not get is not waited for: the passage below still counts a late one.
            return record.outcomes() >= record.people() && recorded >= record.releaseFrames;
        },
        answerWaitMs() - AnswerWaitMs + PairAnswerWaitMs);
    waitFor(
        [&] {
            collect(&record);
            return false;
        },
        PassageMs);
}

// The gym's staff set the pulse to last until the access ends and start the station again.
void Day::switchPulseMode()
{
    m_station->stop();
    collect(nullptr);
    namespace key = core::key;
    // Both ways of saying it, one per seed.
    if (m_options.seed % 2 == 1)
        m_folder->putSetting(key::PulseEndMs.name(), QStringLiteral("0"));
    else
        m_folder->putSetting(key::ContinuousPulse.name(), QStringLiteral("SIM"));
    ++m_plannedRestarts;
    trace(m_clock.elapsed(), QStringLiteral("the pulse lasts until the access ends"));
    if (!startStation())
        fail(m_problems.join(QLatin1Char('\n')));
}

// The operator's release while another release waits for its turnstile: the terminal stops
// answering its release actions, the release file asks for a release through it alone, and
// "LIB" comes half a second after the terminal got that release's action. The "LIB" waits for
// the other's verdict and then reaches the controller and the line once; the file's release,
// whose only turnstile never answered, is recorded nowhere.
void Day::manualReleaseWhileWaiting()
{
    m_terminal.freezeReleaseActions(true);
    const int actionsBefore = m_terminal.releaseActions();
    Record probe;
    present(Record::Source::RemoteRelease, QStringLiteral("liberacao.ini"));
    const bool waiting = waitFor(
        [&] {
            collect(&probe);
            return m_terminal.releaseActions() > actionsBefore;
        },
        StartWaitMs);
    const qint64 waitStarted = m_clock.elapsed();
    qint64 reachedAt = -1;
    const auto watch = [&] {
        collect(&probe);
        if (reachedAt < 0 && probe.releaseFrames > 0)
            reachedAt = m_clock.elapsed();
        return false;
    };
    if (waiting) {
        waitFor(watch, ManualReleaseAfterMs);
        present(Record::Source::ManualRelease, QStringLiteral("LIB"));
        waitFor(watch, ReleaseBoundMs + PassageMs);
    }
    m_terminal.freezeReleaseActions(false);
    trace(QStringLiteral("%1 manual release while a release waits: release %2 line %3, rows %4, at %5 ms of the wait")
              .arg(waitStarted)
              .arg(probe.releaseFrames)
              .arg(probe.turnstileCommands)
              .arg(probe.releaseRows + probe.otherRows)
              .arg(reachedAt < 0 ? -1 : reachedAt - waitStarted));
    if (!waiting)
        m_problems << QStringLiteral("the release file's release never reached the terminal");
    else if (probe.releaseFrames != 1 || probe.turnstileCommands != 1)
        m_problems << QStringLiteral("a manual release during another's wait reached the controller %1 times and "
                                     "the line %2 times")
                          .arg(probe.releaseFrames)
                          .arg(probe.turnstileCommands);
    else if (reachedAt - waitStarted < ReleaseBoundMs - ManualReleaseAfterMs)
        m_problems << QStringLiteral("a manual release ran inside another release's wait (%1 ms into it)")
                          .arg(reachedAt - waitStarted);
    if (probe.releaseRows + probe.otherRows > 0)
        m_problems << QStringLiteral("a release whose only turnstile never answered was recorded (%1 rows)")
                          .arg(probe.releaseRows + probe.otherRows);
}

// The release companion writes "1"; false, with the problem, when it could not.
bool Day::companionAsks(const QString &what)
{
    QString error;
    if (m_mailboxes->askRelease(&error))
        return true;
    m_problems << QStringLiteral("the release companion could not %1: ").arg(what) + error;
    return false;
}

// The release companion's "1" (in its settings file, as another program writes it) reached the
// turnstile once more than before: the station gives it to the Control iD terminal alone, through
// its release action.
bool Day::companionReleaseReached(Record &probe, int actionsBefore, const QString &what)
{
    const bool reached = waitFor(
        [&] {
            collect(&probe);
            return m_terminal.releaseActions() > actionsBefore;
        },
        AnswerWaitMs);
    if (!reached)
        m_problems << QStringLiteral("the release companion's %1 never reached the turnstile").arg(what);
    return reached;
}

QString Day::CompanionOutcome::text() const
{
    return QStringLiteral("%1 releases, %2 \"Acesso LIVRE\" rows, its value left \"%3\"")
        .arg(releases)
        .arg(rows)
        .arg(left);
}

Day::CompanionOutcome Day::companionOutcome(int actionsBefore, int rowsBefore) const
{
    return {m_terminal.releaseActions() - actionsBefore, m_freeAccessRows - rowsBefore, m_mailboxes->releaseRequest()};
}

// The release companion asks, and asks again as soon as its first release reached the turnstile,
// while the station's "0" that took the first may still be on its way: each request is released
// and recorded once, and the second "1" is not erased but taken.
void Day::companionAsksAgain()
{
    waitForDatabase();
    Record probe;
    const int actionsBefore = m_terminal.releaseActions();
    const int rowsBefore = m_freeAccessRows;
    if (!companionAsks(QStringLiteral("ask"))
        || !companionReleaseReached(probe, actionsBefore, QStringLiteral("first request"))
        || !companionAsks(QStringLiteral("ask again")))
        return;
    companionReleaseReached(probe, actionsBefore + 1, QStringLiteral("second request"));
    waitFor(
        [&] {
            collect(&probe);
            return m_freeAccessRows - rowsBefore >= 2;
        },
        AnswerWaitMs);
    // A poll more: a release nobody asked for would come now.
    waitFor(
        [&] {
            collect(&probe);
            return false;
        },
        RequestPollMs + QuietMs);
    const CompanionOutcome outcome = companionOutcome(actionsBefore, rowsBefore);
    trace(m_clock.elapsed(), QStringLiteral("the release companion asked twice: ") + outcome.text());
    if (outcome.releases != 2 || outcome.rows != 2 || outcome.left != QStringLiteral("0"))
        m_problems << QStringLiteral("the release companion asked twice, the second time right after the first "
                                     "release: ")
                          + outcome.text();
}

// The station killed right after the companion's release reached the turnstile, and started again:
// the request was taken before it was released, so the new run finds nothing to release.
void Day::killedAfterCompanionRelease()
{
    waitForDatabase();
    Record probe;
    const int actionsBefore = m_terminal.releaseActions();
    const int rowsBefore = m_freeAccessRows;
    if (!companionAsks(QStringLiteral("ask")))
        return;
    const bool reached = companionReleaseReached(probe, actionsBefore, QStringLiteral("request"));
    m_station->kill();
    collect(&probe);
    ++m_plannedRestarts;
    if (!startStation())
        fail(m_problems.join(QLatin1Char('\n')));
    // A poll of the new run past its start, and the row its journal may bring.
    waitFor(
        [&] {
            collect(&probe);
            return false;
        },
        RequestPollMs + QuietMs);
    const CompanionOutcome outcome = companionOutcome(actionsBefore, rowsBefore);
    trace(m_clock.elapsed(), QStringLiteral("killed after the companion's release: ") + outcome.text());
    if (reached && (outcome.releases != 1 || outcome.rows > 1 || outcome.left != QStringLiteral("0")))
        m_problems << QStringLiteral("killed right after the companion's release, then started again: ")
                          + outcome.text();
}

// While the companion's release waits for the frozen Control iD terminal, requests of every kind
// come one after the other: the release file, "LIB", a card the card program read, a PIN at the
// keypad and one typed at the window. A polled request comes when the station took it (the file
// gone, the mailbox emptied). The terminal stays frozen until the last came, so the file's release
// holds the turn after the companion's. They run in the order they came: the file's release action
// before the first frame at the controller ("LIB" reaches the controller alone), "LIB"'s frame
// before the card's decision, and the three people's rows in their order. (An identification the
// controller reads meanwhile is refused at once with its denial, never queued.)
void Day::requestsDuringHeldRelease()
{
    // People whose decision is recorded, released or refused: the first with a card.
    QStringList members;
    for (const QString &pin : std::as_const(m_people.atKeypad)) {
        if (members.size() < 3 && !members.contains(pin)
            && (members.size() > 0 || !m_people.cardOf.value(pin).isEmpty()))
            members << pin;
    }
    if (members.size() < 3) {
        m_problems << QStringLiteral("no three people with a recorded decision, one with a card, for the requests "
                                     "in order");
        return;
    }
    waitForDatabase();
    Record probe;
    QList<HistoryWatch::Row> rows;
    m_rowLog = &rows;
    const auto stopLogging = qScopeGuard([this] { m_rowLog = nullptr; });
    // What the controller and the terminal had got when each frame and each row came.
    QList<int> actionsAtFrame;
    QList<int> framesAtRow;
    const int actionsBefore = m_terminal.releaseActions();
    const auto frames = [&] { return probe.releaseFrames + probe.denyFrames; };
    const auto watch = [&] {
        const int framesBefore = frames();
        collect(&probe);
        for (int i = framesBefore; i < frames(); ++i)
            actionsAtFrame << m_terminal.releaseActions() - actionsBefore;
        while (framesAtRow.size() < rows.size())
            framesAtRow << frames();
        return false;
    };
    const auto pause = [&](int ms) { waitFor(watch, ms); };
    m_terminal.freezeReleaseActions(true);
    if (!companionAsks(QStringLiteral("ask"))) {
        m_terminal.freezeReleaseActions(false);
        return;
    }
    const bool held = waitFor(
        [&] {
            watch();
            return m_terminal.releaseActions() > actionsBefore;
        },
        AnswerWaitMs);
    const QString requestFile = m_folder->path() + QStringLiteral("/liberacao.ini");
    present(Record::Source::RemoteRelease, QStringLiteral("liberacao.ini"));
    const bool fileTaken = waitFor(
        [&] {
            watch();
            return !QFileInfo::exists(requestFile);
        },
        2 * RequestPollMs + QuietMs);
    pause(ArrivalGapMs);
    present(Record::Source::ManualRelease, QStringLiteral("LIB"));
    pause(ArrivalGapMs);
    present(Record::Source::CardMailbox, members[0]);
    const bool cardTaken = waitFor(
        [&] {
            watch();
            return m_mailboxes->cardTaken();
        },
        2 * RequestPollMs + QuietMs);
    pause(ArrivalGapMs);
    present(Record::Source::Keypad, members[1]);
    pause(ArrivalGapMs);
    present(Record::Source::Typed, members[2]);
    m_terminal.freezeReleaseActions(false);
    // The members' first rows, in the order they came.
    QList<qint64> expected;
    for (const QString &pin : std::as_const(members))
        expected << memberCode(pin);
    const auto firstRows = [&] {
        QList<qsizetype> found;
        QList<qint64> seen;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (expected.contains(rows[i].member) && !seen.contains(rows[i].member)) {
                seen << rows[i].member;
                found << i;
            }
        }
        return found;
    };
    // "LIB"'s frame, the file's release action, and the three rows, each after its release if any.
    waitFor(
        [&] {
            watch();
            return firstRows().size() == expected.size() && frames() >= 1
                   && m_terminal.releaseActions() - actionsBefore >= 2;
        },
        AnswerWaitMs + 2 * ReleaseBoundMs);
    pause(PassageMs);
    QList<qint64> order;
    for (const qsizetype i : firstRows())
        order << rows[i].member;
    const auto joined = [](const auto &values) {
        QStringList texts;
        for (const auto value : values)
            texts << QString::number(value);
        return texts.join(QLatin1Char(','));
    };
    trace(m_clock.elapsed(), QStringLiteral("requests while a release is held: release actions %1, frames %2 (actions "
                                            "by each %3), rows of %4 in the order %5")
                                 .arg(m_terminal.releaseActions() - actionsBefore)
                                 .arg(frames())
                                 .arg(joined(actionsAtFrame), joined(expected), joined(order)));
    // "LIB" released at the controller before the card's decision, which then released too or not.
    const bool libBeforeCard = [&] {
        const QList<qsizetype> first = firstRows();
        if (first.isEmpty() || rows[first.first()].member != expected[0])
            return true; // judged by the order of the rows
        return framesAtRow[first.first()] >= 1 + (rows[first.first()].releasing ? 1 : 0);
    }();
    const auto taken = [](bool yes) { return yes ? QStringLiteral("taken") : QStringLiteral("never taken"); };
    if (!held || !fileTaken || !cardTaken)
        m_problems << QStringLiteral("requests while a release is held: the held release %1, the file %2, the card %3")
                          .arg(held ? QStringLiteral("reached the terminal") : QStringLiteral("never reached it"),
                               taken(fileTaken), taken(cardTaken));
    else if (actionsAtFrame.isEmpty() || actionsAtFrame.first() < 2)
        m_problems << QStringLiteral("requests while a release is held: the release file's release came after "
                                     "\"LIB\" or a member's decision (release actions by each frame: %1)")
                          .arg(joined(actionsAtFrame));
    else if (!libBeforeCard)
        m_problems << QStringLiteral("requests while a release is held: the card's decision came before \"LIB\"");
    else if (order != expected)
        m_problems << QStringLiteral("requests while a release is held: the people's rows came in the order %1, "
                                     "not %2 (the card, the keypad, the window)")
                          .arg(joined(order), joined(expected));
}

// The station folder's disk full for a while: the gym's staff start the first station again with
// an older acesso.ini that lacks the check-in tolerances, which the start-up writes as their
// default, while no file of the station can grow (a file-size limit on its process, which it
// meets as a full disk). The settings, the history journal and the error log meet it, and on
// SQLite the database in the same folder too: a decision that writes then ends in its error path,
// as while the database is held. Then space returns, and people go on coming.
void Day::diskFull()
{
    waitFor([this] { return !databaseHeld(); }, m_options.lockMs + 1000);
    m_station->stop();
    collect(nullptr);
    for (const int index : {0, 1})
        m_folder->removeSetting(core::key::checkinTolerance(index).name());
    ++m_plannedRestarts;
    if (!m_gym->onServer())
        m_away.append({Fault::DiskFull, m_clock.elapsed()});
    m_diskFullOutput = m_station->outputMark();
    m_station->setFileSizeLimit(DiskFullBytes);
    const bool started = startStation();
    m_station->setFileSizeLimit(-1);
    if (!started)
        fail(m_problems.join(QLatin1Char('\n')));
    QTimer::singleShot(DiskFullMs, [this] { spaceBack(); });
}

void Day::spaceBack()
{
    trace(m_clock.elapsed(), QStringLiteral("space back in the station folder"));
    if (!m_station->liftFileSizeLimit())
        m_problems << QStringLiteral("the station's file-size limit could not be lifted");
    m_spaceBack = true;
    if (!m_gym->onServer())
        m_away.last().until = m_clock.elapsed();
}

// The database held by another program (SQLite's write lock, or every row of "HISTÓRICO" locked on a
// server) while a member the controller refuses comes, and the station folder's disk fills in the
// middle of the history journal's record of the refusal; space returns and, with nobody after it,
// the station appends that record by itself; another refused member comes, and the station is
// closed and started again with the database free. Each refusal's row was then in the journal
// once, and is in the database once.
void Day::journalOnFullDisk()
{
    waitFor([this] { return !databaseHeld() && !serverAway() && (m_diskFullOutput < 0 || m_spaceBack); },
            std::max(m_options.lockMs, DiskFullMs) + core::Database::ReconnectPauseMs + 2000);
    // The limit is set past the journal's end, once it holds no record: a settled journal is
    // emptied in place and stays until the station ends.
    if (!waitFor([this] { return historyJournalMembers().isEmpty(); }, AnswerWaitMs))
        m_problems << QStringLiteral("the history journal was not settled with the database free");
    const QString first = anyOf(m_people.barred, m_random);
    QString second = first;
    while (second == first)
        second = anyOf(m_people.barred, m_random);
    const QList<qint64> members{memberCode(first), memberCode(second)};
    QList<qsizetype> rowsBefore;
    for (const qint64 member : members)
        rowsBefore << m_history->actionsOf(member).size();
    if (!(m_gym->onServer() ? m_writer->holdHistoryInserts() : m_writer->holdWriteLock())) {
        m_problems << QStringLiteral("the history could not be held: ") + m_writer->lastError();
        return;
    }
    m_away.append({Fault::JournalOnFullDisk, m_clock.elapsed()});
    // Each entrance keeps its journal, emptied in place once settled, until it ends.
    QFileInfoList journals = historyJournals();
    journals.removeIf([](const QFileInfo &journal) { return journal.size() == 0; });
    if (journals.size() > 1)
        m_problems << QStringLiteral("the stations keep %1 history journals that hold something").arg(journals.size());
    const qsizetype mark = m_station->outputMark();
    if (!m_station->limitFileSize((journals.isEmpty() ? 0 : journals.first().size()) + JournalCutBytes))
        m_problems << QStringLiteral("the station's files could not be limited");
    static const QRegularExpression journalCut(QStringLiteral("Falha na gravação de \\S*/historico-pendente-"));
    for (const QString &pin : {first, second}) {
        Record record;
        record.source = Record::Source::Henry;
        record.value = pin;
        record.startedMs = m_clock.elapsed();
        record.serverAway = true;
        m_records.append(record);
        identify(m_records.last(), {});
        quietAfter(&m_records.last());
        if (pin != first)
            break;
        if (!waitFor([&] { return m_station->outputSince(mark).contains(journalCut); }, answerWaitMs()))
            m_problems << QStringLiteral("the full disk cut no record of the history journal");
        if (!m_station->liftFileSizeLimit())
            m_problems << QStringLiteral("the station's file-size limit could not be lifted");
        // Nobody comes: the station appends the refused record by itself once space is back.
        if (!waitFor([&] { return historyJournalMembers().contains(members[0]); }, AnswerWaitMs))
            m_problems << QStringLiteral("the refused record was not in the history journal once space was back, "
                                         "with nobody after it");
    }
    const auto kept = [&](qint64 member) { return historyJournalMembers().count(member); };
    waitFor([&] { return kept(members[0]) > 0 && kept(members[1]) > 0; }, AnswerWaitMs);
    const QString keptBeforeClose = QStringLiteral("%1 and %2").arg(kept(members[0])).arg(kept(members[1]));
    m_station->stop();
    collect(&m_records.last());
    ++m_plannedRestarts;
    if (!(m_gym->onServer() ? m_writer->passInsertsFree() : m_writer->releaseWriteLock()))
        m_problems << QStringLiteral("the history could not be freed: ") + m_writer->lastError();
    m_away.last().until = m_clock.elapsed();
    if (!startStation())
        fail(m_problems.join(QLatin1Char('\n')));
    const auto rowsAdded = [&](int i) { return m_history->actionsOf(members[i]).size() - rowsBefore[i]; };
    waitFor(
        [&] {
            collect(nullptr);
            return kept(members[0]) + kept(members[1]) == 0 && rowsAdded(0) >= 1 && rowsAdded(1) >= 1;
        },
        AnswerWaitMs);
    collect(nullptr);
    const QString written = QStringLiteral("%1 and %2").arg(rowsAdded(0)).arg(rowsAdded(1));
    trace(m_clock.elapsed(), QStringLiteral("the journal kept %1 records of the refused members on a full disk; "
                                            "%2 rows written after the close")
                                 .arg(keptBeforeClose, written));
    if (keptBeforeClose != QStringLiteral("1 and 1"))
        m_problems << QStringLiteral("the history journal kept %1 records of the two refused members on a full disk, "
                                     "not one each")
                          .arg(keptBeforeClose);
    if (written != QStringLiteral("1 and 1") || kept(members[0]) + kept(members[1]) > 0)
        m_problems << QStringLiteral("after the close the two refused members have %1 new history rows, not one each")
                          .arg(written);
}

QFileInfoList Day::historyJournals() const
{
    return QDir(m_folder->path() + QStringLiteral("/dados"))
        .entryInfoList({QStringLiteral("historico-pendente-*.jsonl")}, QDir::Files);
}

QList<qint64> Day::historyJournalMembers() const
{
    QList<std::pair<qint64, qint64>> waiting; // id and member of each record line
    for (const QFileInfo &journal : historyJournals()) {
        QFile file(journal.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.contains(QStringLiteral("done"))) {
                const qint64 id = object.value(QStringLiteral("done")).toInteger();
                waiting.removeIf([id](const auto &record) { return record.first == id; });
            } else if (object.contains(QStringLiteral("id"))) {
                waiting.append({object.value(QStringLiteral("id")).toInteger(),
                                object.value(QStringLiteral("aluno")).toString().toLongLong()});
            }
        }
    }
    QList<qint64> members;
    for (const auto &record : waiting)
        members << record.second;
    return members;
}

// For as long as the database is held in its faults, the first station's link to the server loses
// statements and answers at random, logins included (drawn from the day's seed): the station
// waits for what never comes, connects again, and goes on deciding; it never ends by itself.
void Day::linkLosingAnswers()
{
    waitFor([this] { return !databaseHeld(); }, m_options.lockMs + 1000);
    const qsizetype away = m_away.size();
    m_away.append({Fault::LinkLosingAnswers, m_clock.elapsed()});
    m_gymLink->loseAtRandom(LinkLossShare, quint32(m_random()), LostConnectionCloseMs);
    QTimer::singleShot(m_options.lockMs, [this, away] {
        m_gymLink->loseAtRandom(0);
        m_away[away].until = m_clock.elapsed();
        trace(m_clock.elapsed(), QStringLiteral("the link to the server loses nothing more"));
    });
}

// The first station's link to the server goes away while a member comes, and comes back with the
// read of the server's name cut on the way, as a reconnect whose first read is lost: a station
// that asks for the name again loses that connection. A release from the station's folder right
// after the reconnect writes its row, which must be in the database within the day, without a
// restart.
void Day::nameReadLost()
{
    waitFor([this] { return !databaseHeld() && !serverAway(); },
            m_options.lockMs + core::Database::ReconnectPauseMs + 2000);
    m_away.append({Fault::NameReadLost, m_clock.elapsed()});
    const qsizetype mark = m_station->outputMark();
    m_gymLink->goAway();
    const auto comes = [this](Record::Source source, const QString &value, bool linkAway) {
        Record record;
        record.source = source;
        record.value = value;
        record.startedMs = m_clock.elapsed();
        record.serverAway = linkAway;
        m_records.append(record);
        identify(m_records.last(), {});
        quietAfter(&m_records.last());
    };
    comes(Record::Source::Keypad, anyOf(m_people.atKeypad, m_random), true); // finds the link lost
    if (!m_gymLink->comeBack())
        m_problems << QStringLiteral("the first station's link to the database's server could not come back");
    m_gymLink->cutAt("@@hostname");
    static const QRegularExpression reconnected(QStringLiteral("Conexão com o servidor do banco de dados \\S+ "
                                                               "restabelecida"));
    if (!waitFor([&] { return m_station->outputSince(mark).contains(reconnected); },
                 core::Database::ReconnectPauseMs + 2 * core::DatabaseServer::AnswerTimeoutSeconds * 1000 + 2000))
        m_problems << QStringLiteral("the first station did not connect again once its link came back");
    comes(Record::Source::RemoteRelease, QStringLiteral("liberacao.ini"), false);
    m_gymLink->resume();
    m_away.last().until = m_clock.elapsed();
}

// Once space came back: the tolerances the start-up could not write are in acesso.ini, every
// line the error log met since that start is in the log, and no decision failed for lack of them.
void Day::checkDiskFull()
{
    if (m_diskFullOutput < 0)
        return;
    // The station writes again what the disk refused every 2 s.
    waitFor([this] { return m_spaceBack; }, DiskFullMs + 1000);
    waitFor([] { return false; }, 3000);
    const QByteArray log = m_folder->errorLogBytes();
    for (const int index : {0, 1}) {
        const QByteArray line = core::toWindows1252(core::key::checkinTolerance(index).name()) + "=15";
        if (!log.contains(line))
            m_problems << QStringLiteral("after the disk was full, acesso.ini lacks \"%1\"")
                              .arg(core::key::checkinTolerance(index).name());
    }
    int lost = 0;
    QString firstLost;
    for (const QString &line : m_station->outputSince(m_diskFullOutput).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("error: ")))
            continue;
        const QString value = line.mid(7).trimmed();
        if (value.contains(QStringLiteral("Tipos incompatíveis")))
            m_problems << QStringLiteral("a decision failed after the disk was full: ") + value;
        if (!log.contains(core::toWindows1252(value)) && !log.contains(value.toUtf8()) && lost++ == 0)
            firstLost = value;
    }
    if (lost > 0)
        m_problems << QStringLiteral("%1 lines of the error log lost after the disk was full, the first: %2")
                          .arg(lost)
                          .arg(firstLost);
}

// The turnstile's port vanishes, as a USB adapter pulled, while people come, and comes back.
void Day::turnstilePortAway()
{
    m_turnstile->vanish();
    QTimer::singleShot(TurnstileAwayMs, [this] { m_turnstile->comeBack(); });
}

// The record's person comes, and what the station answers is collected for ms.
void Day::presentAndCollect(Record &record, int ms)
{
    present(record.source, record.value);
    waitFor(
        [&] {
            collect(&record);
            return false;
        },
        ms);
}

// The server's answer to the commit of a member's decision is lost on the way back: the station
// waits for it and gives up, the gym's staff stop the station while the server is still out of
// reach and start it again once it is back. What the decision wrote must be taken back before
// the next decision: the member has no record, so no stamp or points either.
void Day::commitAnswerLost(Record &record)
{
    m_gymLink->holdAnswersAfter("COMMIT");
    presentAndCollect(record, core::DatabaseServer::AnswerTimeoutSeconds * 1000 + 3000);
    m_gymLink->goAway();
    m_station->stop();
    collect(&record);
    ++m_plannedRestarts;
    if (!m_gymLink->comeBack())
        m_problems << QStringLiteral("the first station's link to the database's server could not come back");
    m_gymLink->resume();
    m_away.last().until = m_clock.elapsed();
    if (!startStation())
        fail(m_problems.join(QLatin1Char('\n')));
}

// A passport's writes are cut at their COMMIT, as a link lost right then: nothing after reaches the
// server, whose side of the connection stays open. The station gives up on the answer and
// connects again; the old session must hold nothing, the credit must equal the uses.
void Day::passportCommitCut(Record &record)
{
    m_gymLink->cutAt("COMMIT");
    presentAndCollect(record, core::DatabaseServer::AnswerTimeoutSeconds * 1000 + 3000);
    m_gymLink->resume();
    m_away.last().until = m_clock.elapsed();
    // Once the station has connected again, the cut session must hold nothing.
    m_openCheckAt = m_clock.elapsed() + core::Database::ReconnectPauseMs + 5000;
}

// The answer to a decision's commit is held and the station killed a second later, then started
// again with the link back: what the commit wrote must be taken back, as its member has no record.
void Day::killedWhileCommitHeld(Record &record)
{
    m_gymLink->holdAnswersAfter("COMMIT");
    presentAndCollect(record, 1000);
    m_station->kill();
    collect(&record);
    ++m_plannedRestarts;
    m_gymLink->resume();
    m_away.last().until = m_clock.elapsed();
    if (!startStation())
        fail(m_problems.join(QLatin1Char('\n')));
}

// The third entrance's controller fails while one of its members comes, with the database there.
void Day::playAtNetworkEntrance(Fault fault)
{
    waitForDatabase();
    m_network->play(fault == Fault::NetworkLinkCut ? NetworkEntrance::LinkFault::Cut
                                                   : NetworkEntrance::LinkFault::Frozen);
}

QStringList Day::openTransactions() const
{
    QStringList open;
    if (!m_gym->onServer())
        return open;
    QSqlQuery query(QSqlDatabase::database(m_history->connectionName(), false));
    if (!query.exec(QStringLiteral("SELECT trx_mysql_thread_id, trx_state, trx_rows_locked, trx_started "
                                   "FROM information_schema.innodb_trx WHERE trx_mysql_thread_id <> CONNECTION_ID()"))) {
        open << QStringLiteral("cannot read the server's open transactions");
        return open;
    }
    while (query.next())
        open << QStringLiteral("session %1: a transaction %2 since %3 holding %4 row locks")
                    .arg(query.value(0).toString(), query.value(1).toString(), query.value(3).toString(),
                         query.value(2).toString());
    return open;
}

// The number of the identification under way at that moment of the day (-1: before the first).
int Day::identificationAt(qint64 atMs) const
{
    int index = -1;
    for (int i = 0; i < m_records.size() && m_records[i].startedMs <= atMs; ++i)
        index = i;
    return index;
}

Tally Day::run()
{
    prepare();
    const int baselineAt = std::max(4, m_options.identifications / 8);
    const FaultPlan plan = FaultPlan::make(m_options.identifications, baselineAt, m_gym->onServer(), m_random);
    m_partners->schedule(plan, baselineAt + 1, std::max(baselineAt + 1, m_options.identifications - 5), m_random);
    // The second entrance starts side by side and has its day while the first has its own.
    m_second->start();
    m_network->start();
    if (!startStation())
        fail(m_problems.join(QLatin1Char('\n')));

    struct Watched
    {
        Fault fault;
        int starts;
        int nextRecord;
    };
    QList<Watched> watched;
    const auto pick = [this](const QStringList &from) { return anyOf(from, m_random); };
    // Henry, keypad, card reader, face mailbox, card mailbox, terminal, typed at the window.
    std::discrete_distribution<int> source({35, 15, 10, 10, 10, 10, 10});
    std::bernoulli_distribution unknown(0.05);
    std::bernoulli_distribution otherUnit(0.06);
    std::bernoulli_distribution pairs(PairShare);
    // Halfway through the day the pulse comes to last until the access ends.
    int pulseSwitchAt = m_options.identifications / 2;
    while (!plan.at(pulseSwitchAt - 1).isEmpty() || !plan.at(pulseSwitchAt).isEmpty())
        ++pulseSwitchAt;
    for (int i = 0; i < m_options.identifications; ++i) {
        tendPassHold();
        if (pulseSwitchAt >= 0 && i >= pulseSwitchAt && !m_passHold) {
            switchPulseMode();
            pulseSwitchAt = -1;
        }
        if (!m_station->running()) {
            m_problems << QStringLiteral("the station ended by itself:\n") + m_station->lastOutput();
            break;
        }
        if (m_openCheckAt >= 0 && m_clock.elapsed() >= m_openCheckAt) {
            m_openCheckAt = -1;
            for (const QString &transaction : openTransactions())
                m_problems << QStringLiteral("left open on the server after a passport's commit was cut: ") + transaction;
        }
        // While FreePassUso is held after the visit to both entrances, the stations and their links
        // stay up and no other partner's member comes: the moment's faults come after, one a moment.
        QList<Fault> faults = plan.at(i);
        if (m_passHold)
            m_postponed << std::exchange(faults, {});
        else if (faults.isEmpty() && !m_postponed.isEmpty())
            faults << m_postponed.takeFirst();
        for (const Fault fault : faults) {
            trace(m_clock.elapsed(), QStringLiteral("fault ") + faultName(fault));
            watched.append({fault, m_station->starts() - m_plannedRestarts + (fault == Fault::Kill ? 1 : 0),
                            int(m_records.size()) + 1});
            if (isMalformedInput(fault))
                injectMalformed(fault);
            else if (fault == Fault::DatabaseLock || fault == Fault::DatabaseStall)
                holdDatabase(fault);
            else if (fault == Fault::TerminalRestart)
                restartTerminal();
            else if (fault == Fault::DatabaseRestart)
                restartServer();
            else if (fault == Fault::CheckinStoreAway)
                checkinStoreAway();
            else if (fault == Fault::DataCentreAway)
                dataCentreAway();
            else if (fault == Fault::TurnstilePortAway)
                turnstilePortAway();
            else if (fault == Fault::NetworkLinkCut || fault == Fault::NetworkFrozen)
                playAtNetworkEntrance(fault);
            else if (fault == Fault::ManualReleaseWhileWaiting)
                manualReleaseWhileWaiting();
            else if (fault == Fault::DiskFull)
                diskFull();
            else if (fault == Fault::JournalOnFullDisk)
                journalOnFullDisk();
            else if (fault == Fault::LinkLosingAnswers)
                linkLosingAnswers();
            else if (fault == Fault::NameReadLost)
                nameReadLost();
            else if (fault == Fault::CompanionAsksAgain)
                companionAsksAgain();
            else if (fault == Fault::KilledAfterCompanionRelease)
                killedAfterCompanionRelease();
            else if (fault == Fault::RequestsDuringHeldRelease)
                requestsDuringHeldRelease();
        }
        const QString partnerMember = m_passHold ? QString() : m_partners->visitAt(i, faults);
        // A partner's member comes with the database there: what the visit leaves is checked.
        if (!partnerMember.isEmpty())
            waitFor([this] { return !serverAway() && !databaseHeld(); },
                    m_options.lockMs + core::Database::ReconnectPauseMs + 2000);
        if (i % 3 == 2 && !databaseHeld() && !m_writer->step()) {
            m_problems << QStringLiteral("the management program was refused: ") + m_writer->lastError();
        }
        if (i == baselineAt) {
            m_baselineKib = m_station->residentKib();
            m_secondBaselineKib = m_second->station().residentKib();
        }

        Record record;
        // A pair takes two of the day's moments, both free of faults.
        const bool pair = partnerMember.isEmpty() && faults.isEmpty() && plan.at(i + 1).isEmpty()
                          && i + 1 < m_options.identifications && !m_memberAfterRestartDue
                          && m_otherUnitMembersDue == 0 && !serverAway() && pairs(m_random);
        if (pair) {
            choosePair(record);
            record.startedMs = m_clock.elapsed();
            record.serverAway = serverAway() || databaseHeld();
            m_records.append(record);
            identifyPair(m_records.last());
            quietAfter(&m_records.last());
            ++i;
            continue;
        }
        // The controller and the terminal answer everybody; at the other sources a refusal
        // shows only by its history row.
        record.source = Record::Source(source(m_random));
        if (record.source == Record::Source::Henry)
            record.value =
                !m_people.unknown.isEmpty() && unknown(m_random) ? pick(m_people.unknown) : pick(m_people.atController);
        else if (record.source == Record::Source::Terminal)
            record.value = pick(m_people.atController);
        else
            record.value = pick(m_people.atKeypad);
        const bool byPin = record.source == Record::Source::Henry || record.source == Record::Source::Keypad
                           || record.source == Record::Source::CardReader || record.source == Record::Source::Typed;
        const bool firstVisits = faults.contains(Fault::FirstVisitsAtOnce) && partnerMember.isEmpty();
        if (!partnerMember.isEmpty()) {
            record.source = Record::Source::Henry;
            record.value = partnerMember;
        } else if (firstVisits) {
            record.source = Record::Source::Henry;
            record.value = m_firstVisits.first();
        } else if (std::exchange(m_memberAfterRestartDue, false)) {
            record.source = Record::Source::Keypad;
            record.value = pick(m_people.atKeypad);
        } else if (m_otherUnitMembersDue > 0 || (byPin && otherUnit(m_random))) {
            // A member of another unit, by PIN. The controller looks people up in the gym's own
            // tables only and refuses them all; at the keypad and the card reader a refusal of a
            // plan that is due would not show, so only members whose plan is valid come there.
            if (m_otherUnitMembersDue > 0) {
                --m_otherUnitMembersDue;
                record.source = Record::Source::Keypad;
            }
            record.value = m_dataCentre->visitor(record.source == Record::Source::Henry, m_random);
        }
        if (firstVisits && !atSecondEntranceToo(m_firstVisits.value(1)))
            record.value = pick(m_people.atController);
        const bool bothEntrances = !partnerMember.isEmpty() && partnerMember == m_partners->memberAtBothEntrances()
                                   && atSecondEntranceToo(partnerMember);
        // The commit faults come one to a moment, each with the member kept for it, at the keypad.
        Fault commitFault = Fault::Kill;
        for (const Fault fault : {Fault::CommitAnswerLost, Fault::PassportCommitCut, Fault::KilledWhileCommitHeld}) {
            if (commitFault == Fault::Kill && faults.contains(fault) && partnerMember.isEmpty() && !firstVisits)
                commitFault = fault;
        }
        if (commitFault != Fault::Kill) {
            waitFor([this] { return !serverAway(); }, m_options.lockMs + core::Database::ReconnectPauseMs + 2000);
            record.source = Record::Source::Keypad;
            record.value = commitFault == Fault::CommitAnswerLost    ? m_commitLostMember
                           : commitFault == Fault::PassportCommitCut ? m_passportCutMember
                                                                     : m_heldCommitMember;
            m_away.append({commitFault, m_clock.elapsed()});
        }
        record.startedMs = m_clock.elapsed();
        record.serverAway = serverAway() || databaseHeld();
        m_records.append(record);
        if (commitFault == Fault::CommitAnswerLost)
            commitAnswerLost(m_records.last());
        else if (commitFault == Fault::PassportCommitCut)
            passportCommitCut(m_records.last());
        else if (commitFault == Fault::KilledWhileCommitHeld)
            killedWhileCommitHeld(m_records.last());
        else
            identify(m_records.last(), faults);
        if (firstVisits && record.value == m_firstVisits.first())
            checkFirstVisit(m_records.last());
        if (bothEntrances)
            checkBothEntrances(m_records.last());
        m_problems << m_partners->visited();
        if (bothEntrances && m_partners->holdsPasses())
            m_passHold = PassHold{partnerMember, m_records.size() - 1, m_passLocks.last().first};
        else if (!m_passHold)
            m_problems << m_partners->freePasses();
        quietAfter(&m_records.last());
    }
    // A day too short for the pass's hold: its second look and its end come before the day ends.
    while (m_passHold) {
        waitFor(
            [this] {
                collect(nullptr);
                return false;
            },
            100);
        tendPassHold();
    }
    for (const Fault fault : std::as_const(m_postponed))
        m_problems << QStringLiteral("%1: left for after the day's end").arg(faultName(fault));
    // The lock may still be held by a short day, or the disk still full.
    waitFor([this] { return !databaseHeld(); }, std::max(m_options.lockMs, DiskFullMs) + 1000);
    m_second->finish();
    if (!waitFor([this] { return m_second->done(); }, 2 * AnswerWaitMs + StartWaitMs))
        m_problems << QStringLiteral("the second entrance's last person did not pass");

    checkDiskFull();
    Tally tally;
    finish(tally);
    tally.faults += int(plan.moments.size());
    for (const Watched &fault : watched) {
        const bool sameRun = m_station->starts() - m_plannedRestarts == fault.starts;
        // The identification that shows it: the next one decided with the database's server there.
        int next = fault.nextRecord;
        while (next < m_records.size() && m_records[next].serverAway)
            ++next;
        const bool nextAnswered = next < m_records.size() && m_records[next].outcomes() == m_records[next].people();
        if (sameRun && nextAnswered)
            ++tally.faultsSurvived;
        else
            tally.problems << QStringLiteral("%1: not survived").arg(faultName(fault.fault));
    }
    return tally;
}

// The station's longest pauses, outside its starts: within the database lock and outside it.
void Day::measurePauses(const QString &name, const StationProcess &station,
                        const QList<QPair<qint64, qint64>> &startWindows, Tally &tally) const
{
    const auto inStart = [&startWindows](qint64 at) {
        return std::any_of(startWindows.begin(), startWindows.end(),
                           [at](const auto &window) { return at >= window.first && at <= window.second; });
    };
    const auto awayAt = [this](qint64 at) -> const Away * {
        for (const Away &away : m_away) {
            const qint64 end = away.until < 0 ? m_clock.elapsed() : away.until + 1000;
            if (at >= away.from && at <= end)
                return &away;
        }
        return nullptr;
    };
    for (const StationProcess::Pause &pause : station.pauses()) {
        if (inStart(pause.atMs))
            continue;
        const Away *away = awayAt(pause.atMs);
        const bool passLocked = std::any_of(m_passLocks.begin(), m_passLocks.end(), [&pause](const auto &lock) {
            return pause.atMs >= lock.first && (lock.second < 0 || pause.atMs <= lock.second + 1000);
        });
        qint64 &longest = !away && !passLocked                  ? tally.longestStallMs
                          : away && away->fault == Fault::DatabaseStall ? tally.longestServerStallMs
                                                                        : tally.longestLockStallMs;
        longest = std::max(longest, pause.stationMs());
        trace(QStringLiteral("pause of %1 ms (running %2 ms, waiting for a processor %3 ms) at identification %4, %5")
                  .arg(pause.ms)
                  .arg(pause.runningMs)
                  .arg(pause.queuedMs)
                  .arg(identificationAt(pause.atMs))
                  .arg(name));
    }
}

// What a reader of a failed day needs to find its cause, since the output is all that is left
// of a CI run: the day's lines from a little before the record to the next one (the person
// presented, what reached the devices and the database, and when), and the lines the station
// wrote to its error log meanwhile.
QString Day::aroundRecord(qsizetype index) const
{
    constexpr qint64 BeforeMs = 3000;
    constexpr qint64 AfterMs = 1000;
    const Record &record = m_records[index];
    const qint64 from = record.startedMs - BeforeMs;
    const qint64 until = (index + 1 < m_records.size() ? m_records[index + 1].startedMs : m_clock.elapsed()) + AfterMs;
    QStringList lines{
        QStringLiteral("around %1 (the day's lines, then the station's error log):").arg(record.description())};
    for (const QString &line : traceBetween(from, until))
        lines << QStringLiteral("  day ") + line;
    // The log's keys are the station's local time, to the second.
    const auto stamp = [this](qint64 dayMs) {
        return m_station->stationTimeAt(dayMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const QString first = stamp(from);
    const QString last = stamp(until);
    const core::IniFile log(m_folder->path() + QStringLiteral("/acesso.ini"));
    for (const QString &key : log.keys(core::ErrorLogSection)) {
        if (key.left(19) >= first && key.left(19) <= last)
            lines << QStringLiteral("  station %1 = %2")
                         .arg(key, log.value(core::ErrorLogSection, key).value_or(QString()));
    }
    return lines.join(QLatin1Char('\n'));
}

void Day::finish(Tally &tally)
{
    // The station writes rows it kept waiting every two seconds.
    waitFor(
        [&] {
            collect(nullptr);
            return false;
        },
        5000);
    const qint64 endKib = m_station->residentKib();
    const qint64 secondEndKib = m_second->station().residentKib();
    m_station->stop();
    m_second->station().stop();
    m_network->station().stop();
    collect(nullptr);
    // Nothing the stations began on the server outlives them.
    const QStringList open = openTransactions();
    tally.locksLeft = int(open.size());
    for (const QString &transaction : open)
        tally.problems << QStringLiteral("left open on the database's server: ") + transaction;
    m_network->count(tally);

    QSet<qint64> cut; // people whose access the kill cut
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const Record &record = m_records[i];
        if (!tally.add(record))
            tally.problems << aroundRecord(i);
        if (record.cutByKill)
            cut.insert(m_people.codeOf.value(record.value).mid(1).toLongLong());
    }
    tally.late = m_late + m_lateCommands;
    if (m_turnstile->strayBytes() > 0)
        tally.problems << QStringLiteral("%1 bytes on the turnstile's line that are no release command")
                              .arg(m_turnstile->strayBytes());
    m_second->count(tally);
    tally.historyDoubled = std::max(tally.historyDoubled, m_history->doubledRows());
    const auto growth = [](qint64 baseline, qint64 end) {
        return baseline > 0 ? 100.0 * double(end - baseline) / double(baseline) : 0.0;
    };
    tally.memoryGrowthPercent = std::max(growth(m_baselineKib, endKib), growth(m_secondBaselineKib, secondEndKib));
    trace(QStringLiteral("resident memory: first station %1 -> %2 KiB, second %3 -> %4 KiB")
              .arg(m_baselineKib)
              .arg(endKib)
              .arg(m_secondBaselineKib)
              .arg(secondEndKib));
    measurePauses(QStringLiteral("first station"), *m_station, m_startWindows, tally);
    measurePauses(QStringLiteral("second station"), m_second->station(), {m_second->startWindow()}, tally);

    const QString integrity = m_history->integrityCheck();
    tally.problems << m_problems << m_counters->after()
                   << m_dataCentre->check(m_records, [this](qint64 dayMs) { return m_station->stationTimeAt(dayMs); });
    if (integrity != QStringLiteral("ok"))
        tally.problems << QStringLiteral("integrity_check: ") + integrity;
    if (m_checkinStore->connections() == 0)
        tally.problems << QStringLiteral("the station never asked the check-in store");
    tally.problems << m_partners->check(*m_history, m_today) << m_ledger->after(cut);
    tally.ledger = m_ledger->summary();
    tally.networkLedger = m_ledger->summaryOf(m_network->members());
    const QStringList journals = QDir(m_folder->path() + QStringLiteral("/dados"))
                                     .entryList({QStringLiteral("historico-pendente-*.jsonl"),
                                                 QStringLiteral("passes-pendentes-*.jsonl")},
                                                QDir::Files);
    for (const QString &journal : journals) {
        QFile file(m_folder->path() + QStringLiteral("/dados/") + journal);
        if (file.size() > 0)
            tally.problems << QStringLiteral("rows still waiting in %1").arg(journal);
    }
    if (tally.late > 0)
        tally.problems << QStringLiteral("%1 late releases").arg(tally.late);
    if (tally.releasesDecided != tally.releasesDelivered)
        tally.problems << QStringLiteral("releases decided %1, delivered %2")
                              .arg(tally.releasesDecided)
                              .arg(tally.releasesDelivered);
    if (tally.longestStallMs > FreezeLimitMs)
        tally.problems << QStringLiteral("the event loop froze %1 ms").arg(tally.longestStallMs);
    if (tally.longestLockStallMs > core::Database::DefaultBusyTimeoutMs + FreezeLimitMs)
        tally.problems
            << QStringLiteral("the event loop froze %1 ms while the database was held").arg(tally.longestLockStallMs);
    // A server that stops answering is found out within the wait for its answer, once.
    if (tally.longestServerStallMs > core::DatabaseServer::AnswerTimeoutSeconds * 1000 + FreezeLimitMs)
        tally.problems << QStringLiteral("the event loop froze %1 ms while the database's server did not answer")
                              .arg(tally.longestServerStallMs);
    if (tally.memoryGrowthPercent > MemoryGrowthLimit)
        tally.problems << QStringLiteral("memory grew %1 %").arg(tally.memoryGrowthPercent, 0, 'f', 1);
}

} // namespace scenarios
