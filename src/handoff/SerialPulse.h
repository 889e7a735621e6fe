#pragma once

#include "core/log/Errors.h"

#include <QDeadlineTimer>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace core {
class SerialLine;
class SettingKey;
} // namespace core

namespace handoff {

class ReleaseContext;
class ReleaseTimers;

// The serial turnstile settings read once, when the station is built. The pulse's own modes
// (DELL bidirectional, the DELL character count, pin 7 RTS, the foca command) are read at
// each release.
struct SerialTurnstileSettings
{
    bool actuarSerial = false;                  // ActuarSerial
    QString portaCatraca = QStringLiteral("0"); // PortaCatraca; "Y": the keypad port drives it
    bool tecnibraSerial = false;                // TecnibraSerial
    bool logicaInvertida = false;               // LogicaInvertida: the line is up while idle
    bool catracaDigicom = false;                // CatracaDigicom

    bool keypadDrivesTurnstile() const { return portaCatraca == QLatin1String("Y"); }
    // The turnstile's own line, held up at rest and dropped to release.
    bool holdsInvertedLine() const
    {
        return logicaInvertida && !actuarSerial && !keypadDrivesTurnstile() && !tecnibraSerial;
    }

    static SerialTurnstileSettings read();
};

// The serial ports of the main window that a release can touch.
struct SerialPorts
{
    core::SerialLine *turnstile = nullptr; // MSComm1
    core::SerialLine *keypad = nullptr;    // MSCommTeclado
    core::SerialLine *actuar = nullptr;    // MSCommActuar
};

// The Actuar serial release in progress; the Actuar sensor timer marks the sensors and ends it.
struct ActuarSerialRelease
{
    bool liberacaoActuarAtiva = false;
    std::array<int, 2> sensorActuarAtivou{};
    std::array<int, 2> sensorActuarDesativou{};
};

inline const QString SerialPulseErrorTitle = QStringLiteral("Acesso");
// The most characters "A" one release writes: far past any pulse, short of a flood.
constexpr int MaxDellCharacters = 65535;

// The number of characters "A" of a serial release, when the setting is a count from 0 to
// MaxDellCharacters.
std::optional<int> dellCharacterCount();

// The start-up check of the serial release: the error text to show (titled
// SerialPulseErrorTitle) when the keypad port drives the turnstile by characters and the
// count is no usable count, or when the turnstile's own line would get more than
// MaxDellCharacters characters; "" when the settings are usable.
QString serialPulseSettingError(const SerialTurnstileSettings &settings);

// Holds an inverted turnstile line up at rest: "9600,N,8,1", RTS up and RTS handshaking, the
// port open. A held line whose device has gone refuses the change: it is closed and opened
// again, which finds the port once it is back. False when the port does not open.
bool holdInvertedLine(core::SerialLine &line, const QString &port);

// The serial step of a release: raises, pulses or drops the turnstile's lines, or writes a
// few characters, by the first mode the settings choose.
class SerialPulse
{
public:
    using Pause = std::function<void(int ms)>;
    static constexpr int Pin7DelayMs = 150;

    SerialPulse(SerialTurnstileSettings settings, SerialPorts ports, ReleaseTimers &timers, ReleaseContext &context);

    // False when the release reached no turnstile: the port that drives it did not open, or
    // refused a line change, or did not take its characters whole within the release bound (a
    // device that has gone, holds the line back or drains too slowly), or had nothing to send.
    // failure() then names the port, the system's reason and the key that chose the port. In
    // every mode a port that failed is closed, dropping what it had not sent, and the next
    // release opens it again. A line still up from the release before is driven again as it is.
    bool run();
    // Reopens the Tecnibra serial line: down and closed, then open with RTS up and RTS handshaking.
    bool Libera_e_encerra();
    const std::optional<core::StationError> &failure() const { return m_failure; }

    const SerialTurnstileSettings &settings() const { return m_settings; }
    ActuarSerialRelease &actuarRelease() { return m_actuarRelease; }
    // The blocking wait of the pin-7 mode; tests replace it.
    void setPause(Pause pause) { m_pause = std::move(pause); }

private:
    bool releaseActuar();
    bool releaseThroughKeypadLines();
    bool releaseThroughKeypadCharacters();
    bool releaseInverted();
    bool releaseOrdinary();
    // Every mode reaches its port through opened() and lineFailed(): a port that is closed (a
    // failure closed it) is opened, and one that refused a change or a write is closed.
    bool opened(core::SerialLine &line, const QString &port, const core::SettingKey &key);
    bool openFailed(const core::SerialLine &line, const QString &port, const core::SettingKey &key);
    bool lineFailed(core::SerialLine &line, const QString &port, const core::SettingKey &key);
    bool turnstileOpened(core::SerialLine &line);
    bool turnstileLineFailed(core::SerialLine &line);
    // A port held open for the run (keypad, Actuar), opened again when a failure closed it, then driven.
    bool driveHeldLine(core::SerialLine &line, const core::SettingKey &key,
                       const std::function<bool(core::SerialLine &)> &drive);

    SerialTurnstileSettings m_settings;
    SerialPorts m_ports;
    ReleaseTimers &m_timers;
    ReleaseContext &m_context;
    ActuarSerialRelease m_actuarRelease;
    Pause m_pause;
    QDeadlineTimer m_deadline; // the release's characters are written whole by then
    std::optional<core::StationError> m_failure;
};

} // namespace handoff
