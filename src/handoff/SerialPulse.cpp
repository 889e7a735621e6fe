#include "handoff/SerialPulse.h"

#include "core/ErrorLog.h"
#include "core/NetworkProbe.h"
#include "core/SerialLine.h"
#include "core/SettingKeys.h"
#include "core/StartupSupport.h"
#include "core/Windows1252.h"
#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseTimers.h"

#include <QCoreApplication>
#include <QThread>

namespace handoff {

namespace {

const QString LineSettings = QStringLiteral("9600,N,8,1");
const QString DigicomLineSettings = QStringLiteral("115200,N,8,1");
const QString KeypadPulseError = QStringLiteral("ERRO: Defina o tempo para acionamento Y");

// The character count as written, when it is a whole number.
std::optional<qint64> dellCountSetting()
{
    bool ok = false;
    const qint64 count = core::key::DellCharacterCount.value().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

} // namespace

SerialTurnstileSettings SerialTurnstileSettings::read()
{
    SerialTurnstileSettings settings;
    settings.actuarSerial = core::key::ActuarSerial.on();
    // A device path keeps its case; a "y" is the keypad port as well.
    const QString port =
        (settings.actuarSerial ? core::key::ActuarSerialPort : core::key::TurnstilePort).value().trimmed();
    settings.portaCatraca = port.isEmpty()                                               ? QStringLiteral("0")
                            : port.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Y")
                                                                                         : port;
    settings.tecnibraSerial =
        !settings.actuarSerial && !settings.keypadDrivesTurnstile() && core::key::TecnibraSerial.on();
    settings.logicaInvertida = !settings.tecnibraSerial && core::key::InvertedLogic.on();
    settings.catracaDigicom = core::key::DigicomTurnstile.on();
    return settings;
}

std::optional<int> dellCharacterCount()
{
    const std::optional<qint64> count = dellCountSetting();
    if (!count || *count < 0 || *count > MaxDellCharacters)
        return std::nullopt;
    return int(*count);
}

QString serialPulseSettingError(const SerialTurnstileSettings &settings)
{
    if (settings.actuarSerial)
        return {};
    if (settings.keypadDrivesTurnstile())
        return core::key::DellBidirectional.on() || dellCharacterCount() ? QString() : KeypadPulseError;
    // The turnstile's own line skips a count that is no number, but must not get a flood.
    const bool ordinaryLine = !settings.tecnibraSerial && !settings.logicaInvertida;
    const std::optional<qint64> count = dellCountSetting();
    return ordinaryLine && count && *count > MaxDellCharacters ? KeypadPulseError : QString();
}

SerialPulse::SerialPulse(SerialTurnstileSettings settings, SerialPorts ports, ReleaseTimers &timers,
                         ReleaseContext &context)
    : m_settings(std::move(settings))
    , m_ports(ports)
    , m_timers(timers)
    , m_context(context)
    , m_pause([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); })
{
}

bool SerialPulse::run()
{
    m_failure.reset();
    if (m_settings.actuarSerial)
        releaseActuar();
    else if (m_settings.keypadDrivesTurnstile() && core::key::DellBidirectional.on())
        releaseThroughKeypadLines();
    else if (m_settings.keypadDrivesTurnstile())
        releaseThroughKeypadCharacters();
    else if (m_settings.tecnibraSerial)
        return Libera_e_encerra();
    else if (m_settings.logicaInvertida)
        releaseInverted();
    else
        return releaseOrdinary();
    return true;
}

bool SerialPulse::Libera_e_encerra()
{
    core::SerialLine *line = m_ports.turnstile;
    if (!line)
        return true;
    line->setRts(false);
    line->setHandshake(core::SerialLine::Handshake::None);
    line->close();
    QCoreApplication::processEvents();
    line->setPort(m_settings.portaCatraca);
    line->setSettings(LineSettings);
    line->setRts(true);
    line->setHandshake(core::SerialLine::Handshake::Rts);
    // The indicator follows the line, which stays up while the port is open.
    const bool opened = line->open();
    m_context.setPulseIndicator(opened);
    return opened || lineFailed(*line);
}

bool SerialPulse::lineFailed(const core::SerialLine &line)
{
    m_failure = core::startup::serialOpenFailure(m_settings.portaCatraca, line.openFailure(), core::key::TurnstilePort);
    return false;
}

void SerialPulse::releaseActuar()
{
    m_context.setPulseIndicator(true);
    m_actuarRelease = ActuarSerialRelease{};
    m_actuarRelease.liberacaoActuarAtiva = true;
    if (m_ports.actuar)
        m_ports.actuar->setRts(true);
}

void SerialPulse::releaseThroughKeypadLines()
{
    m_context.setPulseIndicator(true);
    QCoreApplication::processEvents();
    if (m_ports.keypad) {
        m_ports.keypad->setRts(true);
        m_ports.keypad->setDtr(true);
    }
    m_timers.startTimeoutAndPulse();
}

void SerialPulse::releaseThroughKeypadCharacters()
{
    m_context.setPulseIndicator(true);
    QCoreApplication::processEvents();
    const std::optional<int> count = dellCharacterCount();
    if (!count) {
        // Refused at start-up; a value changed since then must not end the station mid-release.
        core::logError(QStringLiteral("LiberaAcesso"),
                       KeypadPulseError + QStringLiteral(": \"") + core::key::DellCharacterCount.name()
                           + QStringLiteral("\" não é um número de 0 a %1").arg(MaxDellCharacters));
        m_context.setPulseIndicator(false);
        return;
    }
    if (m_ports.keypad)
        m_ports.keypad->write(QByteArray(*count, 'A'));
    m_context.setPulseIndicator(false);
    m_timers.startTimeoutAndPulse();
}

void SerialPulse::releaseInverted()
{
    if (core::SerialLine *line = m_ports.turnstile) {
        line->setRts(false);
        line->setHandshake(core::SerialLine::Handshake::None);
        line->close();
    }
    m_context.setPulseIndicator(false);
}

bool SerialPulse::releaseOrdinary()
{
    core::SerialLine *line = m_ports.turnstile;
    if (!line) {
        m_context.setPulseIndicator(true);
        return true;
    }
    line->setPort(m_settings.portaCatraca);
    line->setSettings(m_settings.catracaDigicom ? DigicomLineSettings : LineSettings);
    bool opened = false;
    if (core::key::Pin7Rts.on()) {
        line->setHandshake(core::SerialLine::Handshake::None);
        line->setSettings(LineSettings);
        line->setRts(false);
        line->setDtr(false);
        opened = line->open();
        if (opened) {
            m_pause(Pin7DelayMs);
            line->setRts(true);
        }
    } else {
        line->setRts(true);
        line->setDtr(true);
        opened = line->open();
    }
    // Port 0 names no device: a station without a serial turnstile has no line to open.
    if (!opened && !core::serialDevicePath(m_settings.portaCatraca).isEmpty())
        return lineFailed(*line);
    if (const std::optional<int> count = dellCharacterCount())
        line->write(QByteArray(*count, 'A'));
    if (m_settings.catracaDigicom) {
        for (const char byte : {'\x02', '\x02', '\x00', '\x44', '\x44'})
            line->write(QByteArray(1, byte));
    }
    const QString foca = core::key::FocaCommand.value();
    if (!foca.isEmpty())
        line->write(core::toWindows1252(foca));
    m_context.setPulseIndicator(true);
    return true;
}

} // namespace handoff
