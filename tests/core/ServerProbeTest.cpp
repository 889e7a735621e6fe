#include "core/ServerProbe.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using core::ServerProbe;

constexpr int PauseMs = 60000; // fired by hand

void fire(QTimer &timer)
{
    ASSERT_TRUE(timer.isActive());
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout");
}

// A server on a loopback port that takes connections and greets them only once it is told to,
// as a server process that was stopped does once it runs again.
class SilentServer
{
public:
    SilentServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                if (m_greeting)
                    client->write("greeting");
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    void greet() { m_greeting = true; }
    void close() { m_server.close(); }

private:
    QTcpServer m_server;
    bool m_greeting = false;
};

// Taken connections that never hear a word fail at the try's bound; the next try comes after
// the pause, and only a server that speaks is an answer.
TEST(ServerProbe, ASilentServerIsNoAnswerUntilItSpeaks)
{
    SilentServer server;
    ServerProbe probe(PauseMs);
    QSignalSpy answered(&probe, &ServerProbe::answered);
    probe.watch(QStringLiteral("127.0.0.1"), server.port());
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(answered.count(), 0);

    fire(probe.tryLimit());
    EXPECT_TRUE(probe.pause().isActive());
    EXPECT_TRUE(probe.watching());
    server.greet();
    fire(probe.pause());
    EXPECT_TRUE(answered.wait(5000));
    EXPECT_FALSE(probe.watching());
    EXPECT_FALSE(probe.pause().isActive());
    EXPECT_FALSE(probe.tryLimit().isActive());
}

// Nothing listening: the try fails at once and waits for the pause; watch(afterPause) begins
// with the pause; stop() ends the watch.
TEST(ServerProbe, ARefusedTryWaitsForThePause)
{
    SilentServer server;
    const quint16 port = server.port();
    server.close();
    ServerProbe probe(PauseMs);
    QSignalSpy answered(&probe, &ServerProbe::answered);
    probe.watch(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.pause().isActive(); }, 5000));
    EXPECT_FALSE(probe.tryLimit().isActive());

    probe.watch(QStringLiteral("127.0.0.1"), port, true);
    EXPECT_TRUE(probe.pause().isActive());
    EXPECT_FALSE(probe.tryLimit().isActive());
    probe.stop();
    EXPECT_FALSE(probe.watching());
    EXPECT_FALSE(probe.pause().isActive());
    EXPECT_EQ(answered.count(), 0);
}

} // namespace
