/*
 * Runs SerialTurnstileLine inside a Station that wires it to the release dispatch, the serial
 * pulse, the idle-line restore and the access end, over fake serial lines that journal every call.
 * The first table sets ini keys per turnstile mode, calls LiberaAcesso, fires the pulse-end timer
 * and then the access end, and compares the journal after each step. The second table drives
 * releases, line events and timers in order to check when the pulse ends the access. Two further
 * tests run a real serial port on a pseudo-terminal.
 */
#include "turnstiles/serial/SerialTurnstileLine.h"

#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "core/SerialPortLine.h"
#include "handoff/AccessEnd.h"
#include "handoff/IdleTurnstileLine.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/ReleaseFakes.h"
#include "handoff/ReleaseTimers.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <gtest/gtest.h>

using handoff_testing::FakeContext;
using handoff_testing::FakeSerialLine;
using handoff_testing::Journal;

namespace {

const QString Port3 = QStringLiteral("Porta de Leitura da Catraca=3");
const QString PortY = QStringLiteral("Porta de Leitura da Catraca=Y");
const QString Digicom = QStringLiteral("Catraca DIGICOM (SIM/NÃO)=SIM");
const QString Pin7 = QStringLiteral("Acionamento pino 7 RTS (SIM/NÃO)=SIM");
const QString Bidirectional = QStringLiteral("Uso em modo DELL bidirecional DTR - RTS (SIM/NÃO)=SIM");
const QString Tecnibra = QStringLiteral("Catraca TECNIBRA (SIM/NÃO)=SIM");
const QString Inverted = QStringLiteral("Utilizar lógica invertida (SIM/NÃO)=SIM");
const QString Continuous = QStringLiteral("Pulso continuo para catraca (SIM/NÃO)=SIM");

// Builds the key for the DELL character count. In the first table a count of 2 gives a two-byte
// write on MSComm1, and 3 on port Y gives a three-byte write on the keypad line.
QString dellCount(int n)
{
    return QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)=%1").arg(n);
}

// Takes the period as raw text, so values outside a timer's range can be written; the tests use 0
// and 70000.
QString pulseEnd(const char *ms)
{
    return QStringLiteral("Tempo Timer Retorno (1000 é 1s,default em 250)=") + QLatin1String(ms);
}

struct Folder
{
    explicit Folder(const QStringList &ini) { folder.writeIni(QStringList{QStringLiteral("[Geral]")} + ini); }
    // Flushes the error log before counting its keys, so lines still buffered are counted too.
    int errorLines() const
    {
        core::flushErrorLog();
        return int(core::IniFile(folder.iniPath()).keys(core::ErrorLogSection).size());
    }

    testing_support::StationFolder folder;
};

// The turnstile line with its neighbours: the release dispatch raises it, the end of the
// access puts it back at rest.
struct Station : Folder
{
    // When turnstile is given, it replaces the fake MSComm1 and mscomm1 refers to it; the pulse
    // and idle line below are built on whichever line that is.
    explicit Station(const QStringList &ini, bool finalizarNoRebote = true, core::SerialLine *turnstile = nullptr)
        : Folder(ini)
        , mscomm1(turnstile ? *turnstile : fakeLine)
    {
        timers.setReleaseTimeoutMs(5000);
        // Only MSComm1 changes state in these tests; the keypad line is written to on port Y.
        keypad.setOpen(true); // held open from start-up
        // Pauses are recorded in the journal rather than waited out, so a pino 7 release shows
        // "pause 150" among its calls.
        pulse.setPause([this](int ms) { journal.append(QStringLiteral("pause %1").arg(ms)); });
        // The line's callback ends the access through AccessEnd, which runs the steps that
        // endSteps supplies.
        line = std::make_unique<turnstiles::SerialTurnstileLine>(pulse.settings(), finalizarNoRebote, mscomm1, timers,
                                                                 context, [this] { end.Fecha_Acesso(); });
    }

    // What happened to the lines and to PulsoON since the last call.
    QStringList lineCalls()
    {
        QStringList calls;
        for (const QString &call : std::as_const(journal)) {
            // Of the context entries, only the PulsoON ones are kept. Clearing the journal means
            // each call returns just one step's calls.
            if (!call.startsWith(QLatin1String("context:")) || call.contains(QLatin1String("PulsoON")))
                calls.append(call);
        }
        journal.clear();
        return calls;
    }
    // Raised means MSComm1 is open with RTS up.
    bool raised() const { return mscomm1.isOpen() && mscomm1.rts(); }
    // The access end stops the release timers and restores the idle line, and counts itself in
    // accessEnds in place of clearing a screen message.
    handoff::AccessEnd::Steps endSteps()
    {
        handoff::AccessEnd::Steps steps;
        steps.stopReleaseTimers = [this] { timers.stopReleaseTimers(); };
        steps.restoreSerialLine = [this] { idle.restore(); };
        steps.clearMessage = [this] { ++accessEnds; };
        return steps;
    }

    Journal journal;
    testing_support::RecordingScreen screen;
    FakeContext context{journal};
    FakeSerialLine fakeLine{QStringLiteral("MSComm1"), journal};
    FakeSerialLine keypad{QStringLiteral("MSCommTeclado"), journal};
    // Declared after fakeLine and keypad so it can bind in the initialiser list; pulse and idle,
    // declared below it, take its address.
    core::SerialLine &mscomm1;
    handoff::ReleaseTimers timers;
    // The settings read the ini written by Folder, whose constructor runs first because Folder is
    // the base class.
    handoff::SerialPulse pulse{handoff::SerialTurnstileSettings::read(), {&mscomm1, &keypad, nullptr}, timers, context};
    handoff::ReleaseDispatch dispatch{handoff::ReleaseSettings::read(), context, screen, timers, pulse};
    handoff::IdleTurnstileLine idle{pulse.settings(), &mscomm1, context};
    handoff::AccessEnd end{endSteps()};
    int accessEnds = 0;
    std::unique_ptr<turnstiles::SerialTurnstileLine> line;
};

TEST(SerialTurnstileLine, EveryModeGoesThroughItsWholeCycle)
{
    // Journal pieces for raising the line, dropping it back to rest, and reopening it at rest with
    // RTS handshake; the expected lists are built from them.
    const QStringList Raised = {"MSComm1: rts up", "MSComm1: dtr up", "MSComm1: open"};
    const QStringList Dropped = {"MSComm1: rts down", "MSComm1: handshake none", "MSComm1: close",
                                 "context: PulsoON hidden"};
    const QStringList Reopened = {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: rts up",
                                  "MSComm1: handshake rts", "MSComm1: open"};
    const QStringList Port3At9600 = {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1"};
    const QStringList DigicomBytes = {"MSComm1: write 02", "MSComm1: write 02", "MSComm1: write 00",
                                      "MSComm1: write 44", "MSComm1: write 44"};
    const QString Shown = QStringLiteral("context: PulsoON shown");
    const struct
    {
        const char *mode;
        QStringList ini;
        // Inverted logic and Tecnibra rest with MSComm1 open. Inverted logic drops the line on
        // release and reopens it at the access end, while Tecnibra closes and reopens it within
        // the release itself.
        bool openAtRest;
        QStringList release;
        QStringList pulseEnd;
        QStringList accessEnd;
    } cases[] = {
        {"plain pulse", {Port3}, false, Port3At9600 + Raised + QStringList{Shown}, Dropped, Dropped},
        {"DIGICOM",
         {Port3, Digicom},
         false,
         QStringList{"MSComm1: port 3", "MSComm1: settings 115200,N,8,1"} + Raised + DigicomBytes + QStringList{Shown},
         Dropped,
         Dropped},
        {"pino 7 of a DIGICOM turnstile",
         {Port3, Digicom, Pin7},
         false,
         QStringList{"MSComm1: port 3", "MSComm1: settings 115200,N,8,1", "MSComm1: handshake none",
                     "MSComm1: settings 9600,N,8,1", "MSComm1: rts down", "MSComm1: dtr down", "MSComm1: open",
                     "pause 150", "MSComm1: rts up"}
             + DigicomBytes + QStringList{Shown},
         Dropped,
         Dropped},
        {"DELL characters",
         {Port3, dellCount(2)},
         false,
         Port3At9600 + Raised + QStringList{"MSComm1: write 41 41", Shown},
         Dropped,
         Dropped},
        {"Comando foca",
         {Port3, QStringLiteral("Comando foca=Ab")},
         false,
         Port3At9600 + Raised + QStringList{"MSComm1: write 41 62", Shown},
         Dropped,
         Dropped},
        {"inverted logic", {Port3, Inverted}, true, Dropped, Dropped, Reopened + QStringList{Shown}},
        {"Tecnibra serial",
         {Port3, Tecnibra},
         true,
         QStringList{"MSComm1: rts down", "MSComm1: handshake none", "MSComm1: close"} + Reopened
             + QStringList{Shown},
         {},
         {}},
        {"Y, DELL bidirectional",
         {PortY, Bidirectional},
         false,
         {Shown, "MSCommTeclado: rts up", "MSCommTeclado: dtr up"},
         {},
         {}},
        {"Y, DELL characters",
         {PortY, dellCount(3)},
         false,
         {Shown, "MSCommTeclado: write 41 41 41", "context: PulsoON hidden"},
         Dropped,
         {}},
    };
    // The Y-port modes act on the keypad line: bidirectional raises its RTS and DTR, and DELL
    // characters writes to it and hides PulsoON.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Station station(c.ini);
        // Sets the mode's rest state before the release.
        station.fakeLine.setOpen(c.openAtRest);

        station.dispatch.LiberaAcesso({}, false);
        EXPECT_EQ(station.lineCalls(), c.release);
        // Every mode starts the pulse-end timer on release, including the ones whose pulse end
        // then makes no calls.
        EXPECT_TRUE(station.timers.timerSimulaRetorno().isActive());

        station.line->TimerSimulaRetorno_Timer();
        EXPECT_EQ(station.lineCalls(), c.pulseEnd);
        EXPECT_FALSE(station.timers.timerSimulaRetorno().isActive());

        station.end.Timer2_Timer();
        EXPECT_EQ(station.lineCalls(), c.accessEnd);
        // After the access end each mode is back where it started, so the line is open only in the
        // modes that rest open.
        EXPECT_EQ(station.mscomm1.isOpen(), c.openAtRest) << "back at rest";
        EXPECT_EQ(station.errorLines(), 0);
    }
}

TEST(SerialTurnstileLine, TheTurnstilesPulseEndsTheAccessOnlyWhenItMay)
{
    // Event raises a line event on MSComm1; WindowOver, PulseEnd and TimeOut call the
    // pulse-window, pulse-end and access-end timer slots directly.
    enum Action { Release, Event, WindowOver, PulseEnd, TimeOut };
    struct Step
    {
        Action action;
        int accessEnds;
        // Checked after every step: accessEnds is the running total of access ends, and raised is
        // whether MSComm1 is open with RTS up.
        bool raised;
    };
    const struct
    {
        const char *name;
        QStringList ini;
        bool finalizarNoRebote;
        bool raisedAtRest;
        // The interval the pulse-end timer gets from the ini: 250 by default, 0 when 0 is set, and
        // 250 again for 70000, which is not accepted as a period.
        int pulseEndMs;
        QList<Step> steps;
    } cases[] = {
        {"default keys: an event inside 400 ms is ignored, the pulse ends after 250 ms",
         {Port3},
         true,
         false,
         250,
         {{Release, 0, true}, {Event, 0, true}, {PulseEnd, 0, false}}},
        {"a period of 0 never ends the pulse: the access does",
         {Port3, pulseEnd("0")},
         true,
         false,
         0,
         {{Release, 0, true}, {WindowOver, 0, true}, {Event, 1, false}}},
        {"a period that is no timer period is the default", {Port3, pulseEnd("70000")}, true, false, 250, {}},
        {"continuous pulse: the rebound after 400 ms ends the access",
         {Port3, Continuous},
         true,
         false,
         250,
         {{Release, 0, true}, {Event, 0, true}, {WindowOver, 0, true}, {Event, 1, false}}},
        {"continuous pulse without the rebound: the release time-out ends it",
         {Port3, Continuous},
         false,
         false,
         250,
         {{Release, 0, true}, {WindowOver, 0, true}, {Event, 0, true}, {TimeOut, 1, false}}},
        {"Tecnibra: an event inside 400 ms ends the access",
         {Port3, Tecnibra},
         true,
         true,
         250,
         {{Release, 0, true}, {Event, 1, true}}},
        {"inverted logic at rest: an event ends the access and the line stays raised",
         {Port3, Inverted},
         true,
         true,
         250,
         {{Event, 1, true}, {Event, 2, true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Station station(c.ini, c.finalizarNoRebote);
        // Modes that rest raised start with the fake line open and RTS up, as the idle line leaves
        // them.
        station.fakeLine.setOpen(c.raisedAtRest);
        station.fakeLine.setRts(c.raisedAtRest);
        EXPECT_EQ(station.timers.timerSimulaRetorno().interval(), c.pulseEndMs);

        for (const Step &step : c.steps) {
            switch (step.action) {
            case Release:
                station.dispatch.LiberaAcesso({}, false);
                // The pulse-end timer starts only for a positive period without Continuous. With
                // period 0 or a continuous pulse it stays stopped, so only a line event or the
                // time-out ends the access.
                EXPECT_EQ(station.timers.timerSimulaRetorno().isActive(),
                          c.pulseEndMs > 0 && !c.ini.contains(Continuous));
                break;
            case Event:
                station.fakeLine.raiseEvent();
                break;
            case WindowOver:
                station.timers.TimerPulso_Timer();
                break;
            case PulseEnd:
                station.line->TimerSimulaRetorno_Timer();
                break;
            case TimeOut:
                station.end.Timer2_Timer();
                break;
            }
            // The action is printed as a number, so a failure names the step where it happened.
            EXPECT_EQ(station.accessEnds, step.accessEnds) << "step " << int(step.action);
            EXPECT_EQ(station.raised(), step.raised) << "step " << int(step.action);
        }
        EXPECT_EQ(station.errorLines(), 0);
    }
}

TEST(SerialTurnstileLine, DigicomOnPino7RunsAt9600AndWritesItsFiveBytes)
{
    // A real port on a pseudo-terminal shows what reaches the wire: with DIGICOM on pino 7 the
    // port runs at 9600, not DIGICOM's 115200, and receives the same five bytes the fake-line case
    // journals.
    testing_support::PseudoTerminal pty;
    ASSERT_FALSE(pty.path().isEmpty());
    core::SerialPortLine line;
    Station station({QStringLiteral("Porta de Leitura da Catraca=") + pty.path(), Digicom, Pin7}, true, &line);

    station.dispatch.LiberaAcesso({}, false);

    ASSERT_TRUE(line.isOpen());
    EXPECT_EQ(line.device().baudRate(), 9600);
    EXPECT_EQ(pty.read(5), QByteArray("\x02\x02\x00\x44\x44", 5));
    station.line->TimerSimulaRetorno_Timer();
    // The pulse end closes the real port.
    EXPECT_FALSE(line.isOpen());
}

// An empty port key gives port 0. Tecnibra's pulse tries to open it and logs one failure naming
// COM0, while the plain pulse logs nothing; in both cases the port ends closed.
TEST(SerialTurnstileLine, PortZeroNamesNoPort)
{
    const struct
    {
        const char *name;
        QStringList ini;
        int logged;
    } cases[] = {
        {"the Tecnibra pulse logs it", {QStringLiteral("Porta de Leitura da Catraca="), Tecnibra}, 1},
        {"the plain pulse skips it", {QStringLiteral("Porta de Leitura da Catraca=")}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core::SerialPortLine line;
        Station station(c.ini, true, &line);

        station.dispatch.LiberaAcesso({}, false);
        station.line->TimerSimulaRetorno_Timer();
        station.end.Timer2_Timer();

        EXPECT_FALSE(line.isOpen());
        EXPECT_EQ(station.errorLines(), c.logged);
        // The failure text appears in acesso.ini exactly when one error line was logged.
        EXPECT_EQ(station.folder.readFile(QStringLiteral("acesso.ini"))
                      .contains("Falha na abertura da porta serial COM0: a porta não tem dispositivo"),
                  c.logged == 1);
    }
}

} // namespace
