#include "turnstiles/henry/HenryFrames.h"

#include "handoff/HexToBytes.h"

namespace turnstiles::henry {

QByteArray releaseFrame(const QString &configuredCommand)
{
    const QString command = configuredCommand.trimmed();
    return handoff::HexToBytes(command.isEmpty() ? DefaultReleaseFrame : command);
}

} // namespace turnstiles::henry
