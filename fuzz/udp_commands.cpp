// A command datagram: a release only for a text beginning with "LIB", a face command only for
// a text holding "|FACE|", and then the whole text.
#include "FuzzInput.h"
#include "core/Windows1252.h"
#include "handoff/RemoteRelease.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = fuzz::bytes(data, size);
    const handoff::RemoteRelease::UdpCommand command = handoff::RemoteRelease::readCommand(datagram);
    fuzz::require(command.release == datagram.startsWith("LIB"), "release for LIB only");
    fuzz::require(command.faceCommand.has_value() == datagram.contains("|FACE|"), "face command for |FACE| only");
    if (command.faceCommand)
        fuzz::require(core::toWindows1252(*command.faceCommand) == datagram, "the face command is the whole text");
    return 0;
}
