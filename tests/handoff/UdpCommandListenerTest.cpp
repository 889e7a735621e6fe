/*
 * Checks that the UDP listener reads a flood of datagrams in order, across several batches, and
 * lets other queued events run between those batches. One loopback socket sends every datagram to
 * the listener's port. The test then waits until all of them have arrived.
 */
#include "handoff/UdpCommandListener.h"

#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using handoff::UdpCommandListener;

namespace {

// More datagrams than one batch wait in the socket: they are all read, and an event queued
// while the first batch runs gets its turn before the last batch.
TEST(UdpCommandListener, AFloodIsReadInBatchesWithOtherEventsInBetween)
{
    // Three full batches plus ten, so the flood needs four batches and the last one is partial.
    constexpr int Datagrams = 3 * UdpCommandListener::BatchSize + 10;
    QList<QByteArray> received;
    int readBeforeQueuedEvent = -1;
    int readBeforeTimer = -1;
    // On the first datagram, a queued call and a zero-delay timer are scheduled. Each one records
    // how many datagrams had been read by the time it ran.
    UdpCommandListener listener([&](const QByteArray &datagram, const QHostAddress &) {
        if (received.isEmpty()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { readBeforeQueuedEvent = int(received.size()); },
                Qt::QueuedConnection);
            QTimer::singleShot(0, [&] { readBeforeTimer = int(received.size()); });
        }
        received << datagram;
    });
    ASSERT_TRUE(listener.listen(0));

    QUdpSocket sender;
    QList<QByteArray> sent;
    for (int i = 0; i < Datagrams; ++i) {
        sent << QByteArray("CADASTRAR|FACE|A00123|ANA ") + QByteArray::number(i);
        ASSERT_EQ(sender.writeDatagram(sent.last(), QHostAddress::LocalHost, listener.port()), sent.last().size());
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == Datagrams; }, 5000)) << received.size();
    EXPECT_EQ(received, sent);
    // Both counts lying between one batch and the whole flood shows that each event ran after the
    // first batch and before the last one.
    EXPECT_GE(readBeforeQueuedEvent, UdpCommandListener::BatchSize);
    EXPECT_LT(readBeforeQueuedEvent, Datagrams);
    EXPECT_GE(readBeforeTimer, UdpCommandListener::BatchSize);
    EXPECT_LT(readBeforeTimer, Datagrams);
}

} // namespace
