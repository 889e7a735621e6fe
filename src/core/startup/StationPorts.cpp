/*
 * Maps each StationPorts port to one of four SerialLine objects held by reference, so those lines
 * must outlive this object. Opening a port closes its line, applies the port, the settings, the
 * handshake and the output lines, then opens it.
 */
#include "core/startup/StationPorts.h"

#include "core/SerialLine.h"

namespace core {

SerialLinePorts::SerialLinePorts(SerialLine &turnstile, SerialLine &keypad, SerialLine &cardReader, SerialLine &actuar)
    : m_turnstile(turnstile)
    , m_keypad(keypad)
    , m_cardReader(cardReader)
    , m_actuar(actuar)
{
}

SerialLine &SerialLinePorts::line(Port which) const
{
    switch (which) {
    case Port::Turnstile:
        return m_turnstile;
    case Port::Keypad:
        return m_keypad;
    case Port::CardReader:
        return m_cardReader;
    case Port::Actuar:
        // Actuar breaks out to the return below, which also catches any value outside the enum.
        break;
    }
    return m_actuar;
}

bool SerialLinePorts::open(Port which, const SerialPortSetup &setup, QString *error)
{
    SerialLine &port = line(which);
    // Closing first lets a reopen with new settings start from a closed line.
    port.close();
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // An empty port after a successful setPort also counts as invalid.
    if (!port.setPort(setup.port) || port.port().isEmpty())
        return fail(QStringLiteral("porta serial inválida {%1}").arg(setup.port));
    if (!port.setSettings(setup.settings))
        return fail(QStringLiteral("configuração de porta inválida {%1}").arg(setup.settings));
    port.setHandshake(setup.rtsHandshake ? SerialLine::Handshake::Rts : SerialLine::Handshake::None);
    // Lines that a device cannot drive (a pseudo-terminal has none) are no failure.
    if (setup.rts)
        port.setRts(*setup.rts);
    if (setup.dtr)
        port.setDtr(*setup.dtr);
    // The line's own failure text, the system's reason, goes back to the caller.
    if (!port.open())
        return fail(port.failure());
    return true;
}

void SerialLinePorts::close(Port which)
{
    line(which).close();
}

bool SerialLinePorts::write(Port which, const QByteArray &bytes)
{
    return line(which).write(bytes);
}

} // namespace core
