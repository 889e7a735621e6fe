#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace core {

class SerialLine;

// How one serial port is to be opened: the port setting (a number N for /dev/ttyS<N-1>, or a
// device path), line settings such as "9600,N,8,1" and the output lines wanted once it is
// open (unset: left as they are).
struct SerialPortSetup
{
    QString port;
    QString settings = QStringLiteral("9600,N,8,1");
    std::optional<bool> rts;
    std::optional<bool> dtr;
    bool rtsHandshake = false; // hardware RTS/CTS flow control; the driver then owns RTS
};

// What a SMAK keypad is sent once its port opened: the character 15, CR and LF.
inline const QByteArray SmakKeypadStart = QByteArrayLiteral("\x0F\r\n");

// The station's serial ports as the start-up opens them; they stay open for the whole run, but
// for the plain pulse's turnstile port, which the start-up only checks.
class StationPorts
{
public:
    enum class Port {
        Turnstile,  // MSComm1, the serial turnstile line
        Keypad,     // MSCommTeclado, the PIN keypad
        CardReader, // MSCommCartao, the Wiegand card reader
        Actuar,     // MSCommActuar, the Actuar sensors
    };

    virtual ~StationPorts() = default;
    // Opens the port as set up; false with the reason in error (the system's, for a port that
    // does not open). An open port is closed first.
    virtual bool open(Port which, const SerialPortSetup &setup, QString *error = nullptr) = 0;
    virtual void close(Port which) = 0;
    virtual bool write(Port which, const QByteArray &bytes) = 0;
};

// The four ports of the main window, each a SerialLine that the readers and the release use.
class SerialLinePorts : public StationPorts
{
public:
    SerialLinePorts(SerialLine &turnstile, SerialLine &keypad, SerialLine &cardReader, SerialLine &actuar);

    bool open(Port which, const SerialPortSetup &setup, QString *error = nullptr) override;
    void close(Port which) override;
    bool write(Port which, const QByteArray &bytes) override;
    SerialLine &line(Port which) const;

private:
    SerialLine &m_turnstile;
    SerialLine &m_keypad;
    SerialLine &m_cardReader;
    SerialLine &m_actuar;
};

} // namespace core
