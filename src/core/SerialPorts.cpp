/*
 * Opens and writes the station's four QSerialPort objects, one for each Port value.
 * applyLineSettings parses "speed,parity,data,stop" into a port. open closes the port, resolves
 * the device path, applies the settings and flow control, opens the port, then sets the wished DTR
 * and RTS. write sends bytes and waits for them to go out.
 */
#include "core/SerialPorts.h"

#include "core/NetworkProbe.h"

#include <QMap>
#include <QStringList>

namespace core {

namespace {

constexpr int WriteWaitMs = 1000;

} // namespace

bool applyLineSettings(QSerialPort &port, const QString &settings)
{
    static const QMap<QString, QSerialPort::Parity> parities = {
        {QStringLiteral("N"), QSerialPort::NoParity},   {QStringLiteral("E"), QSerialPort::EvenParity},
        {QStringLiteral("O"), QSerialPort::OddParity},  {QStringLiteral("M"), QSerialPort::MarkParity},
        {QStringLiteral("S"), QSerialPort::SpaceParity},
    };
    static const QMap<QString, QSerialPort::DataBits> dataBits = {
        {QStringLiteral("5"), QSerialPort::Data5}, {QStringLiteral("6"), QSerialPort::Data6},
        {QStringLiteral("7"), QSerialPort::Data7}, {QStringLiteral("8"), QSerialPort::Data8},
    };
    static const QMap<QString, QSerialPort::StopBits> stopBits = {
        {QStringLiteral("1"), QSerialPort::OneStop},
        {QStringLiteral("1.5"), QSerialPort::OneAndHalfStop},
        {QStringLiteral("2"), QSerialPort::TwoStop},
    };
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool speedOk = false;
    const int speed = parts[0].trimmed().toInt(&speedOk);
    const QString parity = parts[1].trimmed().toUpper();
    const QString data = parts[2].trimmed();
    const QString stop = parts[3].trimmed();
    // "9600,e,8,1" passes because parity is upper-cased; "0,N,8,1" or "9600,N,9,1" fail here,
    // before any setter runs.
    if (!speedOk || speed <= 0 || !parities.contains(parity) || !dataBits.contains(data) || !stopBits.contains(stop))
        return false;
    // The chain stops at the first setter the port refuses, and the earlier settings stay applied.
    return port.setBaudRate(speed) && port.setParity(parities[parity]) && port.setDataBits(dataBits[data])
           && port.setStopBits(stopBits[stop]);
}

QSerialPort &SerialPorts::port(Port which)
{
    switch (which) {
    case Port::Turnstile: return m_turnstile;
    case Port::Keypad: return m_keypad;
    case Port::CardReader: return m_cardReader;
    case Port::Actuar: return m_actuar;
    }
    return m_turnstile;
}

bool SerialPorts::open(Port which, const SerialPortSetup &setup, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    QSerialPort &serial = port(which);
    // Closing first lets open() be called again to change device or settings; every failure after
    // it leaves the port closed.
    serial.close();
    const QString device = serialDevicePath(setup.port);
    if (device.isEmpty())
        return fail(QStringLiteral("porta serial inválida {%1}").arg(setup.port));
    serial.setPortName(device);
    if (!applyLineSettings(serial, setup.settings))
        return fail(QStringLiteral("configuração de porta inválida {%1}").arg(setup.settings));
    serial.setFlowControl(setup.rtsHandshake ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    if (!serial.open(QIODevice::ReadWrite))
        return fail(serial.errorString());
    // Lines that a device cannot drive (a pseudo-terminal has none) are no failure.
    if (setup.dtr)
        serial.setDataTerminalReady(*setup.dtr);
    // Under hardware flow control the driver owns RTS, so the RTS wish applies only without the
    // handshake.
    if (setup.rts && !setup.rtsHandshake)
        serial.setRequestToSend(*setup.rts);
    // The error state a refused line change left is cleared, so later checks start from NoError.
    serial.clearError();
    return true;
}

bool SerialPorts::write(Port which, const QByteArray &bytes)
{
    QSerialPort &serial = port(which);
    // A short write into QSerialPort's buffer counts as failure. Then the buffered bytes have
    // WriteWaitMs to reach the system.
    if (!serial.isOpen() || serial.write(bytes) != bytes.size())
        return false;
    return serial.waitForBytesWritten(WriteWaitMs);
}

} // namespace core
