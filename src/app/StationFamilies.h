#pragma once

#include "devices/Registry.h"
#include "turnstiles/topdata/TopdataDriver.h"

#include <QList>

namespace core {
class Screen;
}
namespace handoff {
class ReleaseContext;
}

// The device families of this station, each with the acesso.ini setting that configures it.
QList<devices::Family> stationFamilies(handoff::ReleaseContext &context, core::Screen &screen,
                                      const turnstiles::TopdataDriver::Parts &topdata);
