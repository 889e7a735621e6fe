#pragma once

#include <functional>

namespace core {

// What the periodic tick asks of the station's devices, each step in their fixed order.
class TickedDevices
{
public:
    virtual ~TickedDevices() = default;
    // The marks of the sockets they watch; a listener found dropped listens again.
    virtual void markSockets() = 0;
    // The devices that are polled read.
    virtual void poll() = 0;
};

// Timer3's tick, in its fixed order: the devices' socket marks, one step of the LED banner, the
// devices' polls. Each step runs on its own: a failure is logged and the next step runs.
class DeviceTick
{
public:
    void setDevices(TickedDevices *devices) { m_devices = devices; }
    void setBannerStep(std::function<void()> step) { m_banner = std::move(step); }

    void Timer3_Timer();

private:
    TickedDevices *m_devices = nullptr;
    std::function<void()> m_banner;
};

} // namespace core
