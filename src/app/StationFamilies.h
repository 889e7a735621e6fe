#pragma once

#include "biometrics/controlid/ControlIdDriver.h"
#include "biometrics/intelbras/IntelbrasDriver.h"
#include "devices/Registry.h"
#include "turnstiles/topdata/TopdataDriver.h"

#include <QList>

class QWidget;

namespace core {
class ConnectionPanel;
class Screen;
class SharedDatabase;
} // namespace core
namespace handoff {
class PinBox;
class ReleaseContext;
} // namespace handoff
namespace turnstiles {
class ActuarSensors;
class AttemptCounter;
} // namespace turnstiles

// What the families' devices are built with.
struct FamilyParts
{
    handoff::ReleaseContext &context;
    core::Screen &screen;
    handoff::PinBox &pinBox;
    turnstiles::ActuarSensors &actuarSensors;
    core::ConnectionPanel &toletusPanel;      // PicToletus
    turnstiles::AttemptCounter &contaToletus; // ContaToletus
    core::SharedDatabase &database;
    QString logHenryFile; // ArquivoLogHenry
    turnstiles::TopdataDriver::Parts topdata;
    biometrics::intelbras::IntelbrasPanel intelbrasPanel;
    biometrics::ControlIdDriver::Parts controlId;
};

// The device families of this station, each with the acesso.ini setting that configures it.
QList<devices::Family> stationFamilies(FamilyParts &parts);
