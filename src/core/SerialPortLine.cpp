#include "core/SerialPortLine.h"

#include "core/NetworkProbe.h"

#include <QFile>
#include <QMap>
#include <QStringList>

#include <fcntl.h>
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
    const bool set =
        m_port.setFlowControl(handshake == Handshake::Rts ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    applyOutputLines();
    return set;
}

bool SerialPortLine::open()
{
    m_openFailure.clear();
    if (m_port.isOpen()) {
        m_openFailure = QStringLiteral("a porta já está aberta");
        return false;
    }
    if (m_port.portName().isEmpty()) {
        m_openFailure = QStringLiteral("a porta não tem dispositivo");
        return false;
    }
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_openFailure = m_port.errorString();
        // Serial devices belong to the group dialout; a port that user may use was refused
        // because another program holds it. The rights are those the open used: the effective ones.
        if (m_port.error() == QSerialPort::PermissionError)
            m_openFailure += ::faccessat(AT_FDCWD, QFile::encodeName(serialDevicePath(m_portSetting)).constData(),
                                         R_OK | W_OK, AT_EACCESS)
                                     == 0
                                 ? QStringLiteral(" (a porta está em uso por outro programa)")
                                 : QStringLiteral(" (o usuário da estação precisa pertencer ao grupo dialout)");
        return false;
    }
    applyOutputLines();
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

void SerialPortLine::setRts(bool raised)
{
    m_rts = raised;
    applyOutputLines();
}

void SerialPortLine::setDtr(bool raised)
{
    m_dtr = raised;
    applyOutputLines();
}

bool SerialPortLine::dsr() const
{
    return inputLines().testFlag(QSerialPort::DataSetReadySignal);
}

bool SerialPortLine::cts() const
{
    return inputLines().testFlag(QSerialPort::ClearToSendSignal);
}

bool SerialPortLine::write(const QByteArray &bytes)
{
    if (!m_port.isOpen() || m_port.write(bytes) != bytes.size())
        return false;
    m_port.flush();
    return true;
}

void SerialPortLine::applyOutputLines()
{
    if (!m_port.isOpen())
        return;
    m_port.setDataTerminalReady(m_dtr);
    // Under hardware flow control the driver owns RTS.
    if (m_handshake == Handshake::None)
        m_port.setRequestToSend(m_rts);
    m_port.clearError();
}

QSerialPort::PinoutSignals SerialPortLine::inputLines() const
{
    return m_port.isOpen() ? m_port.pinoutSignals() & InputLineMask : QSerialPort::NoSignal;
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
