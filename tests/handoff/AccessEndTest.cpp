/*
 * Tests two parts of ending an access. AccessEnd runs its eight steps in a fixed order on every
 * call, logs a step that throws to acesso.ini without stopping the others, and skips a step that
 * is empty. IdleTurnstileLine puts a serial line into the idle state its settings call for, gives
 * the same result when called a second time, and logs a reopen that fails. StationState stands in
 * for the window's state and records each step as it runs. RecordingLine and PulseIndicatorContext
 * only record what restore does to the port and to the pulse indicator.
 */
#include "core/SerialLine.h"
#include "handoff/AccessEnd.h"
#include "handoff/IdleTurnstileLine.h"
#include "handoff/ReleaseContext.h"

#include "support/StationFolder.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using handoff::AccessEnd;
using testing_support::StationFolder;

namespace {

// What the end of an access touches, as the main window and its neighbours would hold it.
struct StationState
{
    // Every field starts in its mid-access value, so each step's effect shows up as a change;
    // order records which steps ran, one entry per step.
    bool birthdayShown = true;
    QString photo = QStringLiteral("foto.jpg");
    QString score = QStringLiteral("87");
    QTimer timerPulso;
    QTimer timer2;
    QString serialLine = QStringLiteral("released");
    QString pin = QStringLiteral("1234");
    int asterisksShown = 4;
    bool memberWindowOpen = true;
    bool messageShown = false;
    QString message = QStringLiteral("BEM-VINDO");
    QStringList order;

    // The lambdas capture this, so the StationState must outlive any AccessEnd built from them.
    // The brace list fills the members of Steps in their declared order.
    AccessEnd::Steps steps()
    {
        return {
            [this] {
                order << "birthday";
                birthdayShown = false;
            },
            [this] {
                order << "photo";
                photo.clear();
            },
            [this] {
                order << "score";
                score.clear();
            },
            [this] {
                order << "timers";
                timerPulso.stop();
                timer2.stop();
            },
            [this] {
                order << "serial";
                serialLine = QStringLiteral("idle");
            },
            [this] {
                order << "pin";
                pin.clear();
                asterisksShown = 0;
            },
            [this] {
                order << "memberWindow";
                memberWindowOpen = false;
            },
            [this] {
                order << "message";
                messageShown = true;
                message.clear();
            },
        };
    }

    // Checks the state after all eight steps have run; it holds just as well after repeated calls
    // because no step reverses another.
    void expectIdle() const
    {
        EXPECT_FALSE(birthdayShown);
        EXPECT_TRUE(photo.isEmpty());
        EXPECT_TRUE(score.isEmpty());
        EXPECT_FALSE(timerPulso.isActive());
        EXPECT_FALSE(timer2.isActive());
        EXPECT_EQ(serialLine, QStringLiteral("idle"));
        EXPECT_TRUE(pin.isEmpty());
        EXPECT_EQ(asterisksShown, 0);
        EXPECT_FALSE(memberWindowOpen);
        EXPECT_TRUE(messageShown);
        EXPECT_TRUE(message.isEmpty());
    }
};

// The order one call must produce; n calls produce n copies of it, one after another.
const QStringList StepOrder = {"birthday", "photo", "score", "timers", "serial", "pin", "memberWindow", "message"};

} // namespace

TEST(AccessEnd, ReturnsToIdleInOrderAndASecondCallIsHarmless)
{
    StationFolder folder;
    StationState station;
    // The timers are started so that the timers step has a visible effect to check.
    station.timerPulso.start(400);
    station.timer2.start(5000);
    const AccessEnd end(station.steps());

    end.Fecha_Acesso();
    station.expectIdle();
    EXPECT_EQ(station.order, StepOrder);

    // A second end through the time-out path runs all eight steps again, so order doubles; nothing
    // fails, so nothing is written to acesso.ini.
    end.Timer2_Timer(); // the time-out after a key already ended the access
    station.expectIdle();
    EXPECT_EQ(station.order, StepOrder + StepOrder);
    EXPECT_TRUE(folder.readFile(QStringLiteral("acesso.ini")).isEmpty());
}

TEST(AccessEnd, AFailingStepIsLoggedAndTheOthersStillRun)
{
    StationFolder folder;
    StationState station;
    AccessEnd::Steps steps = station.steps();
    // The log entry is built as "step name: exception text :: Fecha_Acesso", the form the
    // assertion below looks for.
    steps.restoreSerialLine = [] { throw std::runtime_error("porta inexistente"); };
    steps.closeMemberWindow = {}; // not wired: skipped

    AccessEnd(steps).Fecha_Acesso();

    // The pin and message steps come after the throwing step, so these checks show that the run
    // went on past it; memberWindowOpen stays true because its step was empty.
    EXPECT_TRUE(station.pin.isEmpty());
    EXPECT_TRUE(station.messageShown);
    EXPECT_TRUE(station.memberWindowOpen);
    const QString log = QString::fromUtf8(folder.readFile(QStringLiteral("acesso.ini")));
    EXPECT_TRUE(log.contains(QStringLiteral("restoreSerialLine: porta inexistente :: Fecha_Acesso")))
        << log.toStdString();
}

namespace {

// The turnstile port as the end of an access leaves it.
class RecordingLine : public core::SerialLine
{
public:
    // Refuses a new port name while the line is open, so any port change must come after a close.
    bool setPort(const QString &portSetting) override
    {
        if (opened)
            return false;
        portName = portSetting;
        return true;
    }
    QString port() const override { return portName; }
    bool setSettings(const QString &text) override
    {
        lineSettings = text;
        return true;
    }
    bool setHandshake(Handshake value) override
    {
        handshake = value;
        return true;
    }
    // Opening fails only for port "0", which the logging test below depends on.
    bool open() override
    {
        opened = portName != QLatin1String("0");
        return opened;
    }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    // A fixed failure text, repeated word for word in the expected log line.
    QString failure() const override { return QStringLiteral("porta 0 inexistente"); }
    bool setRts(bool raised) override
    {
        rtsUp = raised;
        return true;
    }
    bool setDtr(bool) override { return true; }
    bool rts() const override { return rtsUp; }
    bool dtr() const override { return false; }
    bool dsr() const override { return false; }
    bool cts() const override { return false; }
    bool write(const QByteArray &, QDeadlineTimer) override { return true; }
    QByteArray readAll() override { return {}; }

    // Port "3" by default, matching the port the settings in most cases give.
    QString portName = QStringLiteral("3");
    QString lineSettings;
    Handshake handshake = Handshake::None;
    bool opened = false;
    bool rtsUp = false;
};

class PulseIndicatorContext : public handoff::ReleaseContext
{
public:
    QString codigoPessoaAtual() const override { return {}; }
    void setCodigoPessoaAtual(const QString &) override {}
    DisplayLines mensagemCatraca() const override { return {}; }
    void setMensagemCatraca(const DisplayLines &) override {}
    SystemTechLines mensagemSystemTech() const override { return {}; }
    void setMensagemSystemTech(const SystemTechLines &) override {}
    bool liberacaoBio() const override { return false; }
    void setLiberacaoBio(bool) override {}
    void clearPinBox() override {}
    void focusPinBox() override {}
    void setPulseIndicator(bool shown) override { pulsoOn = shown; }

    // Stays unset unless setPulseIndicator is called, so a case can tell "left alone" apart from
    // "set to false".
    std::optional<bool> pulsoOn;
};

struct LineState
{
    bool opened;
    bool rtsUp;
    core::SerialLine::Handshake handshake;
    const char *lineSettings;
};

struct LineCase
{
    const char *name;
    handoff::SerialTurnstileSettings settings;
    LineState before;
    LineState after;
    std::optional<bool> pulsoOn; // unset: PulsoON left alone
};

class IdleTurnstileLineModes : public testing::TestWithParam<LineCase>
{
};

// Builds the four settings that decide how restore treats the line.
handoff::SerialTurnstileSettings serialMode(bool actuar, const char *porta, bool tecnibra, bool invertida)
{
    handoff::SerialTurnstileSettings s;
    s.actuarSerial = actuar;
    s.portaCatraca = QString::fromLatin1(porta);
    s.tecnibraSerial = tecnibra;
    s.logicaInvertida = invertida;
    return s;
}

} // namespace

TEST_P(IdleTurnstileLineModes, LeavesTheLineInItsIdleStateTwiceOver)
{
    const LineCase &c = GetParam();
    StationFolder folder;
    RecordingLine line;
    // The line starts in the case's before state, written straight into the recorder's fields
    // rather than through its methods.
    line.opened = c.before.opened;
    line.rtsUp = c.before.rtsUp;
    line.handshake = c.before.handshake;
    line.lineSettings = QString::fromLatin1(c.before.lineSettings);
    PulseIndicatorContext context;
    const handoff::IdleTurnstileLine idle(c.settings, &line, context);

    // Both runs check against the same expected state, so a second restore must not toggle the
    // line back.
    for (int call = 0; call < 2; ++call) {
        idle.restore();
        EXPECT_EQ(line.opened, c.after.opened);
        EXPECT_EQ(line.rtsUp, c.after.rtsUp);
        EXPECT_EQ(line.handshake, c.after.handshake);
        EXPECT_EQ(line.lineSettings, QString::fromLatin1(c.after.lineSettings));
        EXPECT_EQ(context.pulsoOn, c.pulsoOn);
    }
}

using Handshake = core::SerialLine::Handshake;
// Pulsed is open with RTS raised at 115200; DroppedAndClosed has the same settings with the line
// closed and RTS down.
const LineState Pulsed{true, true, Handshake::None, "115200,N,8,1"};
const LineState DroppedAndClosed{false, false, Handshake::None, "115200,N,8,1"};

// Ordinary takes a Pulsed line to closed with RTS down and turns the indicator off. Inverted
// reopens a closed line at 9600 with RTS handshake and RTS up, and turns the indicator on. Setting
// actuarSerial, using port "Y" or setting tecnibraSerial leaves both the line and the indicator as
// they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleTurnstileLineModes,
    testing::Values(LineCase{"Ordinary", serialMode(false, "3", false, false), Pulsed, DroppedAndClosed, false},
                    LineCase{"Inverted", serialMode(false, "3", false, true), DroppedAndClosed,
                             LineState{true, true, Handshake::Rts, "9600,N,8,1"}, true},
                    LineCase{"ActuarUntouched", serialMode(true, "3", true, true), Pulsed, Pulsed, std::nullopt},
                    LineCase{"KeypadPortUntouched", serialMode(false, "Y", false, true), Pulsed, Pulsed, std::nullopt},
                    LineCase{"TecnibraUntouched", serialMode(false, "3", true, true), Pulsed, Pulsed, std::nullopt}),
    [](const testing::TestParamInfo<LineCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(IdleTurnstileLine, AnInvertedLineThatCannotReopenIsLogged)
{
    StationFolder folder;
    RecordingLine line;
    // Port "0" makes open fail. The expected message names the port as COM0, gives the recorder's
    // failure text and names the settings key.
    line.portName = QStringLiteral("0");
    line.opened = false;
    PulseIndicatorContext context;

    handoff::IdleTurnstileLine(serialMode(false, "0", false, true), &line, context).restore();

    const QString logged = QString::fromUtf8(folder.readFile(QStringLiteral("acesso.ini")));
    EXPECT_TRUE(logged.contains(QStringLiteral("Falha na abertura da porta serial COM0: porta 0 inexistente (chave "
                                               "\"Porta de Leitura da Catraca\"")))
        << logged.toStdString();
    // The entry ends with the caller name Fecha_Acesso, in the same form as the failing AccessEnd
    // step's entry.
    EXPECT_TRUE(logged.contains(QStringLiteral(":: Fecha_Acesso")));
}
