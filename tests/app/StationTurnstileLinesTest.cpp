#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "fakes/actuar/ActuarPeer.h"
#include "support/DemoFolder.h"
#include "support/PseudoTerminal.h"
#include "turnstiles/actuar/ActuarSensors.h"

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

} // namespace
