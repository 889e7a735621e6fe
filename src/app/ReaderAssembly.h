#pragma once

#include <memory>

namespace core {
class MainWindow;
class SerialLine;
class SharedDatabase;
struct StationState;
} // namespace core
namespace handoff {
class CardProgramMailbox;
class CardReader;
class FaceMailbox;
class PinBox;
class ReleaseTimers;
class SerialKeypad;
} // namespace handoff

class ReleaseAssembly;

// What hands identifications over and watches the serial turnstile line, built once the
// start-up has read their settings: the keypad, the card reader, the face program's and the
// card program's mailboxes, and the turnstile line's own pulses.
class ReaderAssembly
{
public:
    struct Parts
    {
        core::SerialLine &turnstileLine;  // MSComm1
        core::SerialLine &keypadLine;     // MSCommTeclado
        core::SerialLine &cardReaderLine; // MSCommCartao
        handoff::PinBox &pinBox;
        core::MainWindow &window;
        ReleaseAssembly &release;
        handoff::ReleaseTimers &timers;
        core::SharedDatabase &database;
        const core::StationState &station;
    };

    explicit ReaderAssembly(Parts parts);
    ~ReaderAssembly();
    ReaderAssembly(const ReaderAssembly &) = delete;
    ReaderAssembly &operator=(const ReaderAssembly &) = delete;

    handoff::SerialKeypad &keypad();
    handoff::CardReader &cardReader();
    handoff::FaceMailbox &faceMailbox();
    handoff::CardProgramMailbox &cardProgram();

private:
    struct Built;
    std::unique_ptr<Built> m_built;
};
