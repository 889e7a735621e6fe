#include "devices/Device.h"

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
    return Error;
}

void Device::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void Device::reportError(const QString &error)
{
    m_errorString = error;
    emit errorOccurred(error);
}

} // namespace devices
