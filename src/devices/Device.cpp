#include "devices/Device.h"

namespace devices {

Device::Device(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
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
