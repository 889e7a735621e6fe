#pragma once

#include "core/Errors.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace core {
class SerialLine;
}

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

// The serial step of a release: raises, pulses or drops the turnstile's lines, or writes a
// few characters, by the first mode the settings choose.
class SerialPulse
{
public:
    using Pause = std::function<void(int ms)>;
    static constexpr int Pin7DelayMs = 150;

    SerialPulse(SerialTurnstileSettings settings, SerialPorts ports, ReleaseTimers &timers, ReleaseContext &context);

    // False when the turnstile's own line could not be driven: its port did not open.
    // failure() then names the port, the system's reason and the key that chose the port.
    bool run();
    // Reopens the Tecnibra serial line: down and closed, then open with RTS up and RTS handshaking.
    bool Libera_e_encerra();
    const std::optional<core::StationError> &failure() const { return m_failure; }

    const SerialTurnstileSettings &settings() const { return m_settings; }
    ActuarSerialRelease &actuarRelease() { return m_actuarRelease; }
    // The blocking wait of the pin-7 mode; tests replace it.
    void setPause(Pause pause) { m_pause = std::move(pause); }

private:
    void releaseActuar();
    void releaseThroughKeypadLines();
    void releaseThroughKeypadCharacters();
    void releaseInverted();
    bool releaseOrdinary();
    bool lineFailed(const core::SerialLine &line);

    SerialTurnstileSettings m_settings;
    SerialPorts m_ports;
    ReleaseTimers &m_timers;
    ReleaseContext &m_context;
    ActuarSerialRelease m_actuarRelease;
    Pause m_pause;
    std::optional<core::StationError> m_failure;
};

} // namespace handoff
