#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <optional>

namespace core {

// How one serial port is to be opened: the port setting (a number N for /dev/ttyS<N-1>, or a
// device path), line settings such as "9600,N,8,1" and the output lines wanted once it is
// open (unset: left as the driver leaves them).
struct SerialPortSetup
{
    QString port;
    QString settings = QStringLiteral("9600,N,8,1");
    std::optional<bool> rts;
    std::optional<bool> dtr;
    bool rtsHandshake = false;  // hardware RTS/CTS flow control; the driver then owns RTS
};

// Applies line settings such as "9600,N,8,1" (speed, parity N/E/O/M/S, data bits 5-8,
// stop bits 1, 1.5 or 2); false for a text that is not such settings.
bool applyLineSettings(QSerialPort &port, const QString &settings);

// The station's serial ports as the start-up opens them; they stay open for the whole run.
class StationPorts
{
public:
    enum class Port {
        Turnstile,   // MSComm1, the serial turnstile line
        Keypad,      // MSCommTeclado, the PIN keypad
        CardReader,  // MSCommCartao, the Wiegand card reader
        Actuar,      // MSCommActuar, the Actuar sensors
    };

    virtual ~StationPorts() = default;
    // Opens the port as set up; false with the reason in error. An open port is closed first.
    virtual bool open(Port which, const SerialPortSetup &setup, QString *error = nullptr) = 0;
    // Writes the bytes and waits a bounded time for them to leave; false when they did not.
    virtual bool write(Port which, const QByteArray &bytes) = 0;
};

// The four ports on QSerialPort.
class SerialPorts : public StationPorts
{
public:
    bool open(Port which, const SerialPortSetup &setup, QString *error = nullptr) override;
    bool write(Port which, const QByteArray &bytes) override;
    QSerialPort &port(Port which);

private:
    QSerialPort m_turnstile;
    QSerialPort m_keypad;
    QSerialPort m_cardReader;
    QSerialPort m_actuar;
};

} // namespace core
