/*
 * Drives ActuarDriver over TCP against an ActuarPeer on loopback and checks the commands the peer
 * receives, the status texts the driver emits and its device state. configure writes the address,
 * port and parity switch into the station ini, and tests call it again to point the driver at
 * another peer. release sends a ReleaseRequest for a person code. With parity off each release
 * sends the entrance command; with parity on the direction alternates per person and day, with the
 * pending entrance kept in that day's ParityFile. The tests also cover connection failures, ports
 * that are no port number, start and stop, and an ini without an address.
 */
#include "turnstiles/actuar/ActuarDriver.h"

#include "core/settings/ConfigStore.h"
#include "fakes/actuar/ActuarPeer.h"
#include "handoff/ParityFile.h"
#include "handoff/ReleaseFakes.h"
#include "handoff/SerialPulse.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "turnstiles/actuar/ActuarKeys.h"
#include "turnstiles/actuar/ActuarSensors.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using fakes::ActuarPeer;
using turnstiles::ActuarDriver;

namespace {

// Commands are compared as text, as the peer records them; the two differ only in their last byte.
const QString Entrance = QStringLiteral("6C 67 75 00");
const QString Exit = QStringLiteral("6C 67 75 01");

// The Actuar turnstile over TCP against its stand-in on loopback.
class ActuarDriverTest : public ::testing::Test
{
protected:
    ActuarDriverTest()
    {
        // Points the driver at the default peer, so a test only reconfigures when it needs another
        // peer or parity.
        configure(turnstile.port());
        QObject::connect(&actuar, &devices::Device::statusText, [this](const QString &text) { statuses.append(text); });
    }

    // The text overload lets tests write ports that are no number at all; parity is written as SIM
    // or NÃO.
    void configure(const QString &port, bool parity = false)
    {
        folder.writeIni(
            {QStringLiteral("[Geral]"), turnstiles::key::ActuarAddress.name() + QStringLiteral("=127.0.0.1"),
             turnstiles::key::ActuarNetworkPort.name() + QLatin1Char('=') + port,
             turnstiles::key::AccessParity.name() + (parity ? QStringLiteral("=SIM") : QStringLiteral("=NÃO"))});
    }
    void configure(quint16 port, bool parity = false) { configure(QString::number(port), parity); }
    void release(const QString &personCode = QStringLiteral("A00123"))
    {
        devices::ReleaseRequest request;
        request.personCode = personCode;
        actuar.release(request);
    }
    bool waitForStatuses(qsizetype n)
    {
        // At least n, so later statuses do not spoil the wait; it gives up after two seconds.
        return QTest::qWaitFor([&] { return statuses.size() >= n; }, 2000);
    }
    static QString stored(const QString &personCode)
    {
        // Reads the person's entry in today's parity file; it is empty when nothing is stored.
        return core::LeIni(handoff::ParityFile::Section, personCode, handoff::ParityFile::today().path());
    }
    // The peer part of the status texts, with a capital "Porta", unlike the lowercase "porta" of
    // the connecting text.
    static QString peer(quint16 port) { return QStringLiteral("ip {127.0.0.1} Porta {%1}").arg(port); }

    testing_support::StationFolder folder;
    handoff_testing::Journal journal;
    handoff_testing::FakeContext context{journal};
    handoff_testing::FakeSerialLine sensorPort{QStringLiteral("MSCommActuar"), journal};
    handoff::ActuarSerialRelease serialRelease;
    testing_support::RecordingScreen screen;
    // Declared before actuar, so the sensors exist when the driver is built from them.
    turnstiles::ActuarSensors sensors{sensorPort, serialRelease, context, {}, screen};
    ActuarPeer turnstile;
    ActuarDriver actuar{{sensors}};
    QStringList statuses;
};

TEST_F(ActuarDriverTest, WithoutParityEveryReleaseIsAnEntranceAndTheAnswerClosesTheConnection)
{
    for (int n = 1; n <= 3; ++n) {
        release();
        // Each release gets its own connection: the nth close and three statuses per release
        // (request, sent, finished) come before the next release.
        ASSERT_TRUE(turnstile.waitForClosed(n));
        ASSERT_TRUE(waitForStatuses(3 * n));
    }

    EXPECT_EQ(turnstile.commands(), QStringList(3, Entrance));
    EXPECT_EQ(
        statuses.mid(0, 3),
        (QStringList{
            QStringLiteral("Solicitando conexão actuar ip {127.0.0.1} porta {%1} 10:00:00 ...").arg(turnstile.port()),
            QStringLiteral("Acionamento enviado %1 10:00:00").arg(peer(turnstile.port())),
            QStringLiteral("Conexão finalizada %1 10:00:00").arg(peer(turnstile.port()))}));
    // An answered command that ends with the connection leaves the device Offline, not Failed.
    EXPECT_EQ(actuar.state(), devices::Device::State::Offline);
    // Without parity no parity file is written at all.
    EXPECT_FALSE(QFileInfo::exists(handoff::ParityFile::today().path()));
}

TEST_F(ActuarDriverTest, WithParityTheDirectionAlternatesPerPersonAndDay)
{
    configure(turnstile.port(), true);
    // The table alternates per person: A00123 enters and stores SIM, then exits and clears it,
    // then enters again. U00004 and AVULSO keep entries of their own. On the next day A00123
    // enters again although SIM was stored the day before.
    const struct
    {
        QDate day;
        const char *person;
        QString sent;
        QString stored;
    } steps[] = {
        {QDate(2026, 3, 10), "A00123", Entrance, QStringLiteral("SIM")},
        {QDate(2026, 3, 10), "A00123", Exit, QString()},
        {QDate(2026, 3, 10), "U00004", Entrance, QStringLiteral("SIM")},
        {QDate(2026, 3, 10), "A00123", Entrance, QStringLiteral("SIM")},
        {QDate(2026, 3, 10), "AVULSO", Entrance, QStringLiteral("SIM")},
        {QDate(2026, 3, 11), "A00123", Entrance, QStringLiteral("SIM")},
    };
    qsizetype sent = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.person);
        // The fixed clock decides which day's parity file is read and written.
        core::Clock::setFixed(QDateTime(step.day, QTime(10, 0)));
        release(QString::fromLatin1(step.person));
        ASSERT_TRUE(turnstile.waitForCommands(++sent));
        EXPECT_EQ(turnstile.commands().last(), step.sent);
        EXPECT_EQ(stored(QString::fromLatin1(step.person)), step.stored);
        ASSERT_TRUE(turnstile.waitForClosed(sent));
    }
}

TEST_F(ActuarDriverTest, TwoReleasesInARowBothGoOutInTheirOrder)
{
    const struct
    {
        const char *name;
        bool secondOnceTheFirstWent;
    } cases[] = {{"the second while the first connects", false}, {"the second while the first waits", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A peer that never answers, so the first connection is still open when the second release
        // comes.
        ActuarPeer silent;
        silent.answers = false;
        // With parity on, two releases of the same person show their order as Entrance then Exit.
        configure(silent.port(), true);
        release();
        if (c.secondOnceTheFirstWent) {
            ASSERT_TRUE(silent.waitForCommands(1));
        }
        release();

        ASSERT_TRUE(silent.waitForCommands(2));
        EXPECT_EQ(silent.commands(), (QStringList{Entrance, Exit}));
        EXPECT_TRUE(silent.waitForClosed(1)) << "the first answer is not waited for";
        // An entrance followed by an exit leaves nothing stored.
        EXPECT_EQ(stored(QStringLiteral("A00123")), QString());
        // Ends whatever is still pending before the next case sets up a fresh peer.
        actuar.stop();
    }
}

TEST_F(ActuarDriverTest, AnUnansweredCommandIsClosedAfterTheBound)
{
    turnstile.answers = false;
    // The second bound is the answer bound, here 50 ms; the connect bound keeps its default.
    actuar.setBounds(ActuarDriver::ConnectBoundMs, 50);

    release();

    ASSERT_TRUE(turnstile.waitForClosed(1));
    EXPECT_EQ(turnstile.commands(), QStringList{Entrance});
    EXPECT_EQ(statuses.last(),
              QStringLiteral("Conexão finalizada sem resposta %1 10:00:00").arg(peer(turnstile.port())));
}

TEST_F(ActuarDriverTest, AConnectionThatFailsShowsItsErrorAndTheNextReleaseConnects)
{
    quint16 refusing = 0;
    {
        // The server listens and is destroyed at the end of this scope, leaving a port where
        // connecting is refused.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        refusing = closed.serverPort();
    }
    fakes::StallingPort stalling;
    ASSERT_NE(stalling.port(), 0);
    // The refusal gets a bound no loaded machine reaches; the stall a short one.
    const struct
    {
        quint16 port;
        int connectBoundMs;
        QString error;
    } cases[] = {
        {refusing, 10000, QStringLiteral("0 - Connection refused")},
        {stalling.port(), 50, QStringLiteral("5 - tempo de conexão esgotado")},
    };
    qsizetype sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.port);
        actuar.setBounds(c.connectBoundMs, ActuarDriver::AnswerBoundMs);
        configure(c.port);
        statuses.clear();
        release();
        ASSERT_TRUE(waitForStatuses(2));
        // The error is the socket error number and text: a refusal gives 0 with the socket's own
        // text, and the expired connect bound gives 5 with the driver's text.
        EXPECT_EQ(statuses.last(), QStringLiteral("Erro actuar %1 %2 10:00:00").arg(peer(c.port), c.error));
        EXPECT_EQ(actuar.state(), devices::Device::State::Failed);

        // Pointing back at the working peer shows that a failed connection does not block the next
        // release; sent counts the commands that peer has received across cases.
        configure(turnstile.port());
        release();
        ASSERT_TRUE(turnstile.waitForCommands(++sent));
    }
}

TEST_F(ActuarDriverTest, APortThatIsNoPortNumberGivesAStatusAndNoConnection)
{
    // Empty, not a number, zero and one past the largest quint16 are all refused before any
    // connection is tried.
    for (const QString &port : {QString(), QStringLiteral("MIL"), QStringLiteral("0"), QStringLiteral("65536")}) {
        configure(port);
        statuses.clear();

        release();

        EXPECT_EQ(
            statuses,
            (QStringList{QStringLiteral("Solicitando conexão actuar ip {127.0.0.1} porta {%1} 10:00:00 ...").arg(port),
                         QStringLiteral("Erro actuar ip {127.0.0.1} Porta {%1} porta inválida 10:00:00").arg(port)}));
        // The device is Off here, not Failed as after a connection error.
        EXPECT_EQ(actuar.state(), devices::Device::State::Off);
    }
}

TEST_F(ActuarDriverTest, StartNamesTheTurnstileAndStopClosesItAndTheSensorWatch)
{
    turnstile.answers = false;
    actuar.start();
    // start only announces the turnstile; it opens no connection.
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Acionamento actuar %1.").arg(peer(turnstile.port()))});
    // Mode "0" starts the sensor watch, so the test can see stop end it.
    sensors.start(QStringLiteral("0"));
    release();
    ASSERT_TRUE(turnstile.waitForCommands(1));

    // The peer never answered, so stop closes a connection that is still open, along with the
    // sensor watch.
    actuar.stop();

    EXPECT_TRUE(turnstile.waitForClosed(1));
    EXPECT_FALSE(sensors.isActive());
    EXPECT_EQ(actuar.state(), devices::Device::State::Off);
}

TEST_F(ActuarDriverTest, WithoutItsAddressTheTurnstileIsNotDrivenOverTcp)
{
    // The turnstile is switched on, but no address or port is written.
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Catraca actuar (SIM/NÃO)=SIM")});

    actuar.start();
    release();

    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(actuar.state(), devices::Device::State::Off);
}

} // namespace
