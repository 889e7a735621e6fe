#pragma once

#include "devices/Registry.h"

#include <QList>

namespace core {
class Screen;
}
namespace handoff {
class PinBox;
class ReleaseContext;
}
namespace turnstiles {
class ActuarSensors;
}

// The device families of this station, each with the acesso.ini setting that configures it.
QList<devices::Family> stationFamilies(handoff::ReleaseContext &context, core::Screen &screen, handoff::PinBox &pinBox,
                                       turnstiles::ActuarSensors &actuarSensors);
