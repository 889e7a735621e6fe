#pragma once

namespace devices {

// A device that the close button switches offline before the station ends, and whose
// communication port the shutdown closes last.
class OfflineOnClose
{
public:
    virtual ~OfflineOnClose() = default;
    // Closes the units' communication port.
    virtual void FecharPortaComunicacao() = 0;
    virtual int currentInnerNumber() const = 0;
    // Puts the current unit into state 1: its loop sends it offline and ends the program.
    virtual void sendOfflineCommand() = 0;
};

} // namespace devices
