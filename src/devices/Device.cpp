/*
 * Holds the state, the last error and the place text that every device family shares, and emits a
 * signal whenever the state changes or an error is reported. It also maps Qt socket states to the
 * numbers the periodic tick shows, and reads a device's TCP port from its setting, failing the
 * device when there is none.
 */
#include "devices/Device.h"

#include "core/settings/SettingKeys.h"

namespace devices {

Device::Device(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

int Device::SocketMark::winsockState(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return Closed;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return Connecting;
    case QAbstractSocket::ConnectedState:
        return Connected;
    case QAbstractSocket::BoundState:
        return 1; // open, not connected
    case QAbstractSocket::ListeningState:
        return Listening;
    case QAbstractSocket::ClosingState:
        return Closing;
    }
    // Reached only for a value outside the listed states.
    return Error;
}

void Device::setState(State state)
{
    // A repeated state emits nothing, so listeners see each change once.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void Device::reportError(const QString &error)
{
    // Stored before the signal, so handlers that read errorString() get this error.
    m_errorString = error;
    emit errorOccurred(error);
}

QString Device::placed(const QString &error) const
{
    // With no place set, or when the error already ends with a setting's place, the error is
    // returned unchanged.
    return m_place.isEmpty() || core::SettingKey::placeAtEndOf(error) ? error : error + m_place;
}

void Device::setPlace(const QString &address, const QList<const core::SettingKey *> &keys)
{
    m_place = QStringLiteral(" {%1} (%2)").arg(address, core::SettingKey::placeOf(keys));
}

std::optional<quint16> Device::portOrFail(const core::SettingKey &key, const QString &text, const QString &what)
{
    QString complaint;
    const std::optional<quint16> port = key.portIn(text, &complaint);
    if (!port) {
        // The device fails before the error is reported, so handlers of errorOccurred already read
        // State::Failed.
        setState(State::Failed);
        reportError(QStringLiteral("%1 sem porta de comunicação válida: %2").arg(what, complaint));
    }
    return port;
}

} // namespace devices
