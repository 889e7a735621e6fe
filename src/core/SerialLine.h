#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <functional>

namespace core {

// One serial port of the station (turnstile line, keypad, card reader, Actuar sensors), with
// the semantics the station was built around: the port, its line settings and the RTS/DTR
// wishes can be set while it is closed and take effect when it opens; the port cannot be
// changed while it is open. Failures are reported by the result, with failure() saying why,
// and never thrown.
class SerialLine
{
public:
    enum class Handshake { None, Rts }; // Rts: hardware RTS/CTS flow control
    using CommHandler = std::function<void()>;
    // How long a write without a deadline of its own may take.
    static constexpr int WriteBoundMs = 1000;

    virtual ~SerialLine() = default;

    // A port number N ("3") or a device path. Refused while the port is open.
    virtual bool setPort(const QString &portSetting) = 0;
    virtual QString port() const = 0;
    // Line settings such as "9600,N,8,1"; false for a text that is not such settings.
    virtual bool setSettings(const QString &settings) = 0;
    // False when an open port refused it.
    virtual bool setHandshake(Handshake handshake) = 0;

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Why the last open(), line change or write failed, in the system's words and with what
    // to do where that is known.
    virtual QString failure() const = 0;

    // On an open port the line changes at once. False when the device refused the change for
    // any reason but having no such line (a pseudo-terminal has none): a device that has gone
    // refuses it so. On a closed port the wish is kept for the open.
    virtual bool setRts(bool raised) = 0;
    virtual bool setDtr(bool raised) = 0;
    virtual bool rts() const = 0;
    virtual bool dtr() const = 0;
    // The input lines, read on an open port; false when closed or not readable.
    virtual bool dsr() const = 0;
    virtual bool cts() const = 0;

    // Writes the bytes whole before the deadline, the window's events running while the device
    // takes them: they count once the system holds none of them for the device any more. False
    // when the port is closed, the device refused them or some were still unwritten or held at
    // the deadline: a partial write is a failure, and what the device did not take is dropped,
    // never sent later.
    virtual bool write(const QByteArray &bytes, QDeadlineTimer deadline) = 0;
    bool write(const QByteArray &bytes) { return write(bytes, QDeadlineTimer(WriteBoundMs)); }
    // Everything waiting on the open port. A port reads only what arrived once it was open.
    virtual QByteArray readAll() = 0;

    // Called for every event of the open port: data arrived or an input line changed.
    void setCommHandler(CommHandler handler) { m_commHandler = std::move(handler); }
    // Called when the open port finds its device gone (it hung up, as a device pulled out does);
    // failure() says why. The port stays open until its owner closes it.
    void setLossHandler(CommHandler handler) { m_lossHandler = std::move(handler); }

protected:
    void raiseComm() const
    {
        if (m_commHandler)
            m_commHandler();
    }
    void raiseLoss() const
    {
        if (m_lossHandler)
            m_lossHandler();
    }

private:
    CommHandler m_commHandler;
    CommHandler m_lossHandler;
};

} // namespace core
