#pragma once

#include "fakes/LoopbackPeer.h"

#include <QList>
#include <QTest>

namespace fakes {

// A Tecnibra controller: takes the station's connection, sends what a test gives it in any
// number of writes, and keeps every line the station sends, cut at its CR and kept without it.
class TecnibraPeer : public LoopbackPeer
{
public:
    QList<QByteArray> lines() const
    {
        QList<QByteArray> cut = received().split('\r');
        cut.removeLast(); // the start of a line still to come, or nothing
        return cut;
    }
    bool waitForLines(qsizetype count)
    {
        return QTest::qWaitFor([&] { return lines().size() >= count; }, WaitMs);
    }
};

} // namespace fakes
