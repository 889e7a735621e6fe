#include "app/StationFamilies.h"

#include "biometrics/intelbras/IntelbrasDriver.h"
#include "biometrics/intelbras/IntelbrasKeys.h"
#include "core/settings/SettingKeys.h"
#include "turnstiles/actuar/ActuarDriver.h"
#include "turnstiles/actuar/ActuarKeys.h"
#include "turnstiles/henry/HenryDriver.h"
#include "turnstiles/henry/HenryKeys.h"
#include "turnstiles/systemtech/SystemTechDriver.h"
#include "turnstiles/systemtech/SystemTechKeys.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"
#include "turnstiles/tecnibra/TecnibraKeys.h"
#include "turnstiles/toletus/ToletusDriver.h"
#include "turnstiles/toletus/ToletusKeys.h"
#include "turnstiles/topdata/TopdataDriver.h"
#include "turnstiles/tupa/TupaDriver.h"
#include "turnstiles/tupa/TupaKeys.h"

namespace {

// An address or a password: the family is configured when the setting is not empty.
std::function<bool()> whenSet(const core::TextKey &key)
{
    return [&key] { return key.isSet(); };
}

// A "(SIM/NÃO)" switch.
std::function<bool()> whenOn(const core::FlagKey &key)
{
    return [&key] { return key.on(); };
}

template<typename FamilyDevice, typename... Given>
std::function<std::unique_ptr<devices::Device>()> make(Given &...parts)
{
    return [&parts...] { return std::make_unique<FamilyDevice>(typename FamilyDevice::Parts{parts...}); };
}

} // namespace

// The PASSO terminals are not in the table: the start-up opens their line before the families
// are built, and the station plugs them in.
QList<devices::Family> stationFamilies(FamilyParts &parts)
{
    using handoff::DeviceFamily;
    core::Screen &screen = parts.screen;
    return {
        {DeviceFamily::Henry, whenSet(turnstiles::key::HenryAddress),
         make<turnstiles::HenryDriver>(parts.pinBox, screen, parts.logHenryFile)},
        {DeviceFamily::Toletus, whenSet(turnstiles::key::ToletusAddress),
         make<turnstiles::ToletusDriver>(parts.pinBox, screen, parts.context, parts.toletusPanel, parts.contaToletus)},
        // The Actuar over TCP; the serial Actuar is released by the serial pulse, which alone
        // tells whether its port reached the turnstile.
        {DeviceFamily::Actuar, whenSet(turnstiles::key::ActuarAddress),
         make<turnstiles::ActuarDriver>(parts.actuarSensors)},
        {DeviceFamily::ControlId, whenSet(core::key::ControlIdAddress),
         [controlId = parts.controlId] { return std::make_unique<biometrics::ControlIdDriver>(controlId); }},
        {DeviceFamily::Tupa, whenSet(turnstiles::key::TupaPassword),
         make<turnstiles::TupaDriver>(screen, parts.pinBox, parts.context)},
        {DeviceFamily::Tecnibra, whenSet(turnstiles::key::TecnibraAddress),
         make<turnstiles::TecnibraDriver>(parts.pinBox, screen, parts.database)},
        {DeviceFamily::SystemTech, whenSet(turnstiles::key::SystemTechAddress),
         make<turnstiles::SystemTechDriver>(parts.pinBox, parts.context, screen)},
        {DeviceFamily::Intelbras, whenSet(biometrics::key::IntelbrasAddress),
         make<biometrics::intelbras::IntelbrasDriver>(parts.pinBox, screen, parts.intelbrasPanel)},
        {DeviceFamily::Topdata, whenOn(core::key::TopdataTurnstile),
         [topdata = parts.topdata] { return std::make_unique<turnstiles::TopdataDriver>(topdata); }},
    };
}
