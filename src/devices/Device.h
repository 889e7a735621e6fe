#pragma once

#include "handoff/ReleaseTarget.h"

#include <QObject>
#include <QString>

namespace devices {

using handoff::ReleaseRequest;

// The one contract of every device family: a turnstile, terminal or controller the station
// starts, releases and stops. The family's device owns its connection and reports here; the
// release dispatch drives it through release() and deny().
class Device : public QObject, public handoff::ReleaseTarget
{
    Q_OBJECT
public:
    enum class State { Off, Connecting, Online, Offline, Failed };
    Q_ENUM(State)

    // name: the family as the station's status line names it ("Catraca Henry").
    explicit Device(const QString &name, QObject *parent = nullptr);

    // Connects, listens or starts its connection timer; never blocks the window.
    virtual void start() = 0;
    // Shutdown: closes the connection and stops reconnecting.
    virtual void stop() = 0;

    State state() const { return m_state; }
    // The last error reported.
    QString errorString() const { return m_errorString; }

signals:
    void stateChanged(devices::Device::State state);
    void errorOccurred(const QString &error);
    // The family's status text, for its label.
    void statusText(const QString &text);

protected:
    void setState(State state);
    void reportError(const QString &error);

private:
    State m_state = State::Off;
    QString m_errorString;
};

} // namespace devices
