/*
 * Runs TcpLink against a loopback peer and checks four behaviours. A failure is reported once, and
 * only when the peer ends the connection; closing or destroying the link reports none. A deliver
 * made under an Asked guard is refused with a message once the connection it names is gone. A link
 * refused several times connects once the peer listens again. The OpenLink fixture copies the
 * failed and connected signals into plain fields, so each test polls those fields with
 * QTest::qWaitFor while the event loop runs.
 */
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
    // The handlers are connected before open, so no signal from this attempt can come before a
    // handler is there to record it.
    OpenLink()
    {
        // Only the error number is kept; the message text is ignored.
        QObject::connect(link.get(), &TcpLink::failed, [this](int number, const QString &) { failures << number; });
        QObject::connect(link.get(), &TcpLink::connected, [this] { connected = true; });
        link->open(QStringLiteral("127.0.0.1"), peer.port());
    }

    // The peer is declared before the link, so the link is destroyed first, while its peer still
    // exists.
    fakes::LoopbackPeer peer;
    // Held by pointer so a test can destroy the link while it is connected, through reset.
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
    // The extra wait gives a second failure time to arrive, so the comparison below proves there
    // was exactly one.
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
    // Destroying a connected link must not emit failed either; the wait below lets any late signal
    // arrive before the checks.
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
    // The identifier of this first connection, taken before it drops, plays the connection the
    // question came on.
    const quint64 asked = open.link->connection();
    // An empty result means the data went out; a non-empty one carries the reason it did not.
    EXPECT_TRUE(open.link->deliver("a").isEmpty());
    ASSERT_TRUE(open.peer.waitForReceived(1));
    open.peer.drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open.failures.isEmpty(); }));
    // Cleared so the wait below sees the new connection's signal, not the old one.
    open.connected = false;
    open.link->open(QStringLiteral("127.0.0.1"), open.peer.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.connected; }));
    {
        // While this guard lives, delivers belong to the old connection, which the reconnect has
        // replaced.
        const TcpLink::Asked answering(*open.link, asked);
        EXPECT_EQ(open.link->deliver("b"), QStringLiteral("a conexão em que ela pediu a liberação caiu"));
    }
    // Once the guard is gone, deliver uses the current connection again.
    EXPECT_TRUE(open.link->deliver("c").isEmpty());
    ASSERT_TRUE(open.peer.waitForReceived(2));
    turnstiles_testing::settle();
    // The peer holds only "a" and "c": "b" went on no connection, and settle gave a stray "b" time
    // to arrive.
    EXPECT_EQ(open.peer.received(), QByteArray("ac"));
}

// Each attempt starts on a socket of its own: a turnstile away for many attempts is reached
// again once it is back, also from a chosen local port.
TEST(TcpLink, AFailedAttemptIsFollowedByAWorkingOne)
{
    for (const bool ownLocalPort : {false, true}) {
        SCOPED_TRACE(ownLocalPort ? "from a chosen local port" : "from any local port");
        fakes::LoopbackPeer peer;
        // Zero leaves the local port to the system.
        const quint16 localPort = ownLocalPort ? fakes::LoopbackPeer::freePort() : 0;
        TcpLink link;
        QList<int> failures;
        QObject::connect(&link, &TcpLink::failed, [&](int number, const QString &) { failures << number; });
        peer.refuseConnections();
        for (int attempt = 1; attempt <= 4; ++attempt) {
            link.open(QStringLiteral("127.0.0.1"), peer.port(), localPort);
            // Each refused attempt adds one failure, so waiting for the count to equal the attempt
            // ties every failure to its own attempt.
            ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == attempt; }));
            EXPECT_EQ(failures.last(), QAbstractSocket::ConnectionRefusedError);
        }
        ASSERT_TRUE(peer.listenAgain());
        link.open(QStringLiteral("127.0.0.1"), peer.port(), localPort);
        ASSERT_TRUE(peer.waitForConnections(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.isOpen(); }));
        if (ownLocalPort) {
            // The peer saw a single client, bound to the chosen port.
            EXPECT_EQ(peer.clientPorts(), QList<quint16>{localPort});
        }
        EXPECT_TRUE(link.deliver("x").isEmpty());
        ASSERT_TRUE(peer.waitForReceived(1));
        // The working attempt added no failure to the four refusals.
        EXPECT_EQ(failures.size(), 4);
    }
}

} // namespace
