#include "app/StationFamilies.h"

#include "biometrics/controlid/ControlIdStandIn.h"
#include "biometrics/intelbras/IntelbrasStandIn.h"
#include "core/ConfigStore.h"
#include "turnstiles/actuar/ActuarStandIn.h"
#include "turnstiles/henry/HenryStandIn.h"
#include "turnstiles/passo/PassoStandIn.h"
#include "turnstiles/systemtech/SystemTechStandIn.h"
#include "turnstiles/tecnibra/TecnibraStandIn.h"
#include "turnstiles/toletus/ToletusStandIn.h"
#include "turnstiles/tupa/TupaStandIn.h"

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

QList<devices::Family> stationFamilies(handoff::ReleaseContext &context, core::Screen &screen,
                                      const turnstiles::TopdataDriver::Parts &topdata)
{
    using handoff::DeviceFamily;
    return {
        {DeviceFamily::Henry, whenSet(QStringLiteral("IP da catraca Henry 8x")), make<turnstiles::HenryStandIn>()},
        {DeviceFamily::Toletus, whenSet(QStringLiteral("IP da catraca Toletus Biometrica")),
         make<turnstiles::ToletusStandIn>(context, screen)},
        {DeviceFamily::Actuar, whenSet(turnstiles::ActuarStandIn::AddressKey), make<turnstiles::ActuarStandIn>()},
        {DeviceFamily::ControlId, whenSet(QStringLiteral("IP da catraca Control ID")),
         make<biometrics::ControlIdStandIn>()},
        {DeviceFamily::Tupa, whenSet(QStringLiteral("Senha para utilização de catraca TUPA TCP (730458)")),
         make<turnstiles::TupaStandIn>()},
        {DeviceFamily::Tecnibra, whenSet(QStringLiteral("IP Tecnibra")), make<turnstiles::TecnibraStandIn>(screen)},
        {DeviceFamily::SystemTech, whenSet(QStringLiteral("IP da catraca SystemTec")),
         make<turnstiles::SystemTechStandIn>(screen)},
        {DeviceFamily::Intelbras, whenSet(QStringLiteral("IP da catraca Intelbras")),
         make<biometrics::IntelbrasStandIn>()},
        {DeviceFamily::Topdata, whenOn(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)")),
         [topdata] { return std::make_unique<turnstiles::TopdataDriver>(topdata); }},
        {DeviceFamily::Passo, whenOn(QStringLiteral("Utilizar catraca PASSO (SIM/NÃO)")), make<turnstiles::PassoStandIn>()},
    };
}
