#include "app/StationFamilies.h"

#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "core/ConnectionPanel.h"
#include "core/SharedDatabase.h"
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

// The one place where acesso.ini says which families the station drives: each setting
// builds its family's device and no other.
TEST(StationFamilies, EachSettingConfiguresItsFamily)
{
    const struct
    {
        const char *setting;
        DeviceFamily family;
        const char *name;
    } cases[] = {
        {"IP da catraca Henry 8x=10.0.0.1", DeviceFamily::Henry, "Catraca Henry"},
        {"IP da catraca Toletus Biometrica=10.0.0.2", DeviceFamily::Toletus, "Catraca Toletus"},
        {"IP da catraca Actuar=10.0.0.3", DeviceFamily::Actuar, "Catraca Actuar"},
        {"Catraca actuar (SIM/NÃO)=SIM", DeviceFamily::Actuar, "Catraca Actuar"},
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        testing_support::StationFolder folder;
        folder.writeIni({QStringLiteral("[Geral]"), QString::fromUtf8(c.setting)});
        testing_support::RecordingScreen screen;
        handoff_testing::Journal journal;
        handoff_testing::FakeContext context(journal);
        handoff_testing::FakeSerialLine sensorPort(QStringLiteral("MSCommActuar"), journal);
        handoff::ActuarSerialRelease serialRelease;
        turnstiles::ActuarSensors actuarSensors(sensorPort, serialRelease, context, {});
        QLineEdit txtSenha;
        handoff::PinBox pinBox({&txtSenha, {}, nullptr}, screen, [] {});
        core::ConnectionPanel toletusPanel(QStringLiteral("Toletus"), txtSenha.font());
        turnstiles::AttemptCounter attempts;
        biometrics::FingerprintControl fingerprintControl;
        biometrics::EngineState engineState;
        core::StationState state;
        core::SharedDatabase database;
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
        devices::Registry registry(screen);

        registry.build(stationFamilies(parts));

        const auto built = registry.devices();
        if (!c.name) {
            EXPECT_TRUE(built.isEmpty());
            continue;
        }
        ASSERT_EQ(built.size(), 1);
        EXPECT_EQ(built[0].first, c.family);
        EXPECT_EQ(built[0].second->objectName(), QString::fromUtf8(c.name));
    }
}

} // namespace
