#include "turnstiles/TcpLink.h"

#include "fakes/LoopbackPeer.h"
#include "turnstiles/TurnstileTesting.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using turnstiles::TcpLink;

namespace {

// A link open on a loopback peer, counting its failures.
struct OpenLink
{
    OpenLink()
    {
        QObject::connect(link.get(), &TcpLink::failed, [this](int number, const QString &) { failures << number; });
        QObject::connect(link.get(), &TcpLink::connected, [this] { connected = true; });
        link->open(QStringLiteral("127.0.0.1"), peer.port());
    }

    fakes::LoopbackPeer peer;
    std::unique_ptr<TcpLink> link = std::make_unique<TcpLink>();
    QList<int> failures;
    bool connected = false;
};

TEST(TcpLink, AConnectionFailsOnceWhenThePeerClosesIt)
{
    OpenLink open;
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.connected; }));
    EXPECT_TRUE(open.link->send("x"));
    open.peer.drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open.failures.isEmpty(); }));
    QTest::qWait(50);
    EXPECT_EQ(open.failures, QList<int>{QAbstractSocket::RemoteHostClosedError});
    EXPECT_FALSE(open.link->isOpen());
    EXPECT_FALSE(open.link->send("x"));
}

TEST(TcpLink, ClosingOrDestroyingItTellsNoFailure)
{
    OpenLink closed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.connected; }));
    closed.link->close();

    OpenLink destroyed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed.connected; }));
    destroyed.link.reset();

    QTest::qWait(50);
    EXPECT_TRUE(closed.failures.isEmpty());
    EXPECT_TRUE(destroyed.failures.isEmpty());
}

// The turnstile's own identification is answered on the connection it came on: once that one is
// gone, the command goes on no other.
TEST(TcpLink, AnAnswerKeepsToTheConnectionItsQuestionCameOn)
{
    OpenLink open;
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.connected; }));
    const quint64 asked = open.link->connection();
    EXPECT_TRUE(open.link->deliver("a").isEmpty());
    ASSERT_TRUE(open.peer.waitForReceived(1));
    open.peer.drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open.failures.isEmpty(); }));
    open.connected = false;
    open.link->open(QStringLiteral("127.0.0.1"), open.peer.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.connected; }));
    {
        const TcpLink::Asked answering(*open.link, asked);
        EXPECT_EQ(open.link->deliver("b"), QStringLiteral("a conexão em que ela pediu a liberação caiu"));
    }
    EXPECT_TRUE(open.link->deliver("c").isEmpty());
    ASSERT_TRUE(open.peer.waitForReceived(2));
    turnstiles_testing::settle();
    EXPECT_EQ(open.peer.received(), QByteArray("ac"));
}

} // namespace
