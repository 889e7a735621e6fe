#include "SecondEntrance.h"

#include "DayTimes.h"
#include "Random.h"
#include "Trace.h"
#include "fakes/topdata/InnerControl.h"
#include "turnstiles/topdata/TopdataDriver.h"
#include "turnstiles/topdata/TopdataKeys.h"

#include "core/settings/SettingKeys.h"

#include <QDir>
#include <algorithm>
#include <stdexcept>

namespace scenarios {

namespace {

using namespace times;

// Back to reading cards after a denial's two seconds, or after the Inner came back: the
// station tests the connection every 10 seconds.
constexpr int ReadyWaitMs = 60000;
constexpr int DroppedMs = 5000;
// The Inner in online mode waits this long for the station's answer to a card, then shows its
// idle message again and reads the next card; longer than the station waits for a database
// another program holds (its busy timeout), shorter than a stopped server's absence.
constexpr int InnerAnswerTimeoutMs = 8000;
constexpr int TurnMarginMs = 1000;
constexpr int TickMs = 10;
// A card field of the Inner's 14 digits: the PIN, zeros before it.
constexpr int CardDigits = 14;

} // namespace

SecondEntrance::SecondEntrance(Context day, const QString &folder, DayFolder::Settings settings, People people,
                               unsigned seed)
    : m_day(std::move(day))
    , m_people(std::move(people))
    , m_random(seed)
    , m_folder(folder, {})
    , m_channel(folder + QStringLiteral("/inner"))
    , m_station(m_day.program, m_folder.path(), m_day.start, m_day.clock)
    , m_drop{QStringLiteral("inner drop"), between(m_random, 3, 20)}
    , m_malformed{QStringLiteral("malformed inner read"), between(m_random, 3, 20)}
{
    if (m_people.members.isEmpty())
        throw std::runtime_error("no members for the second entrance");
    namespace key = core::key;
    settings << DayFolder::Settings{
        {key::ReleaseFolder.name(), m_folder.path() + QStringLiteral("/liberacao/")},
        {key::TopdataTurnstile.name(), QStringLiteral("SIM")},
        {turnstiles::key::TopdataDirection.name(), QStringLiteral("BI")},
        {turnstiles::key::TopdataLibrary.name(), QStringLiteral(SCENARIOS_EASYINNER)},
    };
    m_folder.writeSettings(settings);
    const QString registry = m_folder.path() + QStringLiteral("/registro");
    if (!QDir().mkpath(registry))
        throw std::runtime_error("cannot make " + registry.toStdString());
    m_station.setEnvironment(QStringLiteral("CONTROLE_ACESSO_REGISTRO"), registry);
    m_station.setEnvironment(QString::fromLatin1(fakes::InnerControl::Variable), m_channel.folder());
    m_timer.setInterval(TickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

bool SecondEntrance::start()
{
    m_startedAt = m_day.clock.elapsed();
    go(Step::Starting);
    m_timer.start();
    if (m_station.start())
        return true;
    problem(QStringLiteral("the station did not start:\n") + m_station.lastOutput());
    go(Step::Done);
    return false;
}

void SecondEntrance::go(Step step)
{
    m_step = step;
    m_stepFrom = m_day.clock.elapsed();
    if (step == Step::Done)
        m_timer.stop();
}

void SecondEntrance::tick()
{
    m_day.takeRows();
    for (const QString &line : m_channel.take())
        read(line);
    if (!m_station.running()) {
        problem(QStringLiteral("the station ended by itself:\n") + m_station.lastOutput());
        go(Step::Done);
        return;
    }
    Record *record = owner();
    switch (m_step) {
    case Step::Starting:
        if (m_reading) {
            // Its own pauses of the start-up are over a second after.
            m_readyAt = m_day.clock.elapsed() + 1000;
            go(Step::Ready);
        } else if (inStep() > StartWaitMs) {
            problem(QStringLiteral("the station did not serve its Inner:\n") + m_station.lastOutput());
            go(Step::Done);
        }
        break;
    case Step::Ready:
        if (!m_reading) {
            if (inStep() > ReadyWaitMs) {
                problem(QStringLiteral("the station did not serve its Inner again"));
                go(Step::Done);
            }
            break;
        }
        if (m_probe && m_probe->releaseFrames + m_probe->releaseRows + m_probe->otherRows > 0)
            problem(QStringLiteral("the station let a malformed read in"));
        m_probe.reset();
        m_current = -1;
        if (m_finishing)
            go(Step::Done);
        else if (!quiet() || m_heldBack)
            break;
        else if (!m_malformed.happened() && m_records.size() >= m_malformed.from)
            presentMalformed();
        else
            present();
        break;
    case Step::Answer:
        if (!m_probe && m_day.serverAway())
            record->serverAway = true;
        if (record->releaseFrames + record->denyFrames > 0)
            go(record->releaseFrames > 0 ? Step::History : Step::Ready);
        else if (inStep() > InnerAnswerTimeoutMs)
            giveUp(*record);
        break;
    case Step::History:
        record->dayPassport = record->releaseRows == 0 && inStep() > DayPassportWaitMs
                              && m_day.history.dayPassportUsed(record->value, m_day.today);
        if (record->releaseRows > 0 || record->dayPassport || inStep() > m_day.answerWaitMs())
            go(Step::Passage);
        break;
    case Step::Passage:
        if (inStep() < PassageMs)
            break;
        if (releaseLapsed()) {
            // The history row came late (the database was held) and the station stopped
            // waiting for the turn: nobody turns, the Inner reads cards again.
            go(Step::Ready);
        } else if (!m_drop.happened() && m_current >= m_drop.from) {
            // The Inner goes away while the release is under way, before the turn.
            trace(m_day.clock.elapsed(), QStringLiteral("fault ") + m_drop.name);
            m_drop.next = m_current + 1;
            m_channel.drop(true);
            go(Step::Dropped);
        } else {
            m_channel.read({}); // the turn
            go(Step::Ready);
        }
        break;
    case Step::Dropped:
        if (inStep() >= DroppedMs) {
            m_channel.drop(false);
            go(Step::Ready);
        }
        break;
    case Step::Done:
        break;
    }
}

// A line of the Inner's journal.
void SecondEntrance::read(const QString &line)
{
    trace(m_day.clock.elapsed(), QStringLiteral("inner ") + line);
    Record *record = owner();
    if (line == QLatin1String("entries")) {
        m_reading = true;
        m_readingSince = m_day.clock.elapsed();
    } else if (line.startsWith(QLatin1String("release "))) {
        if (record) {
            ++record->releaseFrames;
            m_releasedAt = m_day.clock.elapsed();
        } else {
            ++m_late;
            problem(QStringLiteral("a release reached the Inner with no identification waiting"));
        }
    } else if (line == QLatin1String("beep long")) {
        if (record)
            ++record->denyFrames;
        else
            problem(QStringLiteral("a denial reached the Inner with no identification waiting"));
    } else if (line.startsWith(QLatin1String("refused "))) {
        problem(QStringLiteral("the Inner's stand-in ") + line);
    }
}

bool SecondEntrance::quiet() const
{
    return m_day.clock.elapsed() - m_readingSince >= QuietMs;
}

bool SecondEntrance::readyForCard() const
{
    return m_step == Step::Ready && m_reading && quiet();
}

void SecondEntrance::presentNow(const QString &value)
{
    m_heldBack = false;
    present(value);
}

void SecondEntrance::present()
{
    const bool unknown = !m_people.unknown.isEmpty() && std::bernoulli_distribution(0.05)(m_random);
    present(anyOf(unknown ? m_people.unknown : m_people.members, m_random));
}

void SecondEntrance::present(const QString &value)
{
    Record record;
    record.source = Record::Source::Inner;
    record.value = value;
    record.startedMs = m_day.clock.elapsed();
    m_records.append(record);
    m_current = int(m_records.size()) - 1;
    m_reading = false;
    trace(m_day.clock.elapsed(), QStringLiteral("inner card ") + record.value);
    m_channel.read(record.value.rightJustified(CardDigits, QLatin1Char('0')).toLatin1());
    go(Step::Answer);
}

// No answer came in the Inner's time: it reads cards again, while the station, which trapped the
// failure of the card's look-up, stays in polling. Only a look-up while the database's server
// was away may fail so.
void SecondEntrance::giveUp(const Record &record)
{
    trace(m_day.clock.elapsed(), QStringLiteral("inner time-out ") + record.value);
    if (!record.serverAway)
        problem(QStringLiteral("no answer at the Inner for %1").arg(record.value));
    m_reading = true;
    m_readingSince = m_day.clock.elapsed();
    go(Step::Ready);
}

// The station waits for the turn after a release a number of passes of its loop (the day keeps
// the setting's default), each at least the loop's gap apart, then reads cards again; a turn
// near that limit could reach it as a card.
bool SecondEntrance::releaseLapsed() const
{
    const qint64 shortestWaitMs =
        qint64(turnstiles::key::TopdataTurnWaitPasses.fallback()) * turnstiles::TopdataDriver::Timing{}.passGapMs;
    return m_reading || m_day.clock.elapsed() - m_releasedAt > shortestWaitMs - TurnMarginMs;
}

// A card field with letters and a control byte: the Inner shows it as unreadable.
void SecondEntrance::presentMalformed()
{
    trace(m_day.clock.elapsed(), QStringLiteral("fault ") + m_malformed.name);
    m_malformed.next = int(m_records.size());
    m_probe = Record{};
    m_probe->source = Record::Source::Inner;
    m_reading = false;
    m_channel.read(QByteArray("0012AB\x01"
                              "34"));
    go(Step::Answer);
}

IdentificationRecord *SecondEntrance::lastRecordOf(const QString &value)
{
    const auto found = std::find_if(m_records.rbegin(), m_records.rend(),
                                    [&value](const Record &record) { return record.value == value; });
    return found == m_records.rend() ? nullptr : &*found;
}

SecondEntrance::Record *SecondEntrance::owner()
{
    if (m_probe)
        return &*m_probe;
    return m_current >= 0 ? &m_records[m_current] : nullptr;
}

void SecondEntrance::addRow(const HistoryWatch::Row &row)
{
    Record *record = owner();
    if (!record && !m_records.isEmpty())
        record = &m_records.last();
    if (!record) {
        problem(QStringLiteral("a history row of member %1 before anyone came").arg(row.member));
        return;
    }
    ++(row.releasing ? record->releaseRows : record->otherRows);
}

void SecondEntrance::count(Tally &tally) const
{
    for (const Record &record : m_records)
        tally.add(record);
    tally.late += m_late;
    tally.problems << m_problems;
    // Admitted once, at the same moment as another first visit at the first entrance.
    for (const Record &record : m_records) {
        if (record.value == m_people.firstVisit && !record.serverAway
            && (record.releaseFrames != 1 || record.releaseRows != 1))
            tally.problems << QStringLiteral("second entrance: the first visit of %1 at once with another: %2")
                                  .arg(record.value, record.description());
    }
    for (const Fault &fault : {m_drop, m_malformed}) {
        ++tally.faults;
        const bool survived = fault.happened() && fault.next < m_records.size() && m_records[fault.next].outcomes() == 1
                              && m_station.starts() == 1;
        if (survived)
            ++tally.faultsSurvived;
        else
            tally.problems << QStringLiteral("%1: not survived").arg(fault.name);
    }
}

} // namespace scenarios
