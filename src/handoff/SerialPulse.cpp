/*
 * Carries out the serial step of a turnstile release. run() sets one deadline for the writes and
 * takes the first mode that applies, in this order: Actuar, keypad lines, keypad characters,
 * Tecnibra, inverted line, ordinary line. Each mode reaches its port through opened(), which opens
 * a closed port. A failure goes into m_failure through openFailed() or lineFailed(), and
 * lineFailed() also closes the port so the next release opens it afresh.
 * SerialTurnstileSettings::read() fixes the mode once, while the DELL, pin 7 and foca keys are
 * read again on each release.
 */
#include "handoff/SerialPulse.h"

#include "core/log/ErrorLog.h"
#include "core/NetworkProbe.h"
#include "core/SerialLine.h"
#include "core/settings/SettingKeys.h"
#include "core/startup/StartupSupport.h"
#include "core/Windows1252.h"
#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseTarget.h"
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
    // The text is trimmed and then parsed as a whole number, so " 12 " gives 12, "-1" and "70000"
    // parse too (callers check the range), and "abc" gives nullopt.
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
    // "y" and "Y" both become "Y", so keypadDrivesTurnstile() compares a single case; any other
    // text, such as a device path, is kept as written.
    settings.portaCatraca = port.isEmpty()                                               ? QStringLiteral("0")
                            : port.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Y")
                                                                                         : port;
    // Tecnibra is set only when neither Actuar nor the keypad drives the turnstile, and inverted
    // logic is set only without Tecnibra.
    settings.tecnibraSerial =
        !settings.actuarSerial && !settings.keypadDrivesTurnstile() && core::key::TecnibraSerial.on();
    settings.logicaInvertida = !settings.tecnibraSerial && core::key::InvertedLogic.on();
    settings.catracaDigicom = core::key::DigicomTurnstile.on();
    return settings;
}

std::optional<int> dellCharacterCount()
{
    const std::optional<qint64> count = dellCountSetting();
    // A count out of range is treated like a non-number: -1 and 65536 give nullopt, while 0 gives
    // 0, which writes no "A".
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
    // For example, 70000 is refused on an ordinary line, while "abc" passes here and
    // releaseOrdinary() then writes no "A".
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
    // One deadline per release, so all the writes of a release share the ReleaseBound::ms()
    // budget.
    m_deadline = QDeadlineTimer(ReleaseBound::ms());
    if (m_settings.actuarSerial)
        return releaseActuar();
    if (m_settings.keypadDrivesTurnstile() && core::key::DellBidirectional.on())
        return releaseThroughKeypadLines();
    if (m_settings.keypadDrivesTurnstile())
        return releaseThroughKeypadCharacters();
    if (m_settings.tecnibraSerial)
        return Libera_e_encerra();
    if (m_settings.logicaInvertida)
        return releaseInverted();
    return releaseOrdinary();
}

bool SerialPulse::Libera_e_encerra()
{
    core::SerialLine *line = m_ports.turnstile;
    // A station with no turnstile line counts the release as done.
    if (!line)
        return true;
    // The port is opened afresh: what the old one answers while it goes down decides nothing.
    line->setRts(false);
    line->setHandshake(core::SerialLine::Handshake::None);
    line->close();
    QCoreApplication::processEvents();
    line->setPort(m_settings.portaCatraca);
    line->setSettings(LineSettings);
    line->setRts(true);
    line->setHandshake(core::SerialLine::Handshake::Rts);
    // The indicator follows the line, which stays up while the port is open.
    const bool reached = turnstileOpened(*line);
    m_context.setPulseIndicator(reached);
    return reached;
}

bool SerialPulse::opened(core::SerialLine &line, const QString &port, const core::SettingKey &key)
{
    // The short circuit uses an open port as it is and opens a closed one. Only a failed open
    // records a failure, and openFailed() always returns false.
    return line.isOpen() || line.open() || openFailed(line, port, key);
}

bool SerialPulse::openFailed(const core::SerialLine &line, const QString &port, const core::SettingKey &key)
{
    m_failure = core::startup::serialOpenFailure(port, line.failure(), key);
    return false;
}

bool SerialPulse::lineFailed(core::SerialLine &line, const QString &port, const core::SettingKey &key)
{
    m_failure = core::startup::serialLineFailure(port, line.failure(), key);
    // The reason is read before close(), so the failure names it; the close drops unsent bytes.
    line.close();
    return false;
}

bool SerialPulse::turnstileOpened(core::SerialLine &line)
{
    return opened(line, m_settings.portaCatraca, core::key::TurnstilePort);
}

bool SerialPulse::turnstileLineFailed(core::SerialLine &line)
{
    return lineFailed(line, m_settings.portaCatraca, core::key::TurnstilePort);
}

bool SerialPulse::driveHeldLine(core::SerialLine &line, const core::SettingKey &key,
                                const std::function<bool(core::SerialLine &)> &drive)
{
    // drive runs only on an open port, and a failed drive closes the port through lineFailed().
    return opened(line, line.port(), key) && (drive(line) || lineFailed(line, line.port(), key));
}

bool SerialPulse::releaseActuar()
{
    m_context.setPulseIndicator(true);
    m_actuarRelease = ActuarSerialRelease{};
    m_actuarRelease.liberacaoActuarAtiva = true;
    core::SerialLine *line = m_ports.actuar;
    const auto raise = [](core::SerialLine &port) { return port.setRts(true); };
    // With no Actuar line the release counts as done and stays marked active.
    if (!line || driveHeldLine(*line, core::key::ActuarSerialPort, raise))
        return true;
    // A failed drive clears both the active flag and the indicator, so no Actuar release is left
    // marked under way.
    m_actuarRelease.liberacaoActuarAtiva = false;
    m_context.setPulseIndicator(false);
    return false;
}

bool SerialPulse::releaseThroughKeypadLines()
{
    m_context.setPulseIndicator(true);
    QCoreApplication::processEvents();
    core::SerialLine *keypad = m_ports.keypad;
    // DTR is raised only if RTS took first.
    const auto raise = [](core::SerialLine &port) { return port.setRts(true) && port.setDtr(true); };
    if (keypad && !driveHeldLine(*keypad, core::key::KeypadPort, raise)) {
        m_context.setPulseIndicator(false);
        return false;
    }
    // The release timers carry the pulse on from here.
    m_timers.startTimeoutAndPulse();
    return true;
}

bool SerialPulse::releaseThroughKeypadCharacters()
{
    m_context.setPulseIndicator(true);
    QCoreApplication::processEvents();
    const std::optional<int> count = dellCharacterCount();
    if (!count) {
        // Refused at start-up; a value changed since then must not end the station mid-release.
        m_context.setPulseIndicator(false);
        m_failure = core::startup::settingError(
            core::ErrorNumber::InvalidPropertyValue,
            KeypadPulseError + QStringLiteral(": não é um número de 0 a %1").arg(MaxDellCharacters),
            core::key::DellCharacterCount);
        return false;
    }
    core::SerialLine *keypad = m_ports.keypad;
    // A count of 3 writes "AAA", all by the release deadline.
    const auto write = [&](core::SerialLine &port) { return port.write(QByteArray(*count, 'A'), m_deadline); };
    const bool written = !keypad || driveHeldLine(*keypad, core::key::KeypadPort, write);
    // The indicator comes down once the characters have gone, whether the write worked or not.
    m_context.setPulseIndicator(false);
    if (!written)
        return false;
    m_timers.startTimeoutAndPulse();
    return true;
}

bool holdInvertedLine(core::SerialLine &line, const QString &port)
{
    const auto setUp = [&line, &port] {
        line.setPort(port); // refused while open: it is the same port
        line.setSettings(LineSettings);
        const bool raised = line.setRts(true);
        // The handshake is set even when RTS was refused, and both must succeed.
        return line.setHandshake(core::SerialLine::Handshake::Rts) && raised;
    };
    // An open line is first set up in place. If that is refused, the line is closed and set up
    // again while closed, and the result then rests on the open alone.
    if (line.isOpen()) {
        if (setUp())
            return true;
        line.close();
    }
    setUp();
    return line.open();
}

bool SerialPulse::releaseInverted()
{
    if (core::SerialLine *line = m_ports.turnstile) {
        // The drop must reach the turnstile: a held line that was lost (its port gone, or not
        // reopened at the end of an access) or already dropped is held up again first.
        if (!line->isOpen() && !holdInvertedLine(*line, m_settings.portaCatraca))
            return openFailed(*line, m_settings.portaCatraca, core::key::TurnstilePort);
        const bool dropped = line->setRts(false);
        if (!(line->setHandshake(core::SerialLine::Handshake::None) && dropped))
            return turnstileLineFailed(*line);
        // Closed after the drop, so the next release finds the line closed and holds it up again
        // before dropping it.
        line->close();
    }
    // In this mode the drop is the release, so the indicator goes down.
    m_context.setPulseIndicator(false);
    return true;
}

bool SerialPulse::releaseOrdinary()
{
    core::SerialLine *line = m_ports.turnstile;
    // Port 0 names no device: a station without a serial turnstile has no line to drive.
    if (!line || core::serialDevicePath(m_settings.portaCatraca).isEmpty()) {
        // Nothing is driven, yet the release counts as done, with the indicator up.
        m_context.setPulseIndicator(true);
        return true;
    }
    line->setPort(m_settings.portaCatraca);
    // Digicom uses 115200 baud and every other turnstile uses 9600.
    line->setSettings(m_settings.catracaDigicom ? DigicomLineSettings : LineSettings);
    // A line still open from the release before (its pulse running, or lasting until the access
    // ends) is the same turnstile's line: it is driven again as it is.
    if (core::key::Pin7Rts.on()) {
        // All three changes are tried before any refusal is checked. The settings go back to 9600
        // even for Digicom, and RTS and DTR start down before the port opens.
        const bool handshake = line->setHandshake(core::SerialLine::Handshake::None);
        line->setSettings(LineSettings);
        const bool rts = line->setRts(false);
        if (!(line->setDtr(false) && rts && handshake))
            return turnstileLineFailed(*line);
        if (!turnstileOpened(*line))
            return false;
        // RTS is raised Pin7DelayMs (150 ms) after the port opens, through the replaceable pause.
        m_pause(Pin7DelayMs);
        if (!line->setRts(true))
            return turnstileLineFailed(*line);
    } else {
        // Both lines are tried and both must take before the port is opened.
        const bool rts = line->setRts(true);
        if (!(line->setDtr(true) && rts))
            return turnstileLineFailed(*line);
        if (!turnstileOpened(*line))
            return false;
    }
    // The writes go out in order: the "A" characters, then the Digicom bytes, then the foca
    // command in Windows-1252.
    QList<QByteArray> writes;
    if (const std::optional<int> count = dellCharacterCount())
        writes.append(QByteArray(*count, 'A'));
    if (m_settings.catracaDigicom) {
        for (const char byte : {'\x02', '\x02', '\x00', '\x44', '\x44'})
            writes.append(QByteArray(1, byte));
    }
    const QString foca = core::key::FocaCommand.value();
    if (!foca.isEmpty())
        writes.append(core::toWindows1252(foca));
    for (const QByteArray &bytes : writes) {
        // The first write that fails closes the port, and the writes after it are not sent.
        if (!line->write(bytes, m_deadline))
            return turnstileLineFailed(*line);
    }
    // The indicator goes up only after every write has gone out.
    m_context.setPulseIndicator(true);
    return true;
}

} // namespace handoff
