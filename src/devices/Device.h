#pragma once

#include "handoff/ReleaseTarget.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace core {
class SettingKey;
}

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

    // What the periodic tick shows of the socket a device watches: its state in Winsock's
    // numbers. A mark that stays beside the next one shows with it ("2·7").
    struct SocketMark
    {
        enum WinsockState : int { Closed = 0, Listening = 2, Connecting = 6, Connected = 7, Closing = 8, Error = 9 };
        int state = Closed;
        bool besideNext = false;

        // A Qt socket's state in Winsock's numbers (a host look-up counts as connecting).
        static int winsockState(QAbstractSocket::SocketState state);
    };

    // The periodic tick's first step: the mark of the socket the device watches, none by
    // default. A listener found dropped listens again here.
    virtual std::optional<SocketMark> markSocket() { return std::nullopt; }
    // The periodic tick's last step, after the banner: terminals that are polled read here.
    virtual void poll() {}

    State state() const { return m_state; }
    // The last error reported.
    QString errorString() const { return m_errorString; }
    // An error of the device followed by its place, unless it names a setting's place of its own.
    QString placed(const QString &error) const;

signals:
    void stateChanged(devices::Device::State state);
    void errorOccurred(const QString &error);
    // The family's status text, for its label.
    void statusText(const QString &text);

protected:
    void setState(State state);
    void reportError(const QString &error);
    // Where the device is reached and the keys that set it, "{address} (chaves ...)", which
    // every error it reports names in the error log and on the status line (placed()).
    void setPlace(const QString &address, const QList<const core::SettingKey *> &keys);
    // The TCP port in text, read from key; when it holds none the device fails and reports
    // "<what> sem porta de comunicação válida: " and the key's complaint.
    std::optional<quint16> portOrFail(const core::SettingKey &key, const QString &text, const QString &what);

private:
    State m_state = State::Off;
    QString m_errorString;
    QString m_place;
};

} // namespace devices
