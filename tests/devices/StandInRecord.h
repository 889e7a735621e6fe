/*
 * Collects, in order, each text the device's recorded signal carries while this object lives. The
 * destructor cuts the connection, because the lambda captures this and would otherwise append to a
 * destroyed list. That is also why copying is deleted.
 */
#pragma once

#include "devices/StandIn.h"

#include <QStringList>

namespace devices_testing {

// What a stand-in recorded while this lives, in order.
class StandInRecord
{
public:
    explicit StandInRecord(devices::StandIn &device)
        : m_connection(
            QObject::connect(&device, &devices::StandIn::recorded, [this](const QString &what) { lines.append(what); }))
    {
    }
    ~StandInRecord() { QObject::disconnect(m_connection); }
    StandInRecord(const StandInRecord &) = delete;
    StandInRecord &operator=(const StandInRecord &) = delete;

    QStringList lines;

private:
    QMetaObject::Connection m_connection;
};

} // namespace devices_testing
