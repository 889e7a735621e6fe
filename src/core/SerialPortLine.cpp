#include "core/SerialPortLine.h"

#include "core/FileAccess.h"
#include "core/NetworkProbe.h"

#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace core {

namespace {

constexpr QSerialPort::PinoutSignals InputLineMask = QSerialPort::DataSetReadySignal | QSerialPort::ClearToSendSignal
                                                     | QSerialPort::DataCarrierDetectSignal
                                                     | QSerialPort::RingIndicatorSignal;

} // namespace

SerialPortLine::SerialPortLine()
{
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_linePoll.setInterval(LinePollMs);
    QObject::connect(&m_port, &QSerialPort::readyRead, &m_port, [this] { raiseComm(); });
    QObject::connect(&m_linePoll, &QTimer::timeout, &m_linePoll, [this] { pollInputLines(); });
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError error) { portFailed(error); });
}

bool SerialPortLine::setPort(const QString &portSetting)
{
    if (m_port.isOpen())
        return false;
    m_portSetting = portSetting.trimmed();
    m_port.setPortName(core::serialDevicePath(m_portSetting));
    return true;
}

bool SerialPortLine::setSettings(const QString &settings)
{
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool baudOk = false;
    const int baud = parts[0].trimmed().toInt(&baudOk);
    const QString parityText = parts[1].trimmed().toUpper();
    const QString dataText = parts[2].trimmed();
    const QString stopText = parts[3].trimmed();

    static const QMap<QString, QSerialPort::Parity> parities = {
        {QStringLiteral("N"), QSerialPort::NoParity},    {QStringLiteral("E"), QSerialPort::EvenParity},
        {QStringLiteral("O"), QSerialPort::OddParity},   {QStringLiteral("M"), QSerialPort::MarkParity},
        {QStringLiteral("S"), QSerialPort::SpaceParity},
    };
    static const QMap<QString, QSerialPort::DataBits> dataBits = {
        {QStringLiteral("5"), QSerialPort::Data5},
        {QStringLiteral("6"), QSerialPort::Data6},
        {QStringLiteral("7"), QSerialPort::Data7},
        {QStringLiteral("8"), QSerialPort::Data8},
    };
    static const QMap<QString, QSerialPort::StopBits> stopBits = {
        {QStringLiteral("1"), QSerialPort::OneStop},
        {QStringLiteral("1.5"), QSerialPort::OneAndHalfStop},
        {QStringLiteral("2"), QSerialPort::TwoStop},
    };
    if (!baudOk || baud <= 0 || !parities.contains(parityText) || !dataBits.contains(dataText)
        || !stopBits.contains(stopText))
        return false;

    return m_port.setBaudRate(baud) && m_port.setParity(parities[parityText]) && m_port.setDataBits(dataBits[dataText])
           && m_port.setStopBits(stopBits[stopText]);
}

bool SerialPortLine::setHandshake(Handshake handshake)
{
    m_handshake = handshake;
    if (!m_port.setFlowControl(handshake == Handshake::Rts ? QSerialPort::HardwareControl
                                                           : QSerialPort::NoFlowControl))
        return failed(m_port.errorString());
    return applyOutputLines();
}

bool SerialPortLine::open()
{
    m_failure.clear();
    if (m_port.isOpen())
        return failed(QStringLiteral("a porta já está aberta"));
    if (m_port.portName().isEmpty())
        return failed(QStringLiteral("a porta não tem dispositivo"));
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_failure = m_port.errorString();
        // Serial devices belong to the group dialout; a port that user may use was refused
        // because another program holds it. The rights are those the open used: the effective ones.
        if (m_port.error() == QSerialPort::PermissionError)
            m_failure += ::faccessat(AT_FDCWD, QFile::encodeName(serialDevicePath(m_portSetting)).constData(),
                                     R_OK | W_OK, AT_EACCESS)
                                 == 0
                             ? QStringLiteral(" (a porta está em uso por outro programa)")
                             : QStringLiteral(" (o usuário da estação precisa pertencer ao grupo dialout)");
        return false;
    }
    if (!applyOutputLines()) {
        m_port.close();
        return false;
    }
    // What arrived before the port was open (keys typed while the device was away) is no input.
    m_port.clear(QSerialPort::Input);
    // Devices without modem lines (pseudo-terminals) refuse the read; those are not polled.
    m_lastInputLines = inputLines();
    if (m_port.error() == QSerialPort::NoError)
        m_linePoll.start();
    else
        m_port.clearError();
    return true;
}

void SerialPortLine::close()
{
    m_linePoll.stop();
    m_port.close();
}

bool SerialPortLine::setRts(bool raised)
{
    m_rts = raised;
    return applyOutputLines();
}

bool SerialPortLine::setDtr(bool raised)
{
    m_dtr = raised;
    return applyOutputLines();
}

bool SerialPortLine::dsr() const
{
    return inputLines().testFlag(QSerialPort::DataSetReadySignal);
}

bool SerialPortLine::cts() const
{
    return inputLines().testFlag(QSerialPort::ClearToSendSignal);
}

bool SerialPortLine::write(const QByteArray &bytes, QDeadlineTimer deadline)
{
    if (!m_port.isOpen())
        return failed(QStringLiteral("a porta está fechada"));
    // Straight to the device, which takes what fits and says when it takes more: no byte waits
    // in a buffer of ours to go out later.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t taken =
            ::write(m_port.handle(), bytes.constData() + written, std::size_t(bytes.size() - written));
        if (taken >= 0) {
            written += taken;
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return writeFailed(systemReason(error));
        if (!waitOnDevice(deadline, true))
            return writeFailed(m_port.isOpen() ? QStringLiteral("só %1 de %2 bytes escritos no tempo limite")
                                                     .arg(QString::number(written), QString::number(bytes.size()))
                                               : QStringLiteral("a porta foi fechada durante a escrita"));
    }
    return drained(written, deadline);
}

// Taken by the system is not taken by the device: a device that holds the line back (RTS/CTS
// flow control) would get the bytes whenever it resumes. They count once the system holds none
// of them any more.
bool SerialPortLine::drained(qsizetype written, QDeadlineTimer deadline)
{
    for (;;) {
        const int queued = outputQueued();
        if (queued < 0)
            return writeFailed(systemReason(errno));
        if (queued == 0)
            return true;
        if (!waitOnDevice(deadline, false))
            return writeFailed(m_port.isOpen() ? QStringLiteral("%1 de %2 bytes ainda na fila da porta no tempo limite")
                                                     .arg(QString::number(queued), QString::number(written))
                                               : QStringLiteral("a porta foi fechada durante a escrita"));
    }
}

int SerialPortLine::outputQueued() const
{
    int queued = 0;
    return ::ioctl(m_port.handle(), TIOCOUTQ, &queued) == 0 ? queued : -1;
}

bool SerialPortLine::waitOnDevice(QDeadlineTimer deadline, bool untilWritable)
{
    if (deadline.hasExpired())
        return false;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    QTimer poll;
    QSocketNotifier writable(m_port.handle(), QSocketNotifier::Write);
    writable.setEnabled(untilWritable);
    if (untilWritable) {
        QObject::connect(&writable, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(0); });
    } else {
        poll.setSingleShot(true);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
        poll.start(DrainPollMs);
    }
    // The handle is about to go: it is watched no longer.
    QObject::connect(&m_port, &QSerialPort::aboutToClose, &loop, [&loop, &writable] {
        writable.setEnabled(false);
        loop.exit(1);
    });
    bound.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    return loop.exec() == 0;
}

bool SerialPortLine::writeFailed(const QString &reason)
{
    // What the device still holds of the bytes is dropped too.
    if (m_port.isOpen())
        ::tcflush(m_port.handle(), TCOFLUSH);
    return failed(reason);
}

bool SerialPortLine::applyOutputLines()
{
    if (!m_port.isOpen())
        return true;
    // Under hardware flow control the driver owns RTS.
    return setModemLine(TIOCM_DTR, m_dtr) && (m_handshake != Handshake::None || setModemLine(TIOCM_RTS, m_rts));
}

bool SerialPortLine::setModemLine(int line, bool raised)
{
    if (::ioctl(m_port.handle(), raised ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return true;
    const int error = errno;
    // A device without modem lines (a pseudo-terminal) answers that the call is not its kind.
    if (error == ENOTTY || error == EINVAL)
        return true;
    return failed(systemReason(error));
}

bool SerialPortLine::failed(const QString &reason)
{
    m_failure = reason;
    return false;
}

QSerialPort::PinoutSignals SerialPortLine::inputLines() const
{
    return m_port.isOpen() ? m_port.pinoutSignals() & InputLineMask : QSerialPort::NoSignal;
}

void SerialPortLine::portFailed(QSerialPort::SerialPortError error)
{
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_port.isOpen())
        return;
    // A read or a line poll that fails says little of itself: the device is gone when it hung up.
    pollfd device{m_port.handle(), POLLIN, 0};
    if (::poll(&device, 1, 0) != 1 || (device.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
        return;
    m_failure = QStringLiteral("o dispositivo desligou a linha");
    // Told once the port's own signal is over: the owner may close the port.
    QMetaObject::invokeMethod(
        &m_port,
        [this] {
            if (m_port.isOpen())
                raiseLoss();
        },
        Qt::QueuedConnection);
}

void SerialPortLine::pollInputLines()
{
    const QSerialPort::PinoutSignals lines = inputLines();
    if (lines == m_lastInputLines)
        return;
    m_lastInputLines = lines;
    raiseComm();
}

} // namespace core
