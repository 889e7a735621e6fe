#include "app/StationFamilies.h"

#include "biometrics/intelbras/IntelbrasController.h"
#include "core/ConfigStore.h"
#include "turnstiles/actuar/ActuarDriver.h"
#include "turnstiles/henry/HenryDriver.h"
#include "turnstiles/systemtech/SystemTechDriver.h"
#include "turnstiles/tecnibra/TecnibraDriver.h"
#include "turnstiles/toletus/ToletusDriver.h"
#include "turnstiles/topdata/TopdataDriver.h"
#include "turnstiles/tupa/TupaDriver.h"

namespace {

// An address or a password: the family is configured when the setting is not empty.
std::function<bool()> whenSet(const QString &key)
{
    return [key] { return !core::LeIni(core::GeneralSection, key).isEmpty(); };
}

// A "(SIM/NÃO)" switch.
std::function<bool()> whenOn(const QString &key)
{
    return [key] { return core::settingOn(key); };
}

template <typename FamilyDevice, typename... Parts>
std::function<std::unique_ptr<devices::Device>()> make(Parts &...parts)
{
    return [&parts...] { return std::make_unique<FamilyDevice>(parts...); };
}

} // namespace

// The PASSO terminals are not in the table: the start-up opens their line before the families
// are built, and the station plugs them in.
QList<devices::Family> stationFamilies(FamilyParts &parts)
{
    // Over TCP, on a serial port, or both.
    const auto actuar = [tcp = whenSet(turnstiles::ActuarDriver::AddressKey),
                         serial = whenOn(QStringLiteral("Catraca actuar (SIM/NÃO)"))] { return tcp() || serial(); };
    using handoff::DeviceFamily;
    core::Screen &screen = parts.screen;
    return {
        {DeviceFamily::Henry, whenSet(turnstiles::HenryDriver::AddressKey),
         make<turnstiles::HenryDriver>(parts.pinBox, screen, parts.logHenryFile)},
        {DeviceFamily::Toletus, whenSet(turnstiles::ToletusDriver::AddressKey), [&parts] {
             return std::make_unique<turnstiles::ToletusDriver>(turnstiles::ToletusDriver::Parts{
                 parts.pinBox, parts.screen, parts.context, parts.toletusPanel, parts.contaToletus});
         }},
        {DeviceFamily::Actuar, actuar, make<turnstiles::ActuarDriver>(parts.actuarSensors)},
        {DeviceFamily::ControlId, whenSet(biometrics::ControlIdPushServer::AddressKey),
         [controlId = parts.controlId] { return std::make_unique<biometrics::ControlIdPushServer>(controlId); }},
        {DeviceFamily::Tupa, whenSet(turnstiles::TupaDriver::PasswordKey), [&parts] {
             return std::make_unique<turnstiles::TupaDriver>(
                 turnstiles::TupaDriver::Parts{parts.screen, parts.pinBox, parts.context});
         }},
        {DeviceFamily::Tecnibra, whenSet(turnstiles::TecnibraDriver::AddressKey), make<turnstiles::TecnibraDriver>(parts.pinBox, screen)},
        {DeviceFamily::SystemTech, whenSet(turnstiles::SystemTechDriver::AddressKey),
         make<turnstiles::SystemTechDriver>(parts.pinBox, parts.context, screen)},
        {DeviceFamily::Intelbras, whenSet(QStringLiteral("IP da catraca Intelbras")),
         [&parts] {
             return std::make_unique<biometrics::intelbras::IntelbrasController>(parts.pinBox, parts.screen,
                                                                                 parts.station, parts.intelbrasPanel);
         }},
        {DeviceFamily::Topdata, whenOn(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)")),
         [topdata = parts.topdata] { return std::make_unique<turnstiles::TopdataDriver>(topdata); }},
    };
}
