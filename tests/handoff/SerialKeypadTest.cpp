/*
 * Tests the serial keypad. On each timer tick it reads key bytes from its port and turns them into
 * PIN digits, clears and Enters on the real main window's PIN box, which hands the finished PIN to
 * a decision callback. The fixture runs the keypad over a pseudo-terminal, and each element a test
 * presses is sent and then read by one tick. A case table covers both the SMAK keypad and coded
 * keys, with their code lists and ini flags. The later tests cover a keypad port that vanishes and
 * comes back, and a turnstile wired on the keypad's line whose release pulse is ended by its
 * answer lines or by losing the port.
 */
#include "handoff/SerialKeypad.h"

#include "PtyLine.h"
#include "ReleaseFakes.h"
#include "core/settings/SettingKeys.h"
#include "core/startup/StationPorts.h"
#include "core/window/MainWindow.h"
#include "handoff/PinBox.h"
#include "handoff/SerialPulse.h"
#include "support/StationFolder.h"
#include "support/VanishingPort.h"

#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace handoff;
using namespace handoff_testing;
using testing_support::StationFolder;

namespace {

// Ini lines that switch each flag on; the setting names come from the station's key table.
const QString EmulatedOnly = core::key::EmulatedKeysOnly.name() + QStringLiteral("=SIM");
const QString EnterDisabled = core::key::EnterDisabled.name() + QStringLiteral("=SIM");

// Code lists by digit (0 to 9), as the twelve keys of "Geral" give them.
SerialKeypadSettings keypadSettings(bool smak, const QMap<int, QString> &digitLists = {}, const QString &clear = {},
                                    const QString &enter = {})
{
    SerialKeypadSettings settings;
    settings.smak = smak;
    for (auto it = digitLists.cbegin(); it != digitLists.cend(); ++it)
        settings.digitCodes[std::size_t((it.key() + 9) % 10)] = KeyCodeList(it.value());
    settings.clearCodes = KeyCodeList(clear);
    settings.enterCodes = KeyCodeList(enter);
    return settings;
}

// The real main window and PIN box over a keypad on a pseudo-terminal; the decision records
// the PIN it got and empties the box, as its screen message does.
class SerialKeypadTest : public ::testing::Test
{
protected:
    SerialKeypadTest()
        : context(journal)
        , pinBox({window.txtSenha(), window.picAsteriscos(), window.statusLabel(core::Screen::Label::Leitor)}, window,
                 [this] {
                     decided.append(window.pin());
                     window.setPin({});
                     if (duringDecision)
                         std::exchange(duringDecision, {})();
                 })
        , pty(QStringLiteral("2400,N,8,1"))
    {
        // Only the section header is written, so every flag read from "Geral" starts off.
        folder.writeIni({QStringLiteral("[Geral]")});
    }

    // Counts the asterisk labels shown in the window. After each case this count must equal the
    // PIN's length.
    int visibleAsterisks() const
    {
        int count = 0;
        for (QLabel *label : window.picAsteriscos())
            count += label->isVisibleTo(&window) ? 1 : 0;
        return count;
    }

    void useKeypad(const SerialKeypadSettings &settings)
    {
        // make_unique builds the new keypad before the assignment destroys the old one, so without
        // this reset two keypads would hold the line at once.
        keypad.reset(); // the port has one reader
        keypad = std::make_unique<SerialKeypad>(settings, pty.line(), pinBox, window, context);
    }
    // Each element is what one tick reads.
    void press(const QList<QByteArray> &reads)
    {
        for (const QByteArray &read : reads) {
            // If a send fails, the assertion leaves the helper and the keypad is not ticked for
            // the remaining reads.
            ASSERT_TRUE(pty.send(read));
            keypad->TimerTeclado_Timer();
        }
    }
    QString infoExtra() const { return window.label(core::Screen::Label::InfoExtra); }

    StationFolder folder;
    Journal journal;
    FakeContext context;
    core::MainWindow window;
    QStringList decided;
    std::function<void()> duringDecision;
    PinBox pinBox;
    PtyLine pty;
    std::unique_ptr<SerialKeypad> keypad;
};

TEST_F(SerialKeypadTest, KeysBuildThePinAndEnterHandsItOver)
{
    const QString Clear = QStringLiteral("120|"); // "x"
    // Each element of reads is what one tick reads. box is what stays in the PIN box, and decided
    // lists the PINs handed to the decision, in order.
    const struct
    {
        const char *name;
        SerialKeypadSettings settings;
        QStringList ini;
        QList<QByteArray> reads;
        QString box;
        QStringList decided;
    } cases[] = {
        {"SMAK: digits, then the Enter key zero-fills",
         keypadSettings(true),
         {},
         {"1", "2", "3", "\x8D"},
         {},
         {"000123"}},
        {"SMAK: CR is Enter too", keypadSettings(true), {}, {"42\r"}, {}, {"000042"}},
        {"SMAK: every key of one read counts", keypadSettings(true), {}, {"12"}, "12", {}},
        {"SMAK: escape clears, a letter is ignored",
         keypadSettings(true),
         {},
         {"12\x1B"
          "3a4"},
         "34",
         {}},
        {"SMAK: the sixth digit enters, the seventh starts anew",
         keypadSettings(true),
         {},
         {"1234567\x8D"},
         {},
         {"123456", "000007"}},
        {"emulated keys, one per read", keypadSettings(false), {}, {"d", "T", "H"}, {}, {"12"}},
        {"emulated keys, several in one read", keypadSettings(false), {}, {"dTH"}, {}, {"12"}},
        {"only emulated keys: the table is not used", keypadSettings(false), {EmulatedOnly}, {"dT"}, "dT", {}},
        {"only emulated keys: a list maps a letter",
         keypadSettings(false, {{5, "97|"}}),
         {EmulatedOnly},
         {"a"},
         "5",
         {}},
        {"the table comes first: a is 4 and stays 4", keypadSettings(false, {{5, "97|"}}), {}, {"a"}, "4", {}},
        {"whole codes: 7 is not in 97|", keypadSettings(false, {{5, "97|"}}), {EmulatedOnly}, {"\x07"}, "\x07", {}},
        {"whole codes: 49 is not in 149|", keypadSettings(false, {{2, "149|"}}), {}, {"1"}, "1", {}},
        {"a digit found is tested by the next lists",
         keypadSettings(false, {{1, "49|"}, {2, "49|"}}),
         {},
         {"1"},
         "2",
         {}},
        {"a list of one code without |", keypadSettings(false, {{3, "65"}}), {}, {"A"}, "3", {}},
        {"a list of several codes", keypadSettings(false, {{8, "80|112|"}}), {EmulatedOnly}, {"pP"}, "88", {}},
        {"the clear list", keypadSettings(false, {}, Clear), {}, {"12x3"}, "3", {}},
        {"the Enter list", keypadSettings(false, {}, {}, "13"), {}, {"12\r"}, {}, {"12"}},
        {"the Enter list with Enter disabled",
         keypadSettings(false, {}, {}, "13"),
         {EnterDisabled},
         {"12\r"},
         "12",
         {}},
        {"* clears and # enters, without zero-filling", keypadSettings(false), {}, {"12*34#"}, {}, {"34"}},
        {"the sixth key enters by itself", keypadSettings(false), {}, {"1234567"}, "7", {"123456"}},
    };
    // Each case writes its ini before a fresh keypad is built, and starts with an empty box and an
    // empty decided list.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + c.ini);
        window.setPin({});
        decided.clear();
        useKeypad(c.settings);

        press(c.reads);

        EXPECT_EQ(window.pin(), c.box);
        EXPECT_EQ(decided, c.decided);
        EXPECT_EQ(visibleAsterisks(), c.box.size());
    }
}

TEST_F(SerialKeypadTest, WithoutAutomaticEnterSixDigitsWaitForTheEnterKey)
{
    SerialKeypadSettings settings = keypadSettings(true);
    // With automatic Enter off, a sixth digit no longer hands the PIN over; only the Enter key
    // does.
    settings.enterAutomatico = false;
    useKeypad(settings);

    press({"123456"});
    EXPECT_TRUE(decided.isEmpty());
    press({"\x8D"});
    EXPECT_EQ(decided, QStringList{QStringLiteral("123456")});
}

TEST_F(SerialKeypadTest, EveryKeyRestartsTheClearingPeriod)
{
    // The clearing timer is stopped, so the only thing that can restart it is the key pressed
    // below.
    pinBox.configure(false, true, 5);
    pinBox.timerClear().stop();
    useKeypad(keypadSettings(false));

    press({"d"});
    EXPECT_TRUE(pinBox.timerClear().isActive());
}

TEST_F(SerialKeypadTest, TheEchoShowsKeyCodesWithDigitsMasked)
{
    SerialKeypadSettings settings = keypadSettings(false);
    settings.echo = true;
    useKeypad(settings);

    press({"d"});
    // A key that is not a digit is echoed with its count, code and character.
    EXPECT_EQ(infoExtra(), QStringLiteral("Tecla = {1} 100 <-> d"));
    press({"23"});
    // Digit keys have both their codes and their characters shown as asterisks.
    EXPECT_EQ(infoExtra(), QStringLiteral("Tecla = {2} * <-> **"));

    settings.smak = true;
    useKeypad(settings);
    // The box still holds the digits of the previous keypad, so it is emptied before the SMAK
    // keypad starts.
    window.setPin({});
    press({"45"});
    EXPECT_EQ(infoExtra(), QStringLiteral("Smak {**}"));
}

TEST_F(SerialKeypadTest, OnTheTurnstilesLineSeveralCharactersAtOnceAreNoKeys)
{
    SerialKeypadSettings settings = keypadSettings(false);
    settings.turnstileOnKeypad = true;
    useKeypad(settings);

    // With the turnstile on the keypad's line, a read of two characters is taken as no keys at
    // all. A read of one character is taken as a key.
    press({"12"});
    EXPECT_EQ(window.pin(), QString());
    press({"1"});
    EXPECT_EQ(window.pin(), QStringLiteral("1"));
}

TEST_F(SerialKeypadTest, CardAsKeyboardModeLeavesThePortUnreadAndRefocusesTheBox)
{
    useKeypad(keypadSettings(false, {}, {}, QStringLiteral("13")));
    // In this mode the tick does not read the port. It only focuses the PIN box again, so the
    // bytes sent stay on the port.
    pinBox.configure(true, true, 0);

    press({"12"});
    EXPECT_EQ(window.pin(), QString());
    EXPECT_EQ(journal, QStringList{QStringLiteral("context: PIN box focused")});

    pinBox.configure(false, true, 0);
    // Switching back lets the next tick read the waiting "12" together with the new Enter.
    press({"\r"});
    EXPECT_EQ(decided, QStringList{QStringLiteral("12")}) << "the keys waited on the port";
}

// A key typed while the decision of the one before runs waits on the port and is read once
// the decision returned, never in a second decision inside the first.
TEST_F(SerialKeypadTest, KeysTypedDuringADecisionAreReadAfterIt)
{
    useKeypad(keypadSettings(false, {}, {}, QStringLiteral("13")));
    // The hook runs inside the decision for "1" and sends "7" to the port while the decision is
    // still running.
    duringDecision = [this] { ASSERT_TRUE(pty.sendUnread("7")); };

    press({"1\r"});

    EXPECT_EQ(decided, QStringList{QStringLiteral("1")});
    EXPECT_EQ(window.pin(), QStringLiteral("7"));
}

TEST_F(SerialKeypadTest, APinEnteredDuringAnotherSourcesDecisionStillReachesTheDecision)
{
    useKeypad(keypadSettings(false, {}, {}, QStringLiteral("13")));
    // The query always reports that another source is deciding. The expected list shows that the
    // PIN entered meanwhile still reaches the decision.
    pinBox.setDecidingQuery([] { return true; });

    press({"4", "2", "\r"});

    EXPECT_EQ(decided, QStringList{QStringLiteral("42")}) << "the decision keeps it until the running one ends";
}

// A SMAK keypad pulled out mid-PIN and plugged back in under the same name: the half-typed PIN
// goes with it, keys sent before the station opened the port again are not decided late, the
// keypad is started again, and its next PIN is decided.
TEST_F(SerialKeypadTest, AKeypadPluggedBackInIsStartedAgainAndReadFromThenOn)
{
    testing_support::VanishingPort device;
    ASSERT_FALSE(device.path().isEmpty());
    // A real serial port over the vanishing device. Keys arrive through the port's own events, so
    // the checks wait for them instead of ticking.
    core::SerialPortLine port;
    port.setPort(device.path());
    port.setSettings(QStringLiteral("2400,N,8,1"));
    ASSERT_TRUE(port.open());
    SerialKeypad smak(keypadSettings(true), port, pinBox, window, context);
    ASSERT_TRUE(device.terminal()->write("12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.pin() == QLatin1String("12"); }, 2000));

    device.vanish();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.isOpen(); }, 2000));
    EXPECT_EQ(window.pin(), QString());
    EXPECT_EQ(visibleAsterisks(), 0);
    EXPECT_TRUE(infoExtra().startsWith(QStringLiteral("Porta serial %1 perdida (teclado de senha)").arg(device.path())))
        << infoExtra().toStdString();

    ASSERT_TRUE(device.comeBack());
    // These bytes reach the device before the station reopens the port, so they must not be
    // decided after the port comes back.
    ASSERT_TRUE(device.terminal()->write("000042\x8D"));
    // The watch's check reopens the port and sends the start sequence to the keypad.
    smak.portWatch().check();

    ASSERT_TRUE(port.isOpen());
    EXPECT_TRUE(device.terminal()->received().contains(core::SmakKeypadStart));
    // Six digits on the SMAK keypad hand the PIN over by themselves, without an Enter key.
    ASSERT_TRUE(device.terminal()->write("000007"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !decided.isEmpty(); }, 2000));
    EXPECT_EQ(decided, QStringList{QStringLiteral("000007")});
}

// The turnstile's answer lines; a pseudo-terminal has none.
class AnsweringLine : public FakeSerialLine
{
public:
    using FakeSerialLine::FakeSerialLine;
    // The input lines are public fields here, so each case can set the turnstile's answer
    // directly.
    bool dsr() const override { return dsrOn; }
    bool cts() const override { return ctsOn; }
    bool dsrOn = false;
    bool ctsOn = false;
};

TEST(SerialKeypadPulse, TheTurnstilesAnswerEndsTheReleasePulse)
{
    const QString Dell = core::key::DellBidirectional.name() + QStringLiteral("=SIM");
    const struct
    {
        const char *name;
        QString ini;
        bool rts;
        bool dsr;
        bool cts;
        bool ended;
    } cases[] = {
        {"DSR answers", Dell, true, true, false, true},
        {"CTS answers", Dell, true, false, true, true},
        {"no answer yet", Dell, true, false, false, false},
        {"no pulse on", Dell, false, true, true, false},
        {"not in the bidirectional mode", QString(), true, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StationFolder folder;
        folder.writeIni({QStringLiteral("[Geral]"), c.ini});
        core::MainWindow window;
        PinBox pinBox({window.txtSenha(), {}, nullptr}, window, [] {});
        Journal journal;
        FakeContext context(journal);
        AnsweringLine line(QStringLiteral("MSCommTeclado"), journal);
        // The line is marked open before its lines are set, so the keypad sees an open port with a
        // pulse in progress.
        line.setOpen(true);
        line.setRts(c.rts);
        line.setDtr(true);
        line.dsrOn = c.dsr;
        line.ctsOn = c.cts;
        SerialKeypadSettings settings;
        settings.turnstileOnKeypad = true;
        SerialKeypad keypad(settings, line, pinBox, window, context);
        // Clears the calls made while setting up, so only the tick's calls are checked.
        journal.clear();

        keypad.TimerTeclado_Timer();

        EXPECT_EQ(line.rts(), c.rts && !c.ended);
        EXPECT_EQ(line.dtr(), !c.ended);
        EXPECT_EQ(journal.contains(QStringLiteral("context: PulsoON hidden")), c.ended);
    }
}

// The keypad's port lost while the turnstile on it is released by its lines: the pulse ends, so
// the lines are down when the port opens again and the turnstile does not open late. In the
// characters mode the lines are left as they are.
TEST(SerialKeypadPulse, AKeypadLostDuringAPulseOnItsLinesEndsThePulse)
{
    for (const bool bidirectional : {true, false}) {
        SCOPED_TRACE(bidirectional ? "bidirectional" : "characters");
        StationFolder folder;
        folder.writeIni({QStringLiteral("[Geral]"),
                         bidirectional ? core::key::DellBidirectional.name() + QStringLiteral("=SIM") : QString()});
        core::MainWindow window;
        PinBox pinBox({window.txtSenha(), {}, nullptr}, window, [] {});
        Journal journal;
        FakeContext context(journal);
        FakeSerialLine line(QStringLiteral("MSCommTeclado"), journal);
        line.setOpen(true);
        line.setRts(true);
        line.setDtr(true);
        SerialKeypadSettings settings;
        settings.turnstileOnKeypad = true;
        SerialKeypad keypad(settings, line, pinBox, window, context);
        journal.clear();

        // Losing the port closes it. In the bidirectional mode the pulse is ended, so RTS and DTR
        // are down and the indicator is hidden. In the characters mode the lines keep their raised
        // state.
        line.hangUp();

        EXPECT_FALSE(line.isOpen());
        EXPECT_EQ(line.rts(), !bidirectional);
        EXPECT_EQ(line.dtr(), !bidirectional);
        EXPECT_EQ(journal.contains(QStringLiteral("context: PulsoON hidden")), bidirectional);
        // The watch reopens the port, which keeps the line states the loss left behind.
        keypad.portWatch().check();
        EXPECT_TRUE(line.isOpen()) << "opened again with its lines as they were left";
    }
}

} // namespace
