/*
 * Drives a third station wired to two network turnstile controllers, a Henry 8x and a Toletus,
 * each played by a loopback peer, and to a keypad on a pseudo-terminal. The constructor writes the
 * station's settings pointing at those peers. play() waits for both links, then runs visits: each
 * sends a member's PIN to the keypad, and read() times every release frame against the release
 * bound. Meanwhile addRow() gives history rows to the latest visit, and count() turns the visits
 * into tally figures and problem lines.
 */
#include "NetworkEntrance.h"

#include "DayTimes.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingKeys.h"
#include "core/Windows1252.h"
#include "handoff/ReleaseTarget.h"
#include "turnstiles/henry/HenryKeys.h"
#include "turnstiles/toletus/ToletusKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace scenarios {

namespace {

using namespace times;

// A clean visit waits at most this long for both turnstiles' releases and its history row, ending
// sooner once all three are there.
constexpr int VisitAnswerWaitMs = 20000;
// A turnstile back is dialled again within a few of its attempts.
constexpr int ReconnectWaitMs = 15000;
// The runner reads the controller every few milliseconds: a frame read this long after the
// bound still came within it.
constexpr int FrameReadMarginMs = 1000;
// The fault lasts past the bound, and past the station's own wait for the controller's link:
// past the Toletus's second attempt.
constexpr int LinkFaultMs = handoff::ReleaseBound::DefaultMs + 2000;
// Each member comes once a day: the Toletus is sent its entry command.
const QByteArray ToletusEntry = QByteArray::fromHex("5302010d");

// The Toletus's port is fixed (7878): its stand-in listens on an address of the loopback range
// that this runner's process number makes its own.
constexpr quint16 ToletusPort = 7878;
// Process 70000 (0x11170) gives 127.65.17.112. The second octet is always 64 plus a six-bit value,
// so it stays within 64..127.
QHostAddress toletusAddress()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QHostAddress(
        QStringLiteral("127.%1.%2.%3").arg(64 + ((pid >> 16) & 0x3F)).arg((pid >> 8) & 0xFF).arg(pid & 0xFF));
}

} // namespace

NetworkEntrance::NetworkEntrance(Context day, const QString &folder, DayFolder::Settings settings,
                                 QStringList members, const QHash<QString, QString> &codeOf)
    : m_day(std::move(day))
    , m_folder(folder, {})
    , m_toletus(toletusAddress(), ToletusPort)
    , m_station(m_day.program, m_folder.path(), m_day.start, m_day.clock)
    , m_members(std::move(members))
{
    // An empty path means no pseudo-terminal was opened for the keypad.
    if (m_keypad.path().isEmpty())
        throw std::runtime_error("no pseudo-terminal for the third entrance's keypad");
    // Port 0 means the Toletus peer could not listen on its address.
    if (m_toletus.port() == 0)
        throw std::runtime_error("the third entrance's Toletus cannot listen on "
                                 + toletusAddress().toString().toStdString());
    // A member's code is the value mapped to its PIN without its first character, read as a
    // number; text that is not a number gives 0.
    for (const QString &pin : std::as_const(m_members))
        m_codes.insert(codeOf.value(pin).mid(1).toLongLong());
    namespace key = core::key;
    settings << DayFolder::Settings{
        {key::ReleaseFolder.name(), m_folder.path() + QStringLiteral("/liberacao/")},
        {turnstiles::key::HenryAddress.name(), QStringLiteral("127.0.0.1")},
        {turnstiles::key::HenryPort.name(), QString::number(m_henry.port())},
        {turnstiles::key::ToletusAddress.name(), toletusAddress().toString()},
        {turnstiles::key::ToletusEntryCommand.name(), QString::fromLatin1(ToletusEntry.toHex(' '))},
        {turnstiles::key::ToletusExitCommand.name(), QStringLiteral("53 02 02 0d")},
        {key::KeypadPort.name(), m_keypad.path()},
        {key::AutomaticEnter.name(), QStringLiteral("SIM")},
        {key::SmakKeypad.name(), QStringLiteral("SIM")},
    };
    m_folder.writeSettings(settings);
    const QString registry = m_folder.path() + QStringLiteral("/registro");
    if (!QDir().mkpath(registry))
        throw std::runtime_error("cannot make " + registry.toStdString());
    // Given to the station's process only, not to the runner's own environment.
    m_station.setEnvironment(QStringLiteral("CONTROLE_ACESSO_REGISTRO"), registry);
}

bool NetworkEntrance::start()
{
    if (m_station.start())
        return true;
    m_problems << QStringLiteral("third entrance: the station did not start:\n") + m_station.lastOutput();
    return false;
}

bool NetworkEntrance::connected() const
{
    return m_henry.connected() && m_toletus.connected();
}

void NetworkEntrance::addRow(const HistoryWatch::Row &row)
{
    // Rows read before the first visit are dropped; later rows go to the latest visit, whether or
    // not they are its own.
    if (m_visits.isEmpty())
        return;
    Visit &visit = m_visits.last();
    ++(row.releasing ? visit.releaseRows : visit.otherRows);
}

void NetworkEntrance::play(LinkFault fault)
{
    if (!m_day.waitFor([this] { return connected(); }, StartWaitMs)) {
        m_problems << QStringLiteral("third entrance: the station did not connect to its turnstiles:\n")
                          + m_station.lastOutput();
        return;
    }
    visit(LinkFault::None);
    visit(fault);
    visit(LinkFault::None);
    // After a cut two clean visits follow the faulty one; after a freeze, one does.
    if (fault == LinkFault::Cut)
        visit(LinkFault::None);
}

void NetworkEntrance::visit(LinkFault fault)
{
    if (m_members.isEmpty()) {
        m_problems << QStringLiteral("third entrance: no member left to come");
        return;
    }
    m_visits.append({m_members.takeFirst(), fault});
    Visit &visit = m_visits.last();
    const qsizetype linesBefore = errorLog().size();
    if (fault == LinkFault::Cut) {
        // Both links are dropped and new connections refused, so the station cannot reach either
        // turnstile until listenAgain().
        for (fakes::LoopbackPeer *peer : std::initializer_list<fakes::LoopbackPeer *>{&m_henry, &m_toletus}) {
            peer->drop();
            peer->refuseConnections();
        }
    }
    // The visit's clock starts as the PIN is written; late frames are measured from here.
    visit.presentedMs = m_day.clock.elapsed();
    m_keypad.write(visit.pin.toLatin1());
    if (fault == LinkFault::None) {
        // Ends once each turnstile got one release in time and a releasing row came, or after
        // VisitAnswerWaitMs.
        m_day.waitFor(
            [&] {
                read(visit);
                return visit.inTime > 0 && visit.toletusInTime > 0 && visit.releaseRows > 0;
            },
            VisitAnswerWaitMs);
        settle(visit, PassageMs);
    } else {
        // A frozen controller's own network stack still takes what it is sent: a frame counts
        // when it arrives there, in time or late, though the controller acts on it only when it
        // wakes (the Henry 8x answers no release, so the station cannot tell it froze).
        m_day.waitFor(
            [&] {
                // The predicate never holds, so the wait always lasts LinkFaultMs, reading frames
                // and rows meanwhile so that a frame arriving late is still timed.
                read(visit);
                m_day.takeRows();
                return false;
            },
            LinkFaultMs);
        read(visit);
        if (fault == LinkFault::Cut) {
            // A redial shows as a new client port on a peer, so the counts are kept before
            // listening again to compare against.
            const qsizetype henryBefore = m_henry.clientPorts().size();
            const qsizetype toletusBefore = m_toletus.clientPorts().size();
            if (!m_henry.listenAgain() || !m_toletus.listenAgain())
                m_problems << QStringLiteral("third entrance: a turnstile's stand-in could not listen again");
            // Each is dialled again within a few of its attempts (Toletus: one every 3 s).
            else if (!m_day.waitFor(
                         [&] {
                             return m_henry.clientPorts().size() > henryBefore
                                    && m_toletus.clientPorts().size() > toletusBefore && connected();
                         },
                         ReconnectWaitMs))
                m_problems << QStringLiteral("third entrance: the station did not dial its turnstiles again within "
                                             "%1 s (Henry 8x %2, Toletus %3)")
                                  .arg(ReconnectWaitMs / 1000)
                                  .arg(m_henry.connected() ? QStringLiteral("connected")
                                                           : QStringLiteral("not connected"),
                                       m_toletus.connected() ? QStringLiteral("connected")
                                                             : QStringLiteral("not connected"));
        }
        // PassageMs more, so frames and rows that trail the answer still reach this visit.
        settle(visit, PassageMs);
    }
    // Lines naming the controller; a log that reached its bound drops its oldest lines.
    const QStringList log = errorLog();
    // Starting at the smaller of the two keeps the loop in range when the log has dropped lines. A
    // line counts when it names either controller, in any case.
    for (qsizetype i = std::min(linesBefore, log.size()); i < log.size(); ++i)
        visit.errorLines += log[i].contains(QStringLiteral("henry"), Qt::CaseInsensitive)
                                    || log[i].contains(QStringLiteral("toletus"), Qt::CaseInsensitive)
                                ? 1
                                : 0;
}

void NetworkEntrance::settle(Visit &visit, int ms)
{
    // The predicate never holds, so this always waits the full ms, reading frames and history rows
    // throughout.
    m_day.waitFor(
        [&] {
            read(visit);
            m_day.takeRows();
            return false;
        },
        ms);
}

void NetworkEntrance::read(Visit &visit)
{
    using fakes::HenryPeer;
    QByteArray bytes = m_pending + m_henry.received();
    m_henry.clearReceived();
    // Computed once per call, so every frame in this batch gets the same verdict. With a bound of
    // B ms, a frame read B + 1000 ms after the PIN is in time, and one read at B + 1001 ms is
    // late.
    const bool late = m_day.clock.elapsed() - visit.presentedMs > handoff::ReleaseBound::DefaultMs + FrameReadMarginMs;
    readToletus(visit, late);
    while (!bytes.isEmpty()) {
        if (bytes.startsWith(HenryPeer::releaseFrame())) {
            ++(late ? visit.late : visit.inTime);
            bytes.remove(0, HenryPeer::releaseFrame().size());
        } else if (HenryPeer::releaseFrame().startsWith(bytes) || HenryPeer::denyFrame().startsWith(bytes)) {
            break; // the rest of a frame is still on its way
        } else {
            // Anything else is reported and dropped, together with any frames after it in the same
            // batch.
            m_problems << QStringLiteral("third entrance: %1 got bytes that are no release: %2")
                              .arg(visit.pin, QString::fromLatin1(bytes.toHex()));
            bytes.clear();
        }
    }
    m_pending = bytes;
}

void NetworkEntrance::readToletus(Visit &visit, bool late)
{
    QByteArray bytes = m_toletusPending + m_toletus.received();
    m_toletus.clearReceived();
    // Only whole entry commands at the front are counted. A shorter prefix of one waits in
    // m_toletusPending; any other bytes are reported and dropped.
    while (bytes.startsWith(ToletusEntry)) {
        ++(late ? visit.toletusLate : visit.toletusInTime);
        bytes.remove(0, ToletusEntry.size());
    }
    if (!bytes.isEmpty() && !ToletusEntry.startsWith(bytes)) {
        m_problems << QStringLiteral("third entrance: %1: the Toletus got bytes that are no entry command: %2")
                          .arg(visit.pin, QString::fromLatin1(bytes.toHex()));
        bytes.clear();
    }
    m_toletusPending = bytes;
}

// The lines of the station's error log: the older lines moved out to files of their own, then
// its section of the settings file.
QStringList NetworkEntrance::errorLog() const
{
    QStringList lines;
    const QDir folder(m_folder.path());
    for (const QString &name : folder.entryList({QStringLiteral("acesso-erros-*.log")}, QDir::Files, QDir::Name)) {
        QFile log(folder.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            lines << core::fromWindows1252(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    const core::IniFile settings(folder.filePath(QStringLiteral("acesso.ini")));
    // Each key's value in the error-log section is one line; an absent value gives an empty line.
    for (const QString &key : settings.keys(core::ErrorLogSection))
        lines << settings.value(core::ErrorLogSection, key).value_or(QString());
    return lines;
}

void NetworkEntrance::count(Tally &tally) const
{
    tally.problems << m_problems;
    for (const Visit &visit : m_visits) {
        ++tally.networkDecided;
        tally.networkInTime += visit.inTime;
        tally.networkLate += visit.late;
        tally.networkToletusInTime += visit.toletusInTime;
        // Late Toletus commands add to the same late count as the Henry's.
        tally.networkLate += visit.toletusLate;
        tally.networkRows += visit.releaseRows;
        const QString who =
            QStringLiteral("third entrance, %1%2")
                .arg(visit.pin, visit.fault == LinkFault::Cut      ? QStringLiteral(" (link cut)")
                                : visit.fault == LinkFault::Frozen ? QStringLiteral(" (controller frozen)")
                                                                   : QString());
        // One release drives both turnstiles, so the better of the two in-time counts is compared
        // with the rows. One row with Henry 0 and Toletus 1 gives inTime 1 and no problem; two
        // rows would give one.
        const int inTime = std::max(visit.inTime, visit.toletusInTime);
        const int late = visit.late + visit.toletusLate;
        if (visit.releaseRows > inTime)
            tally.problems << QStringLiteral(
                                  "%1: %2 releasing rows, %3 releases received in time (Henry 8x %4, Toletus %5)")
                                  .arg(who)
                                  .arg(visit.releaseRows)
                                  .arg(inTime)
                                  .arg(visit.inTime)
                                  .arg(visit.toletusInTime);
        // A late command must leave at least one line naming a controller in the error log.
        if (late > 0 && visit.errorLines == 0)
            tally.problems << QStringLiteral("%1: %2 late commands and no line in the error log").arg(who).arg(late);
        // A clean visit needs exactly one in-time release at each turnstile, one releasing row and
        // nothing late.
        if (visit.fault == LinkFault::None
            && (visit.inTime != 1 || visit.toletusInTime != 1 || visit.releaseRows != 1 || late > 0))
            tally.problems << QStringLiteral("%1: releases received in time by the Henry 8x %2 and the Toletus %3, "
                                             "%4 late, %5 releasing rows")
                                  .arg(who)
                                  .arg(visit.inTime)
                                  .arg(visit.toletusInTime)
                                  .arg(late)
                                  .arg(visit.releaseRows);
        // With both links cut, nothing may reach a turnstile and no releasing row may be written.
        if (visit.fault == LinkFault::Cut && visit.releaseRows + visit.inTime + visit.toletusInTime + late > 0)
            tally.problems << QStringLiteral("%1: links cut, yet %2 releasing rows and %3 commands received")
                                  .arg(who)
                                  .arg(visit.releaseRows)
                                  .arg(visit.inTime + visit.toletusInTime + late);
        // A faulty visit that reached neither turnstile, in time or late, must still leave a line
        // naming a controller.
        if (visit.fault != LinkFault::None && inTime + late == 0 && visit.errorLines == 0)
            tally.problems
                << QStringLiteral("%1: a release that reached no turnstile and no line in the error log").arg(who);
    }
}

} // namespace scenarios
