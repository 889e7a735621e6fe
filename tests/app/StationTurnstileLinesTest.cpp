#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/startup/StationPorts.h"
#include "fakes/actuar/ActuarPeer.h"
#include "support/DemoFolder.h"
#include "support/PseudoTerminal.h"
#include "support/RefusedPort.h"
#include "support/VanishingPort.h"
#include "turnstiles/actuar/ActuarSensors.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

bool pulseShown(Station &station)
{
    return station.window().findChild<QWidget *>(QStringLiteral("PulsoON"))->isVisible();
}

// An Actuar turnstile driven both ways: the toolbar's release reaches the TCP command and the
// serial line; the release time-out ends a serial release nobody used; the close stops both.
TEST(StationTurnstileLines, TheActuarTurnstileOverTcpAndSerial)
{
    testing_support::DemoFolder demo;
    testing_support::PseudoTerminal sensors;
    ASSERT_FALSE(sensors.path().isEmpty());
    fakes::ActuarPeer turnstile;
    demo.set(QStringLiteral("Catraca actuar (SIM/NÃO)"), QStringLiteral("SIM"));
    demo.set(QStringLiteral("Porta de leitura da catraca actuar"), sensors.path());
    demo.set(QStringLiteral("Modo de funcionamento (0,1,2)"), QStringLiteral("1"));
    demo.set(QStringLiteral("IP da catraca Actuar"), QStringLiteral("127.0.0.1"));
    demo.set(QStringLiteral("Porta actuar (Padrão 1001)"), QString::number(turnstile.port()));
    demo.set(QStringLiteral("Habilitar botão de liberação (SIM/NÃO)"), QStringLiteral("SIM"));
    Station station(noBroadcast(), 0);
    station.window().show();
    ASSERT_TRUE(station.start());
    EXPECT_TRUE(station.actuarSensors().isActive());

    station.window().fechaButton(1)->trigger();

    ASSERT_TRUE(turnstile.waitForCommands(1));
    EXPECT_EQ(turnstile.commands(), QStringList{QStringLiteral("6C 67 75 00")});
    EXPECT_TRUE(station.serialLine(core::StationPorts::Port::Actuar).rts());
    EXPECT_TRUE(pulseShown(station));

    station.tick(Station::Timer::ReleaseTimeout);
    EXPECT_FALSE(station.serialLine(core::StationPorts::Port::Actuar).rts());
    EXPECT_FALSE(pulseShown(station));

    station.window().fechaButton(6)->trigger();
    EXPECT_FALSE(station.actuarSensors().isActive());
    EXPECT_EQ(demo.exitCode, 0);
}

// A serial Actuar whose sensor port went away: its loss is logged when it happens; a member's PIN
// reaches no turnstile, so nothing is recorded, the person is told and the error log names the
// port; once the device is back the next PIN opens the port again, even before the port's watch
// does, raises the release line and is recorded.
TEST(StationTurnstileLines, ASerialActuarWhosePortWentAwayRecordsNothingUntilItIsBack)
{
    testing_support::DemoFolder demo;
    testing_support::VanishingPort sensors;
    ASSERT_FALSE(sensors.path().isEmpty());
    demo.set(QStringLiteral("Catraca actuar (SIM/NÃO)"), QStringLiteral("SIM"));
    demo.set(QStringLiteral("Porta de leitura da catraca actuar"), sensors.path());
    demo.set(QStringLiteral("Modo de funcionamento (0,1,2)"), QStringLiteral("1"));
    Station station(noBroadcast(), 0);
    station.window().show();
    ASSERT_TRUE(station.start());
    core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
    const auto accesses = [] {
        return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"),
                                {QStringLiteral("ACESSO DE ALUNO")})
            .toInt();
    };
    const core::SerialLine &port = station.serialLine(core::StationPorts::Port::Actuar);

    sensors.vanish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.isOpen(); }, 2000)) << "a dead device is not read";
    QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000001"));

    EXPECT_EQ(station.window().lblMensagem()->text(), QStringLiteral("CATRACA NÃO LIBERADA"));
    EXPECT_EQ(accesses(), 0);
    EXPECT_FALSE(pulseShown(station));
    const QStringList logged = demo.folder.errorLog();
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(
        logged[0].contains(QStringLiteral("Porta serial %1 perdida (sensores da catraca Actuar)").arg(sensors.path()))
        && logged[0].endsWith(QStringLiteral(":: TimerActuar_Timer")))
        << logged[0].toStdString();
    EXPECT_TRUE(logged[1].contains(QStringLiteral("Falha na abertura da porta serial %1: ").arg(sensors.path()))
                && logged[1].contains(QStringLiteral("(chave \"Porta de leitura da catraca actuar\"")))
        << logged[1].toStdString();

    ASSERT_TRUE(sensors.comeBack());
    station.tick(Station::Timer::ReleaseTimeout);
    core::Clock::advance(60);
    QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000001"));

    EXPECT_EQ(accesses(), 1);
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(port.rts());
    EXPECT_TRUE(pulseShown(station));
    EXPECT_EQ(demo.exitCode, -1) << "the station goes on";
}

// A SMAK keypad with the turnstile on its port (lines mode and characters mode), pulled out and
// plugged back in under the same name: its loss is noticed when it happens, logged once and shown,
// and a pulse under way on its lines ends with it. Once the watch opened the port again, the keys
// typed while it was away are not decided, the keypad is started again, the first release (from
// the window) reaches the turnstile, and the keypad's next PIN is decided and released.
TEST(StationTurnstileLines, AKeypadDrivingTheTurnstilePluggedBackInIsReadAndReleasesAgain)
{
    for (const bool lines : {true, false}) {
        SCOPED_TRACE(lines ? "lines mode" : "characters mode");
        testing_support::DemoFolder demo;
        testing_support::VanishingPort keypad;
        ASSERT_FALSE(keypad.path().isEmpty());
        demo.set(QStringLiteral("Porta de Leitura da Catraca"), QStringLiteral("Y"));
        demo.set(QStringLiteral("Porta de Leitura do teclado"), keypad.path());
        demo.set(QStringLiteral("Teclado SMAK (SIM/NÃO)"), QStringLiteral("SIM"));
        demo.set(QStringLiteral("ENTER automático no sexto dígito (SIM/NÃO)"), QStringLiteral("SIM"));
        demo.set(QStringLiteral("Habilitar botão de liberação (SIM/NÃO)"), QStringLiteral("SIM"));
        if (lines)
            demo.set(QStringLiteral("Uso em modo DELL bidirecional DTR - RTS (SIM/NÃO)"), QStringLiteral("SIM"));
        else
            demo.set(QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)"), QStringLiteral("1"));
        Station station(noBroadcast(), 0);
        station.window().show();
        ASSERT_TRUE(station.start());
        EXPECT_TRUE(keypad.terminal()->received().startsWith(core::SmakKeypadStart));
        core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
        // The rows of one member: any decision on them writes one.
        const auto rows = [](int member) {
            return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = ?"),
                                    {QString::number(member)})
                .toInt();
        };
        const core::SerialLine &port = station.serialLine(core::StationPorts::Port::Keypad);
        const QString status = QStringLiteral("Porta serial %1 ").arg(keypad.path());
        station.window().fechaButton(1)->trigger();
        EXPECT_EQ(port.rts(), lines);
        EXPECT_EQ(pulseShown(station), lines);
        station.tick(Station::Timer::ReleaseTimeout);

        keypad.vanish();

        ASSERT_TRUE(QTest::qWaitFor([&] { return !port.isOpen(); }, 2000)) << "noticed when it happened";
        EXPECT_FALSE(port.rts());
        EXPECT_FALSE(pulseShown(station));
        const QString info = station.window().label(core::Screen::Label::InfoExtra);
        EXPECT_TRUE(info.startsWith(status + QStringLiteral("perdida (teclado de senha): "))) << info.toStdString();
        station.tick(Station::Timer::KeypadPortWatch);
        ASSERT_EQ(demo.folder.errorLog().size(), 1) << demo.folder.errorLog().join('\n').toStdString();

        ASSERT_TRUE(keypad.comeBack());
        ASSERT_TRUE(keypad.terminal()->write("000004")); // typed before the port was open again
        station.tick(Station::Timer::KeypadPortWatch);

        ASSERT_TRUE(port.isOpen());
        EXPECT_EQ(station.window().label(core::Screen::Label::InfoExtra),
                  status + QStringLiteral("de volta (teclado de senha)"));
        EXPECT_TRUE(keypad.terminal()->received().contains(core::SmakKeypadStart)) << "started again";
        QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000001"));
        EXPECT_EQ(rows(1), 1) << "the first release after the return reached the turnstile";
        if (lines) {
            EXPECT_TRUE(port.rts() && port.dtr());
        } else {
            EXPECT_EQ(keypad.terminal()->read(1), QByteArray("A"));
        }
        station.tick(Station::Timer::ReleaseTimeout);

        ASSERT_TRUE(keypad.terminal()->write("000006"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows(6) > 0; }, 2000)) << "the keypad is read again";
        EXPECT_NE(station.window().lblMensagem()->text(), QStringLiteral("CATRACA NÃO LIBERADA"));
        if (!lines) {
            EXPECT_EQ(keypad.terminal()->read(1), QByteArray("A"));
        }
        QTest::qWait(100);
        EXPECT_EQ(rows(4), 0) << "nothing typed while it was away is decided";
        EXPECT_EQ(demo.folder.errorLog().size(), 2) << demo.folder.errorLog().join('\n').toStdString();
        EXPECT_EQ(demo.exitCode, -1);
    }
}

// The card reader's and the Actuar sensors' ports, held open for the run, pulled out and plugged
// back in: each loss is noticed when it happens and shown, each port's watch opens it again once
// the device is back, and a card read then is decided.
TEST(StationTurnstileLines, TheCardReaderAndActuarSensorPortsPluggedBackInAreOpenedAgain)
{
    testing_support::DemoFolder demo;
    testing_support::VanishingPort cardReader;
    testing_support::VanishingPort sensors;
    ASSERT_FALSE(cardReader.path().isEmpty() || sensors.path().isEmpty());
    demo.set(QStringLiteral("Porta de leitura para cartão Wiegand"), cardReader.path());
    demo.set(QStringLiteral("Catraca actuar (SIM/NÃO)"), QStringLiteral("SIM"));
    demo.set(QStringLiteral("Porta de leitura da catraca actuar"), sensors.path());
    demo.set(QStringLiteral("Modo de funcionamento (0,1,2)"), QStringLiteral("1"));
    Station station(noBroadcast(), 0);
    station.window().show();
    ASSERT_TRUE(station.start());
    core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
    const struct
    {
        const char *name;
        testing_support::VanishingPort &device;
        core::StationPorts::Port port;
        Station::Timer watch;
    } ports[] = {
        {"leitor de cartão Wiegand", cardReader, core::StationPorts::Port::CardReader,
         Station::Timer::CardReaderPortWatch},
        {"sensores da catraca Actuar", sensors, core::StationPorts::Port::Actuar, Station::Timer::ActuarPortWatch},
    };
    for (const auto &p : ports) {
        SCOPED_TRACE(p.name);
        const core::SerialLine &line = station.serialLine(p.port);
        ASSERT_TRUE(line.isOpen());

        p.device.vanish();

        ASSERT_TRUE(QTest::qWaitFor([&] { return !line.isOpen(); }, 2000));
        EXPECT_EQ(station.window().label(core::Screen::Label::InfoExtra).section(QStringLiteral(": "), 0, 0),
                  QStringLiteral("Porta serial %1 perdida (%2)").arg(p.device.path(), QString::fromUtf8(p.name)));
        ASSERT_TRUE(p.device.comeBack());
        station.tick(p.watch);
        EXPECT_TRUE(line.isOpen());
        EXPECT_EQ(station.window().label(core::Screen::Label::InfoExtra),
                  QStringLiteral("Porta serial %1 de volta (%2)").arg(p.device.path(), QString::fromUtf8(p.name)));
    }
    ASSERT_TRUE(cardReader.terminal()->write("000001\r"));
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE Aluno = '1'")).toInt() > 0;
        },
        2000));
    EXPECT_EQ(demo.folder.errorLog().size(), 4) << demo.folder.errorLog().join('\n').toStdString();
}

// The turnstile's line: the end of the pulse drops it, and the turnstile's own pulse on an
// inverted line at rest ends the access.
TEST(StationTurnstileLines, ThePulseEndsAndTheTurnstilesPulseEndsTheAccess)
{
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "plain");
        testing_support::DemoFolder demo;
        testing_support::PseudoTerminal line;
        ASSERT_FALSE(line.path().isEmpty());
        demo.set(QStringLiteral("Porta de Leitura da Catraca"), line.path());
        demo.set(QStringLiteral("Utilizar lógica invertida (SIM/NÃO)"), inverted ? QStringLiteral("SIM") : QString());
        demo.set(QStringLiteral("Habilitar botão de liberação (SIM/NÃO)"), QStringLiteral("SIM"));
        Station station(noBroadcast(), 0);
        station.window().show();
        ASSERT_TRUE(station.start());

        if (inverted) {
            ASSERT_TRUE(station.serialLine(core::StationPorts::Port::Turnstile).isOpen());
            station.window().MostraMensagem(QStringLiteral("Bem-vindo"));
            ASSERT_TRUE(line.write("\x01"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return station.window().mensagem().isEmpty(); }, 2000));
            EXPECT_TRUE(station.serialLine(core::StationPorts::Port::Turnstile).isOpen());
        } else {
            station.window().fechaButton(1)->trigger();
            ASSERT_TRUE(station.serialLine(core::StationPorts::Port::Turnstile).isOpen());
            station.tick(Station::Timer::PulseEnd);
            EXPECT_FALSE(station.serialLine(core::StationPorts::Port::Turnstile).isOpen());
            EXPECT_FALSE(pulseShown(station));
        }
    }
}

// A serial turnstile (plain pulse, Tecnibra) whose port the station may no longer open when a
// member's PIN is released: the turnstile gets nothing, the error log and the status line name
// the port, the person is told, and no access is recorded. Once the port opens again the next
// release reaches the turnstile and is recorded.
TEST(StationTurnstileLines, AReleaseWhosePortDoesNotOpenIsLoggedShownAndNotRecorded)
{
    for (const bool tecnibra : {false, true}) {
        SCOPED_TRACE(tecnibra ? "Tecnibra" : "plain pulse");
        testing_support::DemoFolder demo;
        testing_support::PseudoTerminal line;
        ASSERT_FALSE(line.path().isEmpty());
        demo.set(QStringLiteral("Porta de Leitura da Catraca"), line.path());
        demo.set(QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)"), QStringLiteral("1"));
        demo.set(QStringLiteral("Catraca TECNIBRA (SIM/NÃO)"), tecnibra ? QStringLiteral("SIM") : QString());
        Station station(noBroadcast(), 0);
        station.window().show();
        ASSERT_TRUE(station.start());
        core::Clock::setFixed(QDateTime(testing_support::DemoFolder::builtDay(), QTime(10, 0)));
        const auto accesses = [] {
            return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"),
                                    {QStringLiteral("ACESSO DE ALUNO")})
                .toInt();
        };
        const QString failure = QStringLiteral("Falha na abertura da porta serial %1: ").arg(line.path());
        const QString dialout = QStringLiteral("(o usuário da estação precisa pertencer ao grupo dialout)");

        {
            const testing_support::RefusedPort refused(line.path());
            QString status;
            for (int attempt = 0; attempt < 2; ++attempt) {
                QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000001"));
                EXPECT_EQ(station.window().lblMensagem()->text(), QStringLiteral("CATRACA NÃO LIBERADA"));
                EXPECT_FALSE(pulseShown(station));
                status = station.window().label(core::Screen::Label::InfoExtra);
                EXPECT_TRUE(status.startsWith(failure)) << status.toStdString();
                EXPECT_TRUE(status.contains(dialout)) << status.toStdString();
                station.tick(Station::Timer::ReleaseTimeout);
                core::Clock::advance(60);
            }
            EXPECT_TRUE(status.endsWith(QStringLiteral("[2 liberações seguidas sem a catraca]")));
        }
        EXPECT_EQ(accesses(), 0);
        if (!tecnibra) {
            EXPECT_TRUE(line.received().isEmpty());
        }
        const QStringList logged = demo.folder.errorLog();
        ASSERT_EQ(logged.size(), 2);
        for (const QString &entry : logged) {
            EXPECT_TRUE(entry.contains(failure) && entry.contains(QStringLiteral("(chave \"Porta de Leitura da Catraca\""))
                        && entry.endsWith(QStringLiteral(":: LiberaAcesso")))
                << entry.toStdString();
        }
        // The second line carries the count, after the key and file; the log's length bound
        // shortens the reason before them.
        EXPECT_TRUE(logged[0].contains(dialout)) << logged[0].toStdString();
        EXPECT_TRUE(logged[1].endsWith(QStringLiteral("acesso.ini) [2 liberações seguidas sem a catraca] :: LiberaAcesso")))
            << logged[1].toStdString();

        QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000001"));
        EXPECT_EQ(accesses(), 1);
        EXPECT_TRUE(pulseShown(station));
        EXPECT_TRUE(station.serialLine(core::StationPorts::Port::Turnstile).isOpen());
        if (!tecnibra) {
            EXPECT_EQ(line.read(1), QByteArray("A"));
        }
        EXPECT_EQ(demo.exitCode, -1) << "the station goes on";
    }
}

// A release leaves the turnstile's line up: for the pulse's 250 ms, or until the access ends. The
// next person identified meanwhile, by the keyboard, the keypad or the card reader, is released
// on that line as it is, recorded, and the turnstile gets the command again.
TEST(StationTurnstileLines, AnIdentificationWhileTheLineIsStillUpIsReleasedOnIt)
{
    enum class Source { Member, OutsourcedWorker, Toolbar, RemoteFile };
    enum class Reader { Keyboard, Keypad, CardReader };
    const Source sources[] = {Source::Member, Source::OutsourcedWorker, Source::Toolbar, Source::RemoteFile};
    const Reader readers[] = {Reader::Keyboard, Reader::Keypad, Reader::CardReader};
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "pulse until the access ends" : "timed pulse");
        testing_support::DemoFolder demo;
        testing_support::PseudoTerminal line;
        testing_support::PseudoTerminal keypad;
        testing_support::PseudoTerminal cardReader;
        ASSERT_FALSE(line.path().isEmpty() || keypad.path().isEmpty() || cardReader.path().isEmpty());
        demo.set(QStringLiteral("Porta de Leitura da Catraca"), line.path());
        demo.set(QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)"), QStringLiteral("1"));
        demo.set(QStringLiteral("Pulso continuo para catraca (SIM/NÃO)"), continuous ? QStringLiteral("SIM") : QString());
        demo.set(QStringLiteral("Habilitar botão de liberação (SIM/NÃO)"), QStringLiteral("SIM"));
        demo.set(QStringLiteral("Porta de Leitura do teclado"), keypad.path());
        demo.set(QStringLiteral("Teclado SMAK (SIM/NÃO)"), QStringLiteral("SIM"));
        demo.set(QStringLiteral("ENTER automático no sexto dígito (SIM/NÃO)"), QStringLiteral("SIM"));
        demo.set(QStringLiteral("Porta de leitura para cartão Wiegand"), cardReader.path());
        Station station(noBroadcast(), 0);
        station.window().show();
        ASSERT_TRUE(station.start());
        keypad.received(); // the keypad's start
        QDateTime now(testing_support::DemoFolder::builtDay(), QTime(8, 0));
        const auto rows = [](const char *acao) {
            return core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" WHERE \"ação\" = ?"),
                                    {QString::fromUtf8(acao)})
                .toInt();
        };
        for (const Source source : sources) {
            for (const Reader reader : readers) {
                SCOPED_TRACE(int(source) * 10 + int(reader));
                now = now.addSecs(3600); // past every repeated-access block
                core::Clock::setFixed(now);
                const int members = rows("ACESSO DE ALUNO");
                switch (source) {
                case Source::Member:
                    QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000001"));
                    break;
                case Source::OutsourcedWorker:
                    QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000301"));
                    break;
                case Source::Toolbar:
                    station.window().fechaButton(1)->trigger();
                    break;
                case Source::RemoteFile:
                    QFile(demo.folder.path() + QStringLiteral("/liberacao.ini")).open(QIODevice::WriteOnly);
                    station.tick(Station::Timer::RemoteReleasePoll);
                    break;
                }
                ASSERT_EQ(line.read(1), QByteArray("A"));
                ASSERT_TRUE(station.serialLine(core::StationPorts::Port::Turnstile).isOpen());
                const int afterFirst = rows("ACESSO DE ALUNO");

                core::Clock::advance(1); // still inside the pulse: its timer has not ticked
                switch (reader) {
                case Reader::Keyboard:
                    QTest::keyClicks(station.window().txtSenha(), QStringLiteral("000006"));
                    break;
                case Reader::Keypad:
                    ASSERT_TRUE(keypad.write("000006"));
                    break;
                case Reader::CardReader:
                    ASSERT_TRUE(cardReader.write("000006\r"));
                    break;
                }
                EXPECT_TRUE(QTest::qWaitFor([&] { return rows("ACESSO DE ALUNO") == afterFirst + 1; }, 2000))
                    << "the second person is recorded";
                EXPECT_EQ(line.read(1), QByteArray("A")) << "the turnstile got the second command";
                EXPECT_NE(station.window().lblMensagem()->text(), QStringLiteral("CATRACA NÃO LIBERADA"));
                EXPECT_EQ(afterFirst - members, source == Source::Member ? 1 : 0);

                station.tick(Station::Timer::PulseEnd);
                station.tick(Station::Timer::ReleaseTimeout);
            }
        }
        EXPECT_TRUE(demo.folder.errorLog().isEmpty()) << demo.folder.errorLog().join('\n').toStdString();
    }
}

} // namespace
