/*
 * Each release records the frame releaseFrame builds from the configured command, the built-in
 * frame when blank.
 */
#include "turnstiles/henry/HenryStandIn.h"

#include "core/ConfigStore.h"
#include "turnstiles/henry/HenryFrames.h"

namespace turnstiles {

HenryStandIn::HenryStandIn() : StandIn(QStringLiteral("Catraca Henry"))
{
}

void HenryStandIn::release(const devices::ReleaseRequest &)
{
    recordSent(henry::releaseFrame(core::LeIni(core::GeneralSection, CommandKey)));
}

} // namespace turnstiles
