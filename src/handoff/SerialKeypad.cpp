/*
 * Reads the PIN keypad on a serial port. Bytes arrive through SerialArrivals, which pauses while
 * the card acts as the keyboard; each character becomes a digit, a clear or an Enter on the
 * screen's PIN, and Enter goes through the PIN box as if typed. SMAK keypads have fixed keys;
 * others go through the emulated-key table and the configured code lists. A port watch clears a
 * half-typed PIN and ends a pulse when the port drops, and sends the SMAK start when it returns.
 * The timer tick ends a pulse on the keypad's RTS/DTR lines once the turnstile answers on DSR or
 * CTS.
 */
#include "handoff/SerialKeypad.h"

#include "core/Clock.h"
#include "core/log/Errors.h"
#include "core/Screen.h"
#include "core/SerialLine.h"
#include "core/settings/SettingKeys.h"
#include "core/startup/StationPorts.h"
#include "core/StationState.h"
#include "core/TextHelpers.h"
#include "handoff/DigitMask.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseContext.h"
#include "handoff/SerialPulse.h"

#include <QStringList>
#include <exception>

namespace handoff {

namespace {

constexpr QChar SmakEnterKey(141);
constexpr QChar CarriageReturn(13);
constexpr QChar EscapeKey(27);

bool isDigitKey(QChar key)
{
    return key >= QLatin1Char('0') && key <= QLatin1Char('9');
}

// TabelaTeclasEmuladas: what keypads other than SMAK send for their keys.
QString emulatedKey(const QString &read)
{
    // A sent character not in the table passes unchanged: "Q" becomes "5", "x" stays "x".
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("P"), QStringLiteral("0")}, {QStringLiteral("d"), QStringLiteral("1")},
        {QStringLiteral("T"), QStringLiteral("2")}, {QStringLiteral("L"), QStringLiteral("3")},
        {QStringLiteral("a"), QStringLiteral("4")}, {QStringLiteral("Q"), QStringLiteral("5")},
        {QStringLiteral("I"), QStringLiteral("6")}, {QStringLiteral("b"), QStringLiteral("7")},
        {QStringLiteral("R"), QStringLiteral("8")}, {QStringLiteral("J"), QStringLiteral("9")},
        {QStringLiteral("H"), QStringLiteral("#")}, {QStringLiteral("`"), QStringLiteral("*")},
    };
    for (const auto &[sent, key] : table) {
        if (read == sent)
            return key;
    }
    return read;
}

// The digit of a list of CodigosTeclaDigito: the lists run 1 to 9, then 0.
QString digitOfList(int index)
{
    // Index 0..8 gives "1".."9"; index 9 gives "0".
    return QString::number((index + 1) % 10);
}

int codeOf(const QString &key)
{
    // Only the first character counts; callers pass one-character keys.
    return key.at(0).unicode();
}

} // namespace

// "65|66|67" gives the codes 65 and 66: the last piece has no "|" after it and is dropped, so
// "65|" yields 65. Text without any "|" yields no codes and can match only through is(). Pieces
// that are not numbers are skipped.
KeyCodeList::KeyCodeList(const QString &text) : m_text(text.trimmed())
{
    const QStringList parts = m_text.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) { // the last part has no "|" after it
        bool isNumber = false;
        const int code = parts[i].trimmed().toInt(&isNumber);
        if (isNumber)
            m_codes.append(code);
    }
}

bool KeyCodeList::holds(int code) const
{
    return m_codes.contains(code);
}

bool KeyCodeList::is(int code) const
{
    // The whole trimmed text must equal the code: "13" matches 13, "13|" does not, and empty text
    // never matches.
    return !m_text.isEmpty() && m_text == QString::number(code);
}

SerialKeypadSettings SerialKeypadSettings::fromStation(const core::StationState &state)
{
    SerialKeypadSettings settings;
    settings.turnstileOnKeypad = state.PortaCatraca == QLatin1String("Y");
    settings.smak = state.TecladoSMAK;
    settings.echo = state.EcoarCodigoTeclado;
    settings.enterAutomatico = state.EnterAutomatico;
    for (std::size_t i = 0; i < settings.digitCodes.size(); ++i)
        settings.digitCodes[i] = KeyCodeList(state.CodigosTeclaDigito[i]);
    settings.clearCodes = KeyCodeList(state.CodigosTeclaApagar);
    settings.enterCodes = KeyCodeList(state.CodigosTeclaEnter);
    return settings;
}

SerialKeypad::SerialKeypad(SerialKeypadSettings settings, core::SerialLine &port, PinBox &pinBox, core::Screen &screen,
                           ReleaseContext &context)
    : m_settings(std::move(settings))
    , m_port(port)
    , m_pinBox(pinBox)
    , m_screen(screen)
    , m_context(context)
    , m_arrivals(
          port, [this](const QByteArray &data) { takeKeys(data); }, [this] { return !m_pinBox.cardAsKeyboard(); })
    , m_portWatch(port, {QStringLiteral("teclado de senha"), core::key::KeypadPort, QStringLiteral("TimerTeclado_Timer")},
                  screen, {[this] { portLost(); }, [this] { return portBack(); }})
{
    m_portWatch.start();
}

void SerialKeypad::TimerTeclado_Timer()
{
    // Only when the turnstile is wired on the keypad's port and the Dell bidirectional setting is
    // on.
    if (m_settings.turnstileOnKeypad && core::key::DellBidirectional.on())
        endPulseWhenTurnstileAnswers();
    // Refocused on every tick while the card acts as the keyboard.
    if (m_pinBox.cardAsKeyboard())
        m_context.focusPinBox();
}

void SerialKeypad::takeKeys(const QByteArray &data)
{
    // A failure is shown on the info label with its time, number and description, and m_step names
    // the stage that threw; the rest of that batch is dropped.
    try {
        readKeys(data);
    } catch (const std::exception &error) {
        const core::FailureInfo failure = core::describe(error);
        m_screen.setLabel(core::Screen::Label::InfoExtra,
                          QStringLiteral("%1 (%2) %3 na linha %4")
                              .arg(core::Clock::time().toString(QStringLiteral("HH:mm:ss")),
                                   QString::number(failure.number), failure.description, QString::number(m_step)));
    }
}

void SerialKeypad::portLost()
{
    // The rest of a PIN typed on the keypad that went away would begin the next one.
    if (!m_pinBox.cardAsKeyboard()) {
        clearPin();
        m_pinBox.showAsterisks(0);
    }
    // A pulse under way on the keypad's lines ends: they are down when the port opens again.
    if (m_settings.turnstileOnKeypad && core::key::DellBidirectional.on() && m_port.rts()) {
        m_port.setRts(false);
        m_port.setDtr(false);
        m_context.setPulseIndicator(false);
    }
}

bool SerialKeypad::portBack()
{
    // Non-SMAK keypads need nothing on return; for SMAK the port counts as back only when the
    // start command is written.
    return !m_settings.smak || m_port.write(core::SmakKeypadStart);
}

void SerialKeypad::endPulseWhenTurnstileAnswers()
{
    // Either DSR or CTS ends the pulse; once RTS is down, the second call does nothing.
    const auto endPulseIf = [this](bool answered) {
        if (!answered || !m_port.rts())
            return;
        m_port.setRts(false);
        m_port.setDtr(false);
        m_context.setPulseIndicator(false);
    };
    endPulseIf(m_port.dsr());
    endPulseIf(m_port.cts());
}

void SerialKeypad::readKeys(const QByteArray &data)
{
    // m_step runs 3 to 6 through the stages, for the error label.
    m_step = 3;
    const QString read = QString::fromLatin1(data);
    // The echo comes first, for SMAK data as well.
    if (m_settings.echo)
        echoRead(read);

    if (m_settings.smak) {
        for (const QChar key : read) {
            // Bytes that are not SMAK keys are ignored without updating the asterisks or the clear
            // timer.
            if (typeSmakKey(key))
                finishKey();
        }
        return;
    }
    // Several characters at once on the turnstile's line are the turnstile's, not keys.
    if (m_settings.turnstileOnKeypad && read.size() > 1)
        return;
    // Read once per batch, not per character.
    const bool emulatedOnly = core::key::EmulatedKeysOnly.on();
    const bool enterDisabled = core::key::EnterDisabled.on();
    for (const QChar key : read) {
        typeKey(QString(key), emulatedOnly, enterDisabled);
        finishKey();
    }
}

void SerialKeypad::echoRead(const QString &read)
{
    // data is never empty here, since SerialArrivals only passes reads that returned bytes. A
    // digit shows as "*"; any other key shows its code, e.g. 13 for a carriage return.
    const QChar first = read.at(0);
    const QString code = isDigitKey(first) ? QStringLiteral("*") : QString::number(first.unicode());
    m_screen.setLabel(
        core::Screen::Label::InfoExtra,
        QStringLiteral("Tecla = {%1} %2 <-> %3").arg(QString::number(read.size()), code, maskDigits(read)));
}

bool SerialKeypad::typeSmakKey(QChar key)
{
    m_step = 4;
    if (key == SmakEnterKey || key == CarriageReturn) {
        const QString pin = m_screen.pin();
        // A numeric PIN is zero-padded to six digits before Enter: "42" becomes "000042". A
        // non-numeric PIN is sent as it is.
        if (core::isDigitsOnly(pin))
            m_screen.setPin(QStringLiteral("%1").arg(pin.toLongLong(), 6, 10, QLatin1Char('0')));
        raiseEnter();
    } else if (isDigitKey(key)) {
        m_screen.setPin(m_screen.pin() + key);
    } else if (key == EscapeKey) {
        clearPin();
    } else {
        return false; // not a key of the keypad
    }
    if (m_settings.echo)
        m_screen.setLabel(core::Screen::Label::InfoExtra, QStringLiteral("Smak {%1}").arg(maskDigits(m_screen.pin())));
    return true;
}

void SerialKeypad::typeKey(const QString &key, bool emulatedOnly, bool enterDisabled)
{
    m_step = 5;
    const KeypadKey translated = KeypadKey::translate(m_settings, key, emulatedOnly, enterDisabled);
    // Any key hides the message, even one that ends as no action.
    m_screen.hideMensagem();
    switch (translated.action) {
    case KeypadKey::Action::Type:
        m_screen.setPin(m_screen.pin() + translated.text);
        break;
    case KeypadKey::Action::Clear:
        clearPin();
        break;
    case KeypadKey::Action::Enter:
        raiseEnter();
        break;
    case KeypadKey::Action::None:
        break;
    }
}

KeypadKey KeypadKey::translate(const SerialKeypadSettings &settings, QString key, bool emulatedOnly, bool enterDisabled)
{
    // With EmulatedKeysOnly off, the key goes through the table first; with it on, the raw
    // character is matched.
    if (!emulatedOnly)
        key = emulatedKey(key);

    // First pass: the lists as "|"-ended codes; a digit found is tested again by the next lists.
    for (std::size_t i = 0; i < settings.digitCodes.size(); ++i) {
        if (settings.digitCodes[i].holds(codeOf(key)))
            key = digitOfList(int(i));
    }
    // Clear codes ending in "|" are checked between the passes; Enter codes match only as a single
    // code without "|".
    if (settings.clearCodes.holds(codeOf(key)))
        return {Action::Clear, {}};

    // Second pass: lists of one code written without "|".
    for (std::size_t i = 0; i < settings.digitCodes.size(); ++i) {
        if (settings.digitCodes[i].is(codeOf(key)))
            key = digitOfList(int(i));
    }
    if (settings.enterCodes.is(codeOf(key)))
        return {enterDisabled ? Action::None : Action::Enter, {}};
    if (settings.clearCodes.is(codeOf(key)))
        return {Action::Clear, {}};

    // Fallbacks when no list claimed the key: "*" clears, and "#" (an emulated "H" among them)
    // enters.
    if (key == QLatin1String("*"))
        return {Action::Clear, {}};
    if (key == QLatin1String("#"))
        return {Action::Enter, {}};
    // Anything else is typed as it is, non-digits included.
    return {Action::Type, key};
}

// The common end of every key: asterisks, the automatic Enter on the sixth character and a
// fresh clearing period.
void SerialKeypad::finishKey()
{
    m_step = 6;
    const QString pin = m_screen.pin();
    // Counts the trimmed length, so spaces show no asterisk.
    m_pinBox.showAsterisks(int(pin.trimmed().size()));
    // Fires only at exactly the capacity, so a PIN made longer by typing past it does not
    // re-enter.
    if (pin.size() == PinBox::Capacity && m_settings.enterAutomatico)
        raiseEnter();
    m_pinBox.restartClearTimer();
}

// Enter as if typed at the window: a PIN typed during a decision is decided after it.
void SerialKeypad::raiseEnter()
{
    // Goes through the PIN box's own key handler, the same Enter path as a key typed at the
    // window.
    m_pinBox.txtSenha_KeyPress(PinBox::EnterKey);
}

void SerialKeypad::clearPin()
{
    // Set only when non-empty, so an empty PIN is not changed again.
    if (!m_screen.pin().isEmpty())
        m_screen.setPin({});
}

} // namespace handoff
