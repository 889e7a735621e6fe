/*
 * Tests of SerialPulse, which drives a serial turnstile release in the mode chosen by the
 * station's INI settings, and of the SerialPortLine it writes through. Each test writes a [Geral]
 * section into a fresh StationFolder and reads it into SerialTurnstileSettings. It builds a
 * SerialPulse over the turnstile, keypad and Actuar lines plus ReleaseTimers and a context, then
 * calls run() and checks the result, failure() and the lines' state. Fake lines and the fake
 * context append to one shared Journal, so a case can assert the exact order of calls across all
 * of them. Real lines on a PseudoTerminal or VanishingPort check which bytes actually reach a
 * device, and tests that change the global ReleaseBound restore it through a scope guard.
 */
#include "handoff/SerialPulse.h"

#include "ReleaseFakes.h"
#include "core/settings/ConfigStore.h"
#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "core/ProgramExit.h"
#include "core/SerialPortLine.h"
#include "handoff/IdleTurnstileLine.h"
#include "handoff/ReleaseTarget.h"
#include "handoff/ReleaseTimers.h"
#include "support/PseudoTerminal.h"
#include "support/StationFolder.h"
#include "support/VanishingPort.h"

#include <QScopeGuard>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace handoff;
using namespace handoff_testing;
using testing_support::PseudoTerminal;
using testing_support::StationFolder;

namespace {

// Puts each test's key lines under a [Geral] header, so a case lists only the keys it sets.
QStringList serialIni(const QStringList &lines)
{
    return QStringList{QStringLiteral("[Geral]")} + lines;
}

} // namespace

// Table-driven: each case is a mode's settings and the exact, ordered journal that one release
// must produce across the three lines and the context.
TEST(SerialPulse, EachModeDrivesItsLines)
{
    const QString Port3 = QStringLiteral("Porta de Leitura da Catraca=3");
    const QString PortY = QStringLiteral("Porta de Leitura da Catraca=Y");
    const QString Digicom = QStringLiteral("Catraca DIGICOM (SIM/NÃO)=SIM");
    const QString Bidirectional = QStringLiteral("Uso em modo DELL bidirecional DTR - RTS (SIM/NÃO)=SIM");
    const QString Tecnibra = QStringLiteral("Catraca TECNIBRA (SIM/NÃO)=SIM");
    const QString Inverted = QStringLiteral("Utilizar lógica invertida (SIM/NÃO)=SIM");
    // Takes the count as text so that empty, non-numeric and oversized values can be written
    // exactly as a user might type them.
    const auto count = [](const char *n) {
        return QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)=") + QLatin1String(n);
    };

    // The default member initialisers let most rows omit the trailing refused and heldOpen fields.
    const struct
    {
        const char *mode;
        QStringList ini;
        // Expected calls, in order. For example, a count of 2 journals "write 41 41", the byte 'A'
        // twice, and foca's "Fx1" journals as 46 78 31.
        QStringList calls;
        // True only in the rows that drive the keypad port; the rows on the turnstile's own line
        // expect both release timers idle.
        bool releaseTimersStarted;
        bool refused = false; // the turnstile's port does not open: a failed release naming it
        bool heldOpen = false; // the turnstile's line is open before the release
    } cases[] = {
        {"ordinary",
         {Port3},
         {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: rts up", "MSComm1: dtr up", "MSComm1: open",
          "context: PulsoON shown"},
         false},
        {"ordinary, characters, DIGICOM and foca, in that order",
         {Port3, Digicom, count("2"), QStringLiteral("Comando foca=Fx1")},
         {"MSComm1: port 3", "MSComm1: settings 115200,N,8,1", "MSComm1: rts up", "MSComm1: dtr up", "MSComm1: open",
          "MSComm1: write 41 41", "MSComm1: write 02", "MSComm1: write 02", "MSComm1: write 00", "MSComm1: write 44",
          "MSComm1: write 44", "MSComm1: write 46 78 31", "context: PulsoON shown"},
         false},
        {"ordinary, empty count writes nothing",
         {Port3, count("")},
         {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: rts up", "MSComm1: dtr up", "MSComm1: open",
          "context: PulsoON shown"},
         false},
        {"ordinary, a count above 65535 set after start-up writes nothing",
         {Port3, count("65536")},
         {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: rts up", "MSComm1: dtr up", "MSComm1: open",
          "context: PulsoON shown"},
         false},
        {"pin 7 runs at 9600 also for DIGICOM",
         {Port3, Digicom, QStringLiteral("Acionamento pino 7 RTS (SIM/NÃO)=SIM")},
         {"MSComm1: port 3", "MSComm1: settings 115200,N,8,1", "MSComm1: handshake none",
          "MSComm1: settings 9600,N,8,1", "MSComm1: rts down", "MSComm1: dtr down", "MSComm1: open", "pause 150",
          "MSComm1: rts up", "MSComm1: write 02", "MSComm1: write 02", "MSComm1: write 00", "MSComm1: write 44",
          "MSComm1: write 44", "context: PulsoON shown"},
         false},
        {"Actuar wins over every other mode",
         {QStringLiteral("Catraca actuar (SIM/NÃO)=SIM"), QStringLiteral("Porta de leitura da catraca actuar=Y"),
          Tecnibra, Inverted},
         {"context: PulsoON shown", "MSCommActuar: rts up"},
         false},
        {"keypad port, bidirectional",
         {PortY, Bidirectional},
         {"context: PulsoON shown", "MSCommTeclado: rts up", "MSCommTeclado: dtr up"},
         true},
        {"keypad port, characters",
         {QStringLiteral("Porta de Leitura da Catraca=y"), count("3")},
         {"context: PulsoON shown", "MSCommTeclado: write 41 41 41", "context: PulsoON hidden"},
         true},
        {"keypad port, a pulse of 200 characters in one write",
         {PortY, count("200")},
         {"context: PulsoON shown", QStringLiteral("MSCommTeclado: write ") + QStringList(200, "41").join(' '),
          "context: PulsoON hidden"},
         true},
        {"Tecnibra wins over inverted logic",
         {Port3, Tecnibra, Inverted},
         {"MSComm1: rts down", "MSComm1: handshake none", "MSComm1: close", "MSComm1: port 3",
          "MSComm1: settings 9600,N,8,1", "MSComm1: rts up", "MSComm1: handshake rts", "MSComm1: open",
          "context: PulsoON shown"},
         false},
        {"inverted logic",
         {Port3, Inverted},
         {"MSComm1: rts down", "MSComm1: handshake none", "MSComm1: close", "context: PulsoON hidden"},
         false,
         false,
         true},
        {"inverted logic whose held line was lost: held again, then dropped",
         {Port3, Inverted},
         {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: rts up", "MSComm1: handshake rts",
          "MSComm1: open", "MSComm1: rts down", "MSComm1: handshake none", "MSComm1: close",
          "context: PulsoON hidden"},
         false},
        {"ordinary, still up from the release before: driven again as it is",
         {Port3, count("1")},
         {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: rts up", "MSComm1: dtr up",
          "MSComm1: write 41", "context: PulsoON shown"},
         false,
         false,
         true},
        {"pin 7, still up from the release before: dropped and raised again",
         {Port3, QStringLiteral("Acionamento pino 7 RTS (SIM/NÃO)=SIM")},
         {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: handshake none", "MSComm1: settings 9600,N,8,1",
          "MSComm1: rts down", "MSComm1: dtr down", "pause 150", "MSComm1: rts up", "context: PulsoON shown"},
         false,
         false,
         true},
        {"ordinary on a port that does not open: nothing written, no pulse shown",
         {Port3, count("2")},
         {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: rts up", "MSComm1: dtr up", "MSComm1: open"},
         false,
         true},
        {"pin 7 on a port that does not open: no wait",
         {Port3, QStringLiteral("Acionamento pino 7 RTS (SIM/NÃO)=SIM")},
         {"MSComm1: port 3", "MSComm1: settings 9600,N,8,1", "MSComm1: handshake none", "MSComm1: settings 9600,N,8,1",
          "MSComm1: rts down", "MSComm1: dtr down", "MSComm1: open"},
         false,
         true},
        {"Tecnibra on a port that does not open: no pulse shown",
         {Port3, Tecnibra},
         {"MSComm1: rts down", "MSComm1: handshake none", "MSComm1: close", "MSComm1: port 3",
          "MSComm1: settings 9600,N,8,1", "MSComm1: rts up", "MSComm1: handshake rts", "MSComm1: open",
          "context: PulsoON hidden"},
         false,
         true},
    };

    // Every case gets a fresh folder, journal, fakes and timers, so no setting, open state or
    // timer carries over from the row before.
    for (const auto &c : cases) {
        // Failed expectations are tagged with the row's mode text.
        SCOPED_TRACE(c.mode);
        StationFolder folder;
        folder.writeIni(serialIni(c.ini));
        Journal journal;
        FakeContext context(journal);
        // The three fakes share one journal, and their names prefix each entry, so the journal
        // shows which line got each call and in what order.
        FakeSerialLine turnstile(QStringLiteral("MSComm1"), journal);
        FakeSerialLine keypad(QStringLiteral("MSCommTeclado"), journal);
        FakeSerialLine actuar(QStringLiteral("MSCommActuar"), journal);
        // A refusing fake fails its open, which the refused rows expect to surface as failure
        // 8002.
        turnstile.refuses = c.refused;
        turnstile.setOpen(c.heldOpen);
        keypad.setOpen(true); // the keypad's and the Actuar sensors' ports are held open from start-up
        actuar.setOpen(true);
        ReleaseTimers timers;
        timers.setReleaseTimeoutMs(5000);
        // The settings are read here, after the INI has been written, so the pulse sees this row's
        // keys.
        SerialPulse pulse(SerialTurnstileSettings::read(), {&turnstile, &keypad, &actuar}, timers, context);
        // The pin 7 wait is journaled instead of slept, which is why "pause 150" appears in those
        // rows and is absent where the open failed.
        pulse.setPause([&](int ms) { journal.append(QStringLiteral("pause %1").arg(ms)); });

        // run() is expected to report success in every row except those whose turnstile port
        // refuses to open.
        EXPECT_EQ(pulse.run(), !c.refused);

        EXPECT_EQ(journal, c.calls);
        ASSERT_EQ(pulse.failure().has_value(), c.refused);
        // Port value 3 must appear in the message as COM3 (/dev/ttyS2), followed by the INI key
        // the port came from.
        if (c.refused) {
            EXPECT_EQ(pulse.failure()->number(), 8002);
            EXPECT_TRUE(pulse.failure()->description().startsWith(
                QStringLiteral("Falha na abertura da porta serial COM3 (/dev/ttyS2): porta de teste fechada (chave "
                               "\"Porta de Leitura da Catraca\"")));
        }
        // Both release timers are expected to run only after a keypad-port release, matching the
        // releaseTimersStarted column.
        EXPECT_EQ(timers.releaseTimeout().isActive(), c.releaseTimersStarted);
        EXPECT_EQ(timers.timerPulso().isActive(), c.releaseTimersStarted);
        // Only the row whose mode text starts with "Actuar" should leave the Actuar release marked
        // active.
        EXPECT_EQ(pulse.actuarRelease().liberacaoActuarAtiva, QByteArray(c.mode).startsWith("Actuar"));
    }
}

// A device that holds the line back (RTS/CTS flow control): the system keeps the bytes it took
// until the device resumes, after the given number of looks, or never (-1). A pseudo-terminal
// hands its bytes on at once.
class HeldBackLine : public core::SerialPortLine
{
public:
    // Counts down once per look; -1 never reaches zero, so the queue never empties. It is mutable
    // because outputQueued is const.
    mutable int looksUntilResumed = -1;

protected:
    // Reports two bytes still queued until the countdown hits zero. Starting from 3, looks one to
    // three each return 2 while the count falls to 0, and the fourth look returns 0.
    int outputQueued() const override
    {
        if (looksUntilResumed == 0)
            return 0;
        if (looksUntilResumed > 0)
            --looksUntilResumed;
        return 2;
    }
};

// A release's characters count once the device took them, not once the system did: a device that
// holds them back past the release bound fails the release and its port is closed, one that
// resumes within the bound takes them. The same on the turnstile's own line and the keypad port.
TEST(SerialPulse, AReleasesCharactersCountOnceTheDeviceTookThem)
{
    // Puts the default bound back even when an ASSERT leaves the loop early, so later tests are
    // unaffected.
    const QScopeGuard restoreBound([] { ReleaseBound::setMs(ReleaseBound::DefaultMs); });
    // A 100 ms bound lets the held-back rows fail quickly.
    ReleaseBound::setMs(100);
    const struct
    {
        const char *name;
        bool throughKeypad;
        int looksUntilResumed;
        bool reached;
    } cases[] = {
        {"turnstile's line, held back", false, -1, false},
        {"turnstile's line, resumes", false, 3, true},
        {"keypad port, held back", true, -1, false},
        {"keypad port, resumes", true, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal device;
        ASSERT_FALSE(device.path().isEmpty());
        StationFolder folder;
        // Y sends the release through the keypad port; otherwise the pseudo-terminal's path is the
        // turnstile's port. A count of 2 matches the "2 de 2 bytes" the failure must name.
        folder.writeIni(serialIni(
            {QStringLiteral("Porta de Leitura da Catraca=") + (c.throughKeypad ? QStringLiteral("Y") : device.path()),
             QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)=2")}));
        Journal journal;
        FakeContext context(journal);
        HeldBackLine turnstile;
        HeldBackLine keypad;
        // Only the line the mode writes to is held back; the other line is never used.
        HeldBackLine &driven = c.throughKeypad ? keypad : turnstile;
        driven.looksUntilResumed = c.looksUntilResumed;
        // The keypad port is opened beforehand, as start-up leaves it, while the turnstile's line
        // is opened by the pulse itself.
        if (c.throughKeypad) {
            keypad.setPort(device.path());
            ASSERT_TRUE(keypad.open());
        }
        ReleaseTimers timers;
        // No Actuar line is given, since none of these rows selects that mode.
        SerialPulse pulse(SerialTurnstileSettings::read(), {&turnstile, &keypad, nullptr}, timers, context);

        EXPECT_EQ(pulse.run(), c.reached);

        // A release that reached the device leaves its port open, and one held back past the bound
        // closes it.
        EXPECT_EQ(driven.isOpen(), c.reached);
        if (!c.reached) {
            ASSERT_TRUE(pulse.failure().has_value());
            EXPECT_TRUE(pulse.failure()->description().contains(
                QStringLiteral(": 2 de 2 bytes ainda na fila da porta no tempo limite")))
                << pulse.failure()->description().toStdString();
        }
    }
}

// Checks the start-up validation table first, then shows that a release made with a refused
// setting fails instead of ending the program.
TEST(SerialPulse, CountsThatReleaseNothingOrFloodTheLineAreRefusedAtStartUpAndFailTheRelease)
{
    const QString PortY = QStringLiteral("Porta de Leitura da Catraca=Y");
    const QString Port3 = QStringLiteral("Porta de Leitura da Catraca=3");
    const auto count = [](const char *n) {
        return QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)=") + QLatin1String(n);
    };
    // The refusal message expected for any count the keypad mode cannot use, and for any count
    // above 65535.
    const QString Refused = QStringLiteral("ERRO: Defina o tempo para acionamento Y");
    const struct
    {
        QStringList ini;
        QString error;
    } cases[] = {
        {{PortY}, Refused},
        {{PortY, count("dez")}, Refused},
        {{PortY, count(" 4 ")}, QString()},
        {{PortY, count("200")}, QString()},
        {{PortY, count("65535")}, QString()},
        {{PortY, count("65536")}, Refused},
        {{PortY, count("-1")}, Refused},
        {{PortY, count("2147483648")}, Refused},
        {{PortY, QStringLiteral("Uso em modo DELL bidirecional DTR - RTS (SIM/NÃO)=SIM")}, QString()},
        {{Port3}, QString()},
        {{Port3, count("dez")}, QString()},
        {{Port3, count("65535")}, QString()},
        {{Port3, count("65536")}, Refused},
        {{Port3, count("2147483647")}, Refused},
        {{Port3, count("2147483647"), QStringLiteral("Catraca TECNIBRA (SIM/NÃO)=SIM")}, QString()},
        {{Port3, count("2147483647"), QStringLiteral("Utilizar lógica invertida (SIM/NÃO)=SIM")}, QString()},
        {{QStringLiteral("Catraca actuar (SIM/NÃO)=SIM"), count("2147483647")}, QString()},
    };
    // Each row writes its own folder, so only that row's keys are read.
    for (const auto &c : cases) {
        StationFolder folder;
        folder.writeIni(serialIni(c.ini));
        EXPECT_EQ(serialPulseSettingError(SerialTurnstileSettings::read()), c.error) << c.ini.join(';').toStdString();
    }

    StationFolder folder;
    folder.writeIni(serialIni({QStringLiteral("Porta de Leitura da Catraca=Y")}));
    core::setExitHandler([](int) {});
    Journal journal;
    FakeContext context(journal);
    FakeSerialLine keypad(QStringLiteral("MSCommTeclado"), journal);
    ReleaseTimers timers;
    // Y without a count is one of the refused settings above, so this pulse has nothing valid to
    // send.
    SerialPulse pulse(SerialTurnstileSettings::read(), {nullptr, &keypad, nullptr}, timers, context);

    keypad.setOpen(true);

    // The release is expected to fail rather than report a turnstile it never reached.
    EXPECT_FALSE(pulse.run()) << "nothing reached the turnstile";

    EXPECT_FALSE(core::programEnded());
    // Only the pulse indicator is shown and hidden; nothing is written to the keypad line.
    EXPECT_EQ(journal,
              (QStringList{QStringLiteral("context: PulsoON shown"), QStringLiteral("context: PulsoON hidden")}));
    ASSERT_TRUE(pulse.failure().has_value());
    EXPECT_TRUE(pulse.failure()->description().startsWith(Refused)) << pulse.failure()->description().toStdString();
    EXPECT_TRUE(pulse.failure()->description().contains(
        QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)")));
    // Clears the handler installed above, so later tests do not inherit it.
    core::setExitHandler({});
}

// On a real line, one release must open the port, raise RTS and write the count's 'A's, then the
// DIGICOM bytes, then the foca command, in that order.
TEST(SerialPortLine, OrdinaryPulseBytesReachTheLine)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.path().isEmpty());
    StationFolder folder;
    folder.writeIni(serialIni({QStringLiteral("Porta de Leitura da Catraca=") + pty.path(),
                               QStringLiteral("Catraca DIGICOM (SIM/NÃO)=SIM"),
                               QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)=3"),
                               QStringLiteral("Comando foca=FOCA")}));
    Journal journal;
    FakeContext context(journal);
    core::SerialPortLine line;
    ReleaseTimers timers;
    SerialPulse pulse(SerialTurnstileSettings::read(), {&line, nullptr, nullptr}, timers, context);

    pulse.run();

    ASSERT_TRUE(line.isOpen());
    EXPECT_TRUE(line.rts());
    // The length is given explicitly because the embedded zero byte would otherwise end the
    // literal early.
    const QByteArray expected = QByteArray("AAA") + QByteArray("\x02\x02\x00\x44\x44", 5) + "FOCA";
    EXPECT_EQ(pty.read(expected.size()), expected);
    // setPort must refuse while the port is open, and the pulse above leaves it open.
    EXPECT_FALSE(line.setPort(QStringLiteral("4"))) << "the port cannot change while it is open";
}

TEST(SerialPortLine, ArrivingBytesRaiseTheLineEvent)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.path().isEmpty());
    core::SerialPortLine line;
    int events = 0;
    // Counts line events, so the test can wait for at least one event after the device writes.
    line.setCommHandler([&] { ++events; });
    ASSERT_TRUE(line.setPort(pty.path()));
    ASSERT_TRUE(line.setSettings(QStringLiteral("2400,N,8,1")));
    // An unknown parity letter must be rejected, and the 2400 settings set before it stay in force
    // for the open.
    EXPECT_FALSE(line.setSettings(QStringLiteral("9600,X,8,1")));
    ASSERT_TRUE(line.open());

    ASSERT_TRUE(pty.write("123\r\n"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return events > 0; }, 2000));
    QByteArray received;
    // Bytes may arrive over several reads, so they are gathered until all five are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (received += line.readAll()).size() == 5; }, 2000));
    EXPECT_EQ(received, QByteArray("123\r\n"));
    line.close();
    EXPECT_FALSE(line.isOpen());
}

// Every serial mode on a real line: a release on a live pseudo-terminal (which has no modem lines
// and says so) reaches the turnstile; once the device has gone (its port still open answers EIO,
// its path names nothing) the release reaches none, names the port and closes it, so nothing
// reads or writes a dead device; once it is back the next release opens the port again and
// reaches the turnstile, whichever port the mode drives.
TEST(SerialPulse, AReleaseOnALineWhoseDeviceHasGoneReachesNoTurnstileUntilItComesBack)
{
    // Names which line a mode drives, so the same checks apply to the turnstile, keypad and Actuar
    // ports.
    enum class Port { Turnstile, Keypad, Actuar };
    const QString Inverted = QStringLiteral("Utilizar lógica invertida (SIM/NÃO)=SIM");
    const QString Dell1 = QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)=1");
    const struct
    {
        const char *mode;
        QStringList ini; // "%1" stands for the device's path
        Port port;
        bool pulseEnds;      // the line is closed again before the device goes
        const char *failure; // how the failure begins, before the path
    } cases[] = {
        {"plain pulse, its line closed", {"Porta de Leitura da Catraca=%1", Dell1}, Port::Turnstile, true,
         "Falha na abertura da porta serial "},
        {"plain pulse lasting until the access ends", {"Porta de Leitura da Catraca=%1", Dell1}, Port::Turnstile,
         false, "Falha no acionamento da porta serial "},
        {"pin 7, still up", {"Porta de Leitura da Catraca=%1", "Acionamento pino 7 RTS (SIM/NÃO)=SIM"},
         Port::Turnstile, false, "Falha no acionamento da porta serial "},
        {"DIGICOM, still up", {"Porta de Leitura da Catraca=%1", "Catraca DIGICOM (SIM/NÃO)=SIM"}, Port::Turnstile,
         false, "Falha no acionamento da porta serial "},
        {"inverted logic, held", {"Porta de Leitura da Catraca=%1", Inverted}, Port::Turnstile, false,
         "Falha no acionamento da porta serial "},
        {"Tecnibra", {"Porta de Leitura da Catraca=%1", "Catraca TECNIBRA (SIM/NÃO)=SIM"}, Port::Turnstile, false,
         "Falha na abertura da porta serial "},
        {"keypad port, bidirectional",
         {"Porta de Leitura da Catraca=Y", "Uso em modo DELL bidirecional DTR - RTS (SIM/NÃO)=SIM"}, Port::Keypad,
         false, "Falha no acionamento da porta serial "},
        {"keypad port, characters", {"Porta de Leitura da Catraca=Y", Dell1}, Port::Keypad, false,
         "Falha no acionamento da porta serial "},
        {"Actuar", {"Catraca actuar (SIM/NÃO)=SIM", "Porta de leitura da catraca actuar=%1"}, Port::Actuar, false,
         "Falha no acionamento da porta serial "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        testing_support::VanishingPort device;
        ASSERT_FALSE(device.path().isEmpty());
        QStringList ini;
        // Replaces "%1" with this row's device path; lines without it are kept as written.
        for (const QString &line : c.ini)
            ini.append(line.contains(QLatin1String("%1")) ? line.arg(device.path()) : line);
        StationFolder folder;
        folder.writeIni(serialIni(ini));
        Journal journal;
        FakeContext context(journal);
        core::SerialPortLine turnstile;
        // One held line is passed as both the keypad and the Actuar line, because each row drives
        // at most one of them.
        core::SerialPortLine held; // the keypad's or the Actuar sensors' port, open for the run
        ReleaseTimers timers;
        const SerialTurnstileSettings settings = SerialTurnstileSettings::read();
        SerialPulse pulse(settings, {&turnstile, &held, &held}, timers, context);
        // The pin 7 wait is skipped so the rows run without sleeping.
        pulse.setPause([](int) {});
        // Restores the turnstile line's rest state; it is used at start and again between
        // releases, so an inverted line is held before each one.
        const IdleTurnstileLine idle(settings, &turnstile, context);
        core::SerialPortLine &driven = c.port == Port::Turnstile ? turnstile : held;
        if (c.port != Port::Turnstile) {
            held.setPort(device.path());
            ASSERT_TRUE(held.open());
        }
        idle.restore(); // the line at rest, as the start-up leaves it

        // The first release on a live device must succeed; if it fails, the failure's text is
        // printed.
        ASSERT_TRUE(pulse.run()) << pulse.failure()->description().toStdString();
        // Either the pulse's line is closed before the device goes, or an inverted line is held
        // again, so the vanishing device is met in each of the states the rows name.
        if (c.pulseEnds)
            turnstile.close();
        else if (settings.logicaInvertida)
            idle.restore();
        device.vanish();

        // With the device gone, the release must fail with 8002, starting with the row's failure
        // text and the device path, and must close the port it drove.
        EXPECT_FALSE(pulse.run());
        ASSERT_TRUE(pulse.failure().has_value());
        EXPECT_EQ(pulse.failure()->number(), 8002);
        EXPECT_TRUE(pulse.failure()->description().startsWith(QLatin1String(c.failure) + device.path()))
            << pulse.failure()->description().toStdString();
        EXPECT_FALSE(driven.isOpen()) << "the failed port is closed";

        // The device returns under the same path; the line is put back at rest, and the next
        // release must open the port again and succeed.
        ASSERT_TRUE(device.comeBack());
        idle.restore();
        EXPECT_TRUE(pulse.run()) << pulse.failure()->description().toStdString();
        // An inverted-logic release ends by closing its line, so only that mode leaves the driven
        // port closed.
        EXPECT_EQ(driven.isOpen(), !settings.logicaInvertida) << "an inverted line is dropped by closing it";
        // A count of 1 must deliver one 'A' to the device; the bidirectional keypad and Actuar
        // modes are checked by RTS being raised instead.
        if (c.ini.contains(Dell1)) {
            EXPECT_EQ(device.terminal()->read(1), QByteArray("A"));
        } else if (c.port != Port::Turnstile) {
            EXPECT_TRUE(held.rts());
        }
    }
}

// One rule for a release's characters, on the turnstile's own line and on the keypad port: the
// device takes them whole within the release bound, or the release fails, naming how many went
// out, and its port is closed with nothing of them kept to be sent later. A line that keeps
// draining takes even the largest count whole.
TEST(SerialPulse, AReleasesCharactersAreWrittenWholeWithinTheBoundOrTheReleaseFails)
{
    // Takes the count as an integer, so the bound can be written from MaxDellCharacters.
    const auto count = [](int n) {
        return QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)=%1").arg(n);
    };
    const QScopeGuard restoreBound([] { ReleaseBound::setMs(ReleaseBound::DefaultMs); });
    // The same three steps run once on the turnstile's own line and once through the keypad port.
    for (const bool throughKeypad : {false, true}) {
        SCOPED_TRACE(throughKeypad ? "keypad port, characters" : "turnstile's line");
        PseudoTerminal device;
        ASSERT_FALSE(device.path().isEmpty());
        const QString port =
            QStringLiteral("Porta de Leitura da Catraca=") + (throughKeypad ? QStringLiteral("Y") : device.path());
        StationFolder folder;
        Journal journal;
        FakeContext context(journal);
        core::SerialPortLine turnstile;
        core::SerialPortLine keypad;
        if (throughKeypad) {
            keypad.setPort(device.path());
            ASSERT_TRUE(keypad.open());
        }
        core::SerialPortLine &driven = throughKeypad ? keypad : turnstile;
        ReleaseTimers timers;
        // The largest allowed count, so the bytes a device that never reads can absorb run out
        // before the bound.
        folder.writeIni(serialIni({port, count(MaxDellCharacters)}));
        SerialPulse pulse(SerialTurnstileSettings::read(), {&turnstile, &keypad, nullptr}, timers, context);

        // The device reads nothing: its line takes a part of the characters and no more.
        ReleaseBound::setMs(50);
        // A short 50 ms bound makes the stalled write fail, and the message must name how many of
        // the full count went out.
        EXPECT_FALSE(pulse.run());
        ASSERT_TRUE(pulse.failure().has_value());
        EXPECT_TRUE(pulse.failure()->description().contains(
            QStringLiteral(" de %1 bytes escritos no tempo limite").arg(MaxDellCharacters)))
            << pulse.failure()->description().toStdString();
        // The failed port is closed, with nothing of the unwritten part kept to be sent later.
        EXPECT_FALSE(driven.isOpen());
        // What had reached the device it may still read; what the port still held went with the failure.
        device.readWaiting();

        // A later three-character release must deliver exactly "AAA", showing that nothing from
        // the failed release follows it.
        folder.writeIni(serialIni({port, count(3)}));
        EXPECT_TRUE(pulse.run()) << pulse.failure()->description().toStdString();
        EXPECT_EQ(device.received(), QByteArray("AAA")) << "nothing of the failed release follows";

        // A 20 s bound and a device that keeps reading let the largest count go through whole.
        ReleaseBound::setMs(20000);
        device.keepDraining();
        folder.writeIni(serialIni({port, count(MaxDellCharacters)}));
        EXPECT_TRUE(pulse.run()) << pulse.failure()->description().toStdString();
        // Waits up to two seconds for the drained bytes to reach the full count, then requires
        // every one of them to be 'A'.
        EXPECT_TRUE(QTest::qWaitFor([&] { return device.drained().size() >= MaxDellCharacters; }, 2000));
        EXPECT_EQ(device.drained(), QByteArray(MaxDellCharacters, 'A'));
    }
}
