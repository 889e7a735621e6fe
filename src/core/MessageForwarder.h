#pragma once

#include <QString>

namespace core {

// A turnstile display that repeats every screen message (the SystemTech turnstile).
// send() may throw; the screen message logs the failure and goes on.
class MessageForwarder
{
public:
    virtual ~MessageForwarder() = default;
    virtual bool connected() const = 0;
    virtual void send(const QString &text) = 0;
};

} // namespace core
