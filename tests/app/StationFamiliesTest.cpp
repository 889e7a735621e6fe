/*
 * Checks how the acesso.ini "Geral" settings become devices: stationFamilies turns the parts a
 * FamilyStation holds into family builders, the registry builds from them and, for the port test,
 * starts one family. FamilyStation writes the settings, then wires fakes (journal, context, serial
 * line, screen, PIN box) into the FamilyParts bundle. The first test expects each setting to yield
 * exactly its family's device, or none. The second expects a port key that holds no port to leave
 * one error-log line and a status-line ending that both name the key and the settings file.
 */
#include "app/StationFamilies.h"

#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "core/window/ConnectionPanel.h"
#include "core/database/SharedDatabase.h"
#include "core/StationState.h"
#include "devices/Device.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseFakes.h"
#include "handoff/SerialPulse.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "turnstiles/AttemptCounter.h"
#include "turnstiles/actuar/ActuarSensors.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using handoff::DeviceFamily;

namespace {

// A station folder whose settings are the given lines of "Geral", with the parts every family
// is built from and the registry that builds them, on a recording screen.
struct FamilyStation
{
    explicit FamilyStation(const QStringList &settings)
    {
        // The section header is put first, so every given line lands in "Geral", the section the
        // second test expects named in its messages.
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + settings);
    }
    // The body runs before any member is destroyed, so devices the registry started are stopped
    // while the screen, context and panels they were built from still exist.
    ~FamilyStation() { registry.stopAll(); }

    // Members are built in declaration order and each one refers only to members above it (context
    // to journal, actuarSensors to sensorPort, serialRelease, context and screen, parts to most of
    // the rest), so moving one below a user would hand out a reference to an unbuilt object.
    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    handoff_testing::Journal journal;
    handoff_testing::FakeContext context{journal};
    handoff_testing::FakeSerialLine sensorPort{QStringLiteral("MSCommActuar"), journal};
    handoff::ActuarSerialRelease serialRelease;
    turnstiles::ActuarSensors actuarSensors{sensorPort, serialRelease, context, {}, screen};
    QLineEdit txtSenha;
    handoff::PinBox pinBox{{&txtSenha, {}, nullptr}, screen, [] {}};
    // The panel borrows txtSenha's font, so txtSenha must stay declared above it.
    core::ConnectionPanel toletusPanel{QStringLiteral("Toletus"), txtSenha.font()};
    turnstiles::AttemptCounter attempts;
    biometrics::FingerprintControl fingerprintControl;
    biometrics::EngineState engineState;
    core::StationState state;
    core::SharedDatabase database;
    // The aggregate stationFamilies builds from; its nested braced groups are the parts given to
    // particular families, filled here with the same fakes and with empty values or nullptr where
    // the test needs nothing.
    FamilyParts parts{context,
                      screen,
                      pinBox,
                      actuarSensors,
                      toletusPanel,
                      attempts,
                      database,
                      QStringLiteral("LogHenry.ini"),
                      {screen, context, pinBox, nullptr, nullptr, {}, database},
                      {},
                      {pinBox, screen, fingerprintControl, engineState, {}, {}, {}, state, database}};
    // Reports to the recording screen, whose InfoExtra label the port test reads back.
    devices::Registry registry{screen};
};

// The one place where acesso.ini says which families the station drives: each setting
// builds its family's device and no other.
TEST(StationFamilies, EachSettingConfiguresItsFamily)
{
    // setting is one "Geral" line; name is the objectName of the one device expected, or nullptr
    // when no device may be built even though family is set.
    const struct
    {
        const char *setting;
        DeviceFamily family;
        const char *name;
    } cases[] = {
        {"IP da catraca Henry 8x=10.0.0.1", DeviceFamily::Henry, "Catraca Henry"},
        {"IP da catraca Toletus Biometrica=10.0.0.2", DeviceFamily::Toletus, "Catraca Toletus"},
        {"IP da catraca Actuar=10.0.0.3", DeviceFamily::Actuar, "Catraca Actuar"},
        // The serial Actuar is the serial pulse's: no device that could count as released.
        {"Catraca actuar (SIM/NÃO)=SIM", DeviceFamily::Actuar, nullptr},
        {"IP da catraca Control ID=10.0.0.4", DeviceFamily::ControlId, "Control iD"},
        {"Senha para utilização de catraca TUPA TCP (730458)=730458", DeviceFamily::Tupa, "Catraca Tupã"},
        {"IP Tecnibra=10.0.0.5", DeviceFamily::Tecnibra, "Catraca Tecnibra"},
        {"IP da catraca SystemTec=10.0.0.6", DeviceFamily::SystemTech, "Catraca SystemTech"},
        {"IP da catraca Intelbras=10.0.0.7", DeviceFamily::Intelbras, "Catraca Intelbras"},
        {"Catraca TOP DATA TCP-IP (SIM/NÃO)=sim", DeviceFamily::Topdata, "Catraca Topdata"},
        // The station plugs the PASSO terminals in itself: the start-up opens them first.
        {"Utilizar catraca PASSO (SIM/NÃO)=SIM", DeviceFamily::Passo, nullptr},
        {"Catraca TOP DATA TCP-IP (SIM/NÃO)=NÃO", DeviceFamily::Topdata, nullptr},
        {"IP da catraca caso tenha coletor separado=10.0.0.8", DeviceFamily::ControlId, nullptr},
    };
    // Each case gets a fresh FamilyStation, so a setting never reaches another case's build.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        // The settings hold non-ASCII text such as "NÃO", so they are read as UTF-8.
        FamilyStation station({QString::fromUtf8(c.setting)});
        devices::Registry &registry = station.registry;

        registry.build(stationFamilies(station.parts));

        const auto built = registry.devices();
        // For example "Catraca TOP DATA TCP-IP (SIM/NÃO)=NÃO" names Topdata, yet the registry must
        // stay empty.
        if (!c.name) {
            EXPECT_TRUE(built.isEmpty());
            continue;
        }
        // Exactly one device per setting; the assertion also guards the [0] below.
        ASSERT_EQ(built.size(), 1);
        EXPECT_EQ(built[0].first, c.family);
        EXPECT_EQ(built[0].second->objectName(), QString::fromUtf8(c.name));
    }
}

// A port key that holds no port leaves its device unconnected: the error log and the status
// line say so, naming the key and the settings file.
TEST(StationFamilies, APortKeyThatHoldsNoPortIsNamedInTheLogAndOnTheStatusLine)
{
    // key is the setting the messages must name: missing, not numeric, 0, or 70000, past the
    // largest TCP port 65535.
    const struct
    {
        DeviceFamily family;
        QStringList settings;
        const char *key;
    } cases[] = {
        {DeviceFamily::Henry, {"IP da catraca Henry 8x=127.0.0.1"}, "Porta de comunicação (Padrão 3000)"},
        {DeviceFamily::Henry,
         {"IP da catraca Henry 8x=127.0.0.1", "Porta de comunicação (Padrão 3000)=três mil"},
         "Porta de comunicação (Padrão 3000)"},
        {DeviceFamily::Tecnibra, {"IP Tecnibra=127.0.0.1", "Porta Tecnibra=0"}, "Porta Tecnibra"},
        {DeviceFamily::SystemTech, {"IP da catraca SystemTec=127.0.0.1"}, "Porta de comunicação SystemTec"},
        {DeviceFamily::Actuar,
         {"IP da catraca Actuar=127.0.0.1", "Porta actuar (Padrão 1001)=70000"},
         "Porta actuar (Padrão 1001)"},
        {DeviceFamily::Toletus,
         {"IP da catraca Toletus Biometrica=127.0.0.1", "Adicionar x no número da porta de conexão Toletus 7878=dez"},
         "Adicionar x no número da porta de conexão Toletus 7878"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings.join(QLatin1Char(' ')).toStdString());
        FamilyStation station(c.settings);
        station.registry.build(stationFamilies(station.parts));
        // Only the family under test is started; the checks read the screen and the error log
        // after that start.
        station.registry.start(c.family);

        const QString place = QStringLiteral("(chave \"%1\" da seção \"Geral\" em %2)")
                                  .arg(QString::fromUtf8(c.key), station.folder.iniPath());
        const QString status = station.screen.label(core::Screen::Label::InfoExtra);
        EXPECT_TRUE(status.endsWith(place)) << status.toStdString();
        const QStringList logged = station.folder.errorLog();
        // The bad port must be the only error logged, so the log's single line carries the place.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.first().contains(place)) << logged.first().toStdString();
    }
}

} // namespace
