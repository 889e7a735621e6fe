#pragma once

#include "handoff/ReleaseTarget.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace handoff {
struct ActuarSerialRelease;
}

namespace turnstiles {

// The release command of the Actuar turnstile over TCP: "lgu" and the direction byte,
// 00 entrance, 01 exit.
QByteArray actuarCommand(handoff::ReleaseRequest::Direction direction);

// The passage sensors of the serial Actuar turnstile: DSR (sensor 0) and CTS (sensor 1).
struct ActuarSensorLines
{
    bool dsr = false;
    bool cts = false;
};

// One look at the sensors during a release: a sensor not yet seen active is marked when it is;
// one seen active is marked inactive again while it is not. True when both sensors went active
// and are inactive again: the person has gone through.
bool markPassage(handoff::ActuarSerialRelease &release, ActuarSensorLines sensors);

// "Modo de funcionamento (0,1,2)" as a whole number; empty for any other text.
std::optional<int> actuarMode(const QString &setting);

// DTR while no release is under way: mode 0 either sensor active, 1 DSR alone, 2 CTS alone;
// empty (DTR left as it is) for any other mode.
std::optional<bool> idleDtr(int mode, ActuarSensorLines sensors);

} // namespace turnstiles
