#pragma once

#include "handoff/SerialArrivals.h"
#include "handoff/SerialPortWatch.h"

#include <QList>
#include <QString>
#include <array>

namespace core {
class Screen;
struct StationState;
} // namespace core

namespace core {
class SerialLine;
}

namespace handoff {

class PinBox;
class ReleaseContext;

// One "Código ASCII da segunda tecla para ..." list: decimal character codes, each ended by
// "|" ("80|112|"); a list of a single code may also be written without "|".
class KeyCodeList
{
public:
    KeyCodeList() = default;
    explicit KeyCodeList(const QString &text);

    // The code is one of the "|"-ended codes. Whole codes only: 7 is not in "17|".
    bool holds(int code) const;
    // The list is exactly that one code.
    bool is(int code) const;

private:
    QList<int> m_codes;
    QString m_text;
};

// The keypad values the start-up reads once. The emulated-keys-only, Enter-disabled and DELL
// bidirectional modes are read at each tick or key.
struct SerialKeypadSettings
{
    bool turnstileOnKeypad = false;         // PortaCatraca "Y": the turnstile is wired to the keypad port
    bool smak = false;                      // TecladoSMAK
    bool echo = false;                      // EcoarCodigoTeclado
    bool enterAutomatico = true;            // EnterAutomatico
    std::array<KeyCodeList, 10> digitCodes; // CodigosTeclaDigito: keys 1 to 9, then 0
    KeyCodeList clearCodes;                 // CodigosTeclaApagar
    KeyCodeList enterCodes;                 // CodigosTeclaEnter

    static SerialKeypadSettings fromStation(const core::StationState &state);
};

// What a key read from a keypad other than SMAK does, after the table of emulated keys
// (unless emulatedOnly) and the code lists: type its text, clear the PIN, raise Enter, or
// nothing (an Enter key while Enter is disabled).
struct KeypadKey
{
    enum class Action { Type, Clear, Enter, None };
    Action action;
    QString text; // Type

    static KeypadKey translate(const SerialKeypadSettings &settings, QString key, bool emulatedOnly,
                               bool enterDisabled);
};

// The serial PIN keypad (MSCommTeclado), read as its keys arrive. Keys build the PIN in
// txtSenha and Enter hands it to the decision. A SMAK keypad sends its keys as themselves;
// other keypads send characters that the fixed table of emulated keys and the code lists
// translate. In card-as-keyboard mode the keys wait on the port and TimerTeclado keeps the
// focus on the PIN box; with the turnstile on the keypad port in the bidirectional DTR/RTS
// mode, the tick ends the release pulse when the turnstile answers. A keypad pulled out takes
// its half-typed PIN and a pulse under way on its lines with it; plugged back in, it is started
// again and its keys are read from then on.
class SerialKeypad
{
public:
    // port is the open keypad port, the one the serial release drives in the "Y" mode.
    SerialKeypad(SerialKeypadSettings settings, core::SerialLine &port, PinBox &pinBox, core::Screen &screen,
                 ReleaseContext &context);

    // The keypad's tick: ends the pulse when the turnstile on the keypad answers, keeps the
    // PIN box focused in card-as-keyboard mode.
    void TimerTeclado_Timer();
    // The keypad's port, watched from the start for its loss and opened again once it is back.
    SerialPortWatch &portWatch() { return m_portWatch; }

private:
    void endPulseWhenTurnstileAnswers();
    void takeKeys(const QByteArray &data);
    void readKeys(const QByteArray &data);
    void echoRead(const QString &read);
    bool typeSmakKey(QChar key);
    void typeKey(const QString &key, bool emulatedOnly, bool enterDisabled);
    void finishKey();

    void raiseEnter();
    void clearPin();
    void portLost();
    bool portBack();

    SerialKeypadSettings m_settings;
    core::SerialLine &m_port;
    PinBox &m_pinBox;
    core::Screen &m_screen;
    ReleaseContext &m_context;
    int m_step = 3; // the step a failure is reported at
    SerialArrivals m_arrivals;
    SerialPortWatch m_portWatch;
};

} // namespace handoff
