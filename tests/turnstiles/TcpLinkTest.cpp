#include "turnstiles/TcpLink.h"

#include "fakes/LoopbackPeer.h"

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

} // namespace
