/*
 * Builds the Actuar TCP release frame and reads the serial Actuar's DSR and CTS sensor lines, both
 * to follow a passage through the two sensors and to pick the idle DTR level from the configured
 * mode.
 */
#include "turnstiles/actuar/ActuarFrames.h"

#include "handoff/SerialPulse.h"

namespace turnstiles {

QByteArray actuarCommand(handoff::ReleaseRequest::Direction direction)
{
    const char directionByte = direction == handoff::ReleaseRequest::Direction::Exit ? '\x01' : '\x00';
    // Four bytes: "lgu" followed by 0x00 for entry or 0x01 for exit.
    return QByteArray("lgu") + QByteArray(1, directionByte);
}

bool markPassage(handoff::ActuarSerialRelease &release, ActuarSensorLines sensors)
{
    const bool active[2] = {sensors.dsr, sensors.cts};
    for (int k = 0; k < 2; ++k) {
        // For example: DSR only gives ativou[0]; both on gives ativou[1]; both off marks both
        // desativou and returns true. A sensor that comes on again clears its desativou.
        if (!release.sensorActuarAtivou[k])
            release.sensorActuarAtivou[k] = active[k];
        else
            release.sensorActuarDesativou[k] = !active[k];
    }
    return release.sensorActuarAtivou[0] && release.sensorActuarAtivou[1] && release.sensorActuarDesativou[0]
           && release.sensorActuarDesativou[1];
}

std::optional<int> actuarMode(const QString &setting)
{
    bool ok = false;
    // " 1 " gives 1, while "" or "1,5" give nothing; any whole number passes, and idleDtr decides
    // which modes mean something.
    const int mode = setting.trimmed().toInt(&ok);
    return ok ? std::optional<int>(mode) : std::nullopt;
}

std::optional<bool> idleDtr(int mode, ActuarSensorLines sensors)
{
    switch (mode) {
    case 0:
        return sensors.dsr || sensors.cts;
    case 1:
        return sensors.dsr && !sensors.cts;
    case 2:
        return sensors.cts && !sensors.dsr;
    default:
        // A mode outside 0 to 2 leaves DTR as it is.
        return std::nullopt;
    }
}

} // namespace turnstiles
