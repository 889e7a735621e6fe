#pragma once

#include "core/SerialLine.h"

#include <QSerialPort>
#include <QTimer>

namespace core {

// A SerialLine on a real serial device. Input-line changes are noticed by polling the
// modem lines while the port is open, where the device reports them; a device that hung up is
// noticed by the read or the poll that fails on it. The output lines are set by the system's
// own modem-line calls, whose answer tells a device without such lines (not our failure) from a
// device that has gone (EIO).
class SerialPortLine : public SerialLine
{
public:
    static constexpr int LinePollMs = 50;
    // How often a write looks whether the device took the bytes the system held for it.
    static constexpr int DrainPollMs = 2;

    SerialPortLine();

    bool setPort(const QString &portSetting) override;
    QString port() const override { return m_portSetting; }
    bool setSettings(const QString &settings) override;
    bool setHandshake(Handshake handshake) override;

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    QString failure() const override { return m_failure; }

    bool setRts(bool raised) override;
    bool setDtr(bool raised) override;
    bool rts() const override { return m_rts; }
    bool dtr() const override { return m_dtr; }
    bool dsr() const override;
    bool cts() const override;

    using SerialLine::write;
    bool write(const QByteArray &bytes, QDeadlineTimer deadline) override;
    QByteArray readAll() override { return m_port.isOpen() ? m_port.readAll() : QByteArray(); }

    // The device itself, for checks of its line settings.
    const QSerialPort &device() const { return m_port; }

protected:
    // How many written bytes the system still holds for the device (TIOCOUTQ); -1 with errno set
    // when it cannot tell. A pseudo-terminal hands its bytes on at once; tests stand in for a
    // device that holds them.
    virtual int outputQueued() const;

private:
    bool applyOutputLines();
    bool setModemLine(int line, bool raised);
    bool failed(const QString &reason);
    // Runs the window's events until the device takes more bytes (untilWritable) or for one
    // drain poll; false when the deadline passed or the port closed first.
    bool waitOnDevice(QDeadlineTimer deadline, bool untilWritable);
    // Waits until the device took every byte the system held for it.
    bool drained(qsizetype written, QDeadlineTimer deadline);
    bool writeFailed(const QString &reason);
    void pollInputLines();
    // A failure the port reported: the device's loss when it hung up.
    void portFailed(QSerialPort::SerialPortError error);
    QSerialPort::PinoutSignals inputLines() const;

    mutable QSerialPort m_port;
    QTimer m_linePoll;
    QString m_portSetting;
    QString m_failure;
    Handshake m_handshake = Handshake::None;
    bool m_rts = false;
    bool m_dtr = false;
    QSerialPort::PinoutSignals m_lastInputLines;
};

} // namespace core
