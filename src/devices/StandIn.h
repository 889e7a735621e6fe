#pragma once

#include "devices/Device.h"

#include <QByteArray>

namespace devices {

// A family this station drives no device of. Started, it says so on its status label and
// stays off; released or denied, it only records what it would send to its device.
class StandIn : public Device
{
    Q_OBJECT
public:
    using Device::Device;

    void start() override;
    void stop() override {}

signals:
    // What the family would have sent: "send " and the bytes in hex, or the call it would make.
    void recorded(const QString &what);

protected:
    void record(const QString &what);
    void recordSent(const QByteArray &bytes);
};

} // namespace devices
