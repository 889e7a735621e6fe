#include "core/Clock.h"
#include "core/database/SharedDatabase.h"
#include "core/log/Errors.h"
#include "core/window/ConnectionPanel.h"
#include "fakes/FrozenPeer.h"
#include "fakes/LoopbackPeer.h"
#include "fakes/henry/HenryPeer.h"
#include "fakes/systemtech/SystemTechPeer.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseFakes.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "turnstiles/AttemptCounter.h"
#include "turnstiles/TcpLink.h"
#include "turnstiles/henry/HenryDriver.h"
#include "turnstiles/henry/HenryKeys.h"
#include "turnstiles/systemtech/SystemTechDriver.h"
#include "turnstiles/systemtech/SystemTechFrames.h"
#include "turnstiles/systemtech/SystemTechKeys.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"
#include "turnstiles/tecnibra/TecnibraKeys.h"
#include "turnstiles/toletus/ToletusDriver.h"
#include "turnstiles/toletus/ToletusKeys.h"

#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using fakes::FrozenPeer;
using turnstiles::TcpLink;

namespace {

// What the families' drivers take of the station.
struct ReachStation
{
    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    handoff_testing::Journal journal;
    handoff_testing::FakeContext context{journal};
    QLineEdit box;
    handoff::PinBox pinBox{{&box, {}, nullptr}, screen, [] {}};
    core::ConnectionPanel panel{QStringLiteral("Toletus"), box.font()};
    turnstiles::AttemptCounter attempts;
    core::SharedDatabase database;
};

// A stand-in that reads what the station sends and, where the device answers its release,
// answers it as the device does.
class StandInReader
{
public:
    virtual ~StandInReader() = default;
    virtual quint16 port() const = 0;
    virtual bool got(const QByteArray &command) const = 0;
    virtual void leaveReleasesUnanswered() {}
    // The device is killed: its connection dropped, every connect refused; then it is back.
    virtual void goAway() = 0;
    virtual bool comeBack() = 0;
};

class PlainReader : public StandInReader
{
public:
    quint16 port() const override { return m_peer.port(); }
    bool got(const QByteArray &command) const override { return m_peer.received().contains(command); }
    void goAway() override
    {
        m_peer.refuseConnections();
        m_peer.drop();
    }
    bool comeBack() override { return m_peer.listenAgain(); }

private:
    fakes::LoopbackPeer m_peer;
};

class SystemTechReader : public StandInReader
{
public:
    quint16 port() const override { return m_peer.port(); }
    bool got(const QByteArray &command) const override { return m_peer.received().contains(command.chopped(2)); }
    void leaveReleasesUnanswered() override { m_peer.leaveReleasesUnanswered(); }
    void goAway() override { m_peer.close(); }
    bool comeBack() override { return m_peer.listenAgain(); }

private:
    fakes::SystemTechPeer m_peer;
};

const QByteArray ToletusEntry = QByteArray::fromHex("5302010d");

// A family as the table drives it: the settings that point it at a port, its driver started
// with the pause before each new attempt, its link, what its release sends and whether its
// protocol answers that.
struct ReachFamily
{
    const char *name;
    const char *named; // as its failures name it
    QStringList (*settings)(quint16 port);
    std::unique_ptr<devices::Device> (*make)(ReachStation &station, quint16 port, int redialMs);
    TcpLink &(*link)(devices::Device &driver);
    QByteArray command;
    bool answers;
    std::unique_ptr<StandInReader> (*reader)();
};

template<typename Driver>
TcpLink &reachLinkOf(devices::Device &driver)
{
    return static_cast<Driver &>(driver).link();
}

std::unique_ptr<StandInReader> plainReader()
{
    return std::make_unique<PlainReader>();
}

const ReachFamily ReachFamilies[] = {
    {"Henry 8x", "catraca henry 8x",
     [](quint16 port) {
         return QStringList{turnstiles::key::HenryAddress.name() + QStringLiteral("=127.0.0.1"),
                            turnstiles::key::HenryPort.name() + QStringLiteral("=%1").arg(port)};
     },
     [](ReachStation &station, quint16, int redialMs) -> std::unique_ptr<devices::Device> {
         auto driver = std::make_unique<turnstiles::HenryDriver>(
             turnstiles::HenryDriver::Parts{station.pinBox, station.screen, QStringLiteral("LogHenry.ini")});
         driver->reconnectTimer().setInterval(redialMs);
         driver->start();
         return driver;
     },
     reachLinkOf<turnstiles::HenryDriver>, fakes::HenryPeer::releaseFrame(), false, plainReader},
    {"Toletus", "catraca toletus",
     [](quint16) {
         return QStringList{turnstiles::key::ToletusAddress.name() + QStringLiteral("=127.0.0.1"),
                            turnstiles::key::ToletusEntryCommand.name() + QStringLiteral("=53 02 01 0D")};
     },
     [](ReachStation &station, quint16 port, int redialMs) -> std::unique_ptr<devices::Device> {
         auto driver = std::make_unique<turnstiles::ToletusDriver>(
             turnstiles::ToletusDriver::Parts{station.pinBox, station.screen, station.context, station.panel,
                                              station.attempts},
             turnstiles::ToletusPorts{port, fakes::LoopbackPeer::freePort()}); // the clock's second is 0
         driver->failurePause().setInterval(redialMs / 2);
         driver->timerToletus().setInterval(redialMs / 2);
         driver->start();
         driver->TimerToletus_Timer();
         return driver;
     },
     reachLinkOf<turnstiles::ToletusDriver>, ToletusEntry, false, plainReader},
    {"Tecnibra", "catraca tecnibra",
     [](quint16 port) {
         return QStringList{turnstiles::key::TecnibraAddress.name() + QStringLiteral("=127.0.0.1"),
                            turnstiles::key::TecnibraPort.name() + QStringLiteral("=%1").arg(port)};
     },
     [](ReachStation &station, quint16, int redialMs) -> std::unique_ptr<devices::Device> {
         auto driver = std::make_unique<turnstiles::TecnibraDriver>(
             turnstiles::TecnibraDriver::Parts{station.pinBox, station.screen, station.database},
             turnstiles::TecnibraBounds{1000, 0, redialMs});
         driver->start();
         return driver;
     },
     reachLinkOf<turnstiles::TecnibraDriver>, "01;02;I;05;     ACESSO     ;    LIBERADO    ;\r", false, plainReader},
    {"SystemTech", "catraca systemtech",
     [](quint16 port) {
         return QStringList{turnstiles::key::SystemTechAddress.name() + QStringLiteral("=127.0.0.1"),
                            turnstiles::key::SystemTechPort.name() + QStringLiteral("=%1").arg(port)};
     },
     [](ReachStation &station, quint16, int redialMs) -> std::unique_ptr<devices::Device> {
         auto driver = std::make_unique<turnstiles::SystemTechDriver>(
             turnstiles::SystemTechDriver::Parts{station.pinBox, station.context, station.screen},
             turnstiles::SystemTechBounds{1000, redialMs, 2000});
         driver->start();
         return driver;
     },
     reachLinkOf<turnstiles::SystemTechDriver>,
     turnstiles::systemtech::EnviaLiberacao(turnstiles::systemtech::DisplayLines{}) + "\r\n", true,
     []() -> std::unique_ptr<StandInReader> { return std::make_unique<SystemTechReader>(); }},
};

// The turnstile at the far end of the release.
enum class FarEnd {
    Absent,           // nothing listens
    Reading,          // reads, and answers where the device does
    Unanswering,      // reads and never answers a release
    FrozenWindowFull, // stopped reading once what the station sent filled its window
    FrozenWindowOpen, // stopped reading, its window still open
    KilledMidway,     // dies while the release waits for its window
};

struct ReachCase
{
    const char *name;
    FarEnd peer;
    int boundMs;
    const char *failure;         // what the thrown failure says; none: the release reached
    const char *failureAnswered; // the same for a family whose protocol answers the release
};

const ReachCase ReachCases[] = {
    {"turnstile absent", FarEnd::Absent, 200, "desconectada", "desconectada"},
    {"turnstile reading", FarEnd::Reading, 2000, nullptr, nullptr},
    {"turnstile that never answers", FarEnd::Unanswering, 200, nullptr, "sem resposta em 200 ms"},
    {"frozen, its window full", FarEnd::FrozenWindowFull, 200, "não leu o comando em 200 ms",
     "não leu o comando em 200 ms"},
    {"frozen, its window open", FarEnd::FrozenWindowOpen, 300, nullptr, "sem resposta em 300 ms"},
    {"killed while the release waits", FarEnd::KilledMidway, 2000, "conexão perdida", "conexão perdida"},
};

// Long enough that no new attempt comes while a case looks at the connection it ended.
constexpr int SlowRedialMs = 2000;

// More than the turnstile's window takes, less than the station's kernel holds: the command
// leaves the socket and stays unacknowledged in the station's kernel.
const QByteArray ReachBacklog(12 << 10, 'x');

class ReleaseReachTest : public ::testing::Test
{
protected:
    ~ReleaseReachTest() override { handoff::ReleaseBound::setMs(handoff::ReleaseBound::DefaultMs); }
};

// Per family and turnstile: whether the release reached, what its failure says, that a failed
// one leaves its connection reset, and what a frozen turnstile still finds when it wakes after
// the bound: the command its kernel took before the reset (beyond recall), never one that was
// still on the station's side.
TEST_F(ReleaseReachTest, AReleaseReachesOnlyALiveTurnstileWithinTheBound)
{
    handoff::ReleaseRequest request;
    request.personCode = QStringLiteral("A00001");
    for (const ReachFamily &family : ReachFamilies) {
        for (const ReachCase &c : ReachCases) {
            const char *failure = family.answers ? c.failureAnswered : c.failure;
            if (c.peer == FarEnd::Unanswering && !family.answers)
                continue;
            SCOPED_TRACE(std::string(family.name) + ": " + c.name);
            handoff::ReleaseBound::setMs(c.boundMs);
            ReachStation station;
            std::unique_ptr<StandInReader> reader;
            std::unique_ptr<FrozenPeer> frozen;
            quint16 port = 0;
            if (c.peer == FarEnd::Absent) {
                QTcpServer gone;
                gone.listen(QHostAddress::LocalHost);
                port = gone.serverPort();
            } else if (c.peer == FarEnd::Reading || c.peer == FarEnd::Unanswering) {
                reader = family.reader();
                if (c.peer == FarEnd::Unanswering)
                    reader->leaveReleasesUnanswered();
                port = reader->port();
            } else {
                frozen = std::make_unique<FrozenPeer>();
                port = frozen->port();
            }
            station.folder.writeIni(QStringList{QStringLiteral("[Geral]")} + family.settings(port));
            std::unique_ptr<devices::Device> driver = family.make(station, port, SlowRedialMs);
            TcpLink &link = family.link(*driver);
            if (c.peer != FarEnd::Absent) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return link.isOpen(); }));
            }
            if (c.peer == FarEnd::FrozenWindowFull || c.peer == FarEnd::KilledMidway)
                link.send(ReachBacklog);
            QTimer killer; // the turnstile dies while the release waits
            killer.setSingleShot(true);
            QObject::connect(&killer, &QTimer::timeout, [&] { frozen->kill(); });
            if (c.peer == FarEnd::KilledMidway)
                killer.start(50);

            QString thrown;
            try {
                driver->release(request);
            } catch (const core::StationError &error) {
                thrown = error.description();
            }
            if (!failure) {
                EXPECT_TRUE(thrown.isEmpty()) << thrown.toStdString();
                EXPECT_TRUE(link.isOpen());
            } else {
                EXPECT_TRUE(thrown.contains(QString::fromUtf8(family.named))) << thrown.toStdString();
                EXPECT_TRUE(thrown.contains(QString::fromUtf8(failure))) << thrown.toStdString();
                EXPECT_FALSE(link.isOpen());
            }
            if (reader) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return reader->got(family.command); }));
            }
            if (frozen && c.peer != FarEnd::KilledMidway) {
                const FrozenPeer::Woken woken = frozen->resume();
                EXPECT_EQ(woken.received.contains(family.command), c.peer == FarEnd::FrozenWindowOpen);
                EXPECT_EQ(woken.reset, bool(failure));
            }
            driver->stop();
        }
    }
}

// Per family: the turnstile killed and away for several attempts, with or without a release
// tried meanwhile, then back: it is dialled again and the next release reaches it, while the
// one that failed never goes out late.
TEST_F(ReleaseReachTest, ATurnstileBackAfterManyAttemptsIsReachedAgain)
{
    handoff::ReleaseBound::setMs(1000);
    handoff::ReleaseRequest request;
    request.personCode = QStringLiteral("A00001");
    for (const ReachFamily &family : ReachFamilies) {
        for (const bool releaseWhileAway : {false, true}) {
            SCOPED_TRACE(std::string(family.name) + (releaseWhileAway ? ": a release while away" : ": away"));
            ReachStation station;
            std::unique_ptr<StandInReader> reader = family.reader();
            station.folder.writeIni(QStringList{QStringLiteral("[Geral]")} + family.settings(reader->port()));
            std::unique_ptr<devices::Device> driver = family.make(station, reader->port(), 20);
            TcpLink &link = family.link(*driver);
            ASSERT_TRUE(QTest::qWaitFor([&] { return link.isOpen(); }));
            int failures = 0;
            QObject::connect(&link, &TcpLink::failed, [&] { ++failures; });

            reader->goAway();
            ASSERT_TRUE(QTest::qWaitFor([&] { return failures >= 6; }));
            if (releaseWhileAway) {
                try {
                    driver->release(request);
                    ADD_FAILURE() << "a release reached a turnstile that is away";
                } catch (const core::StationError &error) {
                    EXPECT_TRUE(error.description().contains(QStringLiteral("desconectada")))
                        << error.description().toStdString();
                }
            }
            ASSERT_TRUE(reader->comeBack());
            ASSERT_TRUE(QTest::qWaitFor([&] { return link.isOpen(); }));
            QTest::qWait(50);
            EXPECT_FALSE(reader->got(family.command));
            EXPECT_NO_THROW(driver->release(request));
            EXPECT_TRUE(QTest::qWaitFor([&] { return reader->got(family.command); }));
            driver->stop();
        }
    }
}

// A turnstile whose protocol gives no answer to a release, killed right after its command
// reached: the failure of its connection names that release, which it may not have carried out;
// a loss after the release bound names none.
TEST_F(ReleaseReachTest, AConnectionLostRightAfterAReleaseNamesIt)
{
    handoff::ReleaseRequest request;
    request.personCode = QStringLiteral("A00123");
    const QString named = QStringLiteral("liberação de A00123 às 10/03/2026 10:00:00");
    for (const ReachFamily &family : ReachFamilies) {
        if (family.answers)
            continue;
        SCOPED_TRACE(family.name);
        ReachStation station;
        std::unique_ptr<StandInReader> reader = family.reader();
        station.folder.writeIni(QStringList{QStringLiteral("[Geral]")} + family.settings(reader->port()));
        std::unique_ptr<devices::Device> driver = family.make(station, reader->port(), 20);
        TcpLink &link = family.link(*driver);
        QStringList errors;
        QObject::connect(driver.get(), &devices::Device::errorOccurred, [&](const QString &error) { errors << error; });
        for (const bool withinBound : {true, false}) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return link.isOpen(); }));
            errors.clear();
            EXPECT_NO_THROW(driver->release(request));
            if (!withinBound)
                core::Clock::advance(4);
            reader->goAway();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }));
            EXPECT_EQ(errors.first().contains(named), withinBound) << errors.first().toStdString();
            ASSERT_TRUE(reader->comeBack());
        }
        driver->stop();
    }
}

} // namespace
