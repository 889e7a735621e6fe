/*
 * Builds the parts that hand identifications over: the serial keypad, the card reader, the face
 * program's and the card program's mailboxes, and the serial turnstile line. They share the pin
 * box, the main window and the release context. After building them, it hands the card reader's
 * serial line to the release dispatch.
 */
#include "app/ReaderAssembly.h"

#include "app/ReleaseAssembly.h"
#include "app/StationContext.h"
#include "core/window/MainWindow.h"
#include "core/StationState.h"
#include "handoff/AccessEnd.h"
#include "handoff/CardProgramMailbox.h"
#include "handoff/CardReader.h"
#include "handoff/FaceMailbox.h"
#include "handoff/ReleaseDispatch.h"
#include "handoff/SerialKeypad.h"
#include "handoff/SerialPulse.h"
#include "turnstiles/serial/SerialTurnstileLine.h"

// Built in the order they need one another.
struct ReaderAssembly::Built
{
    // The turnstile line's callback captures the release's access end by reference and calls
    // Fecha_Acesso whenever the line ends an access.
    explicit Built(const Parts &parts)
        : keypad(handoff::SerialKeypadSettings::fromStation(parts.station), parts.keypadLine, parts.pinBox,
                 parts.window, parts.release.context())
        , cardReader(parts.cardReaderLine, parts.pinBox, parts.window)
        , faceMailbox(parts.pinBox, parts.release.context(), parts.window, parts.database)
        , cardProgram(parts.pinBox, parts.window, parts.station.ArquivoLogHenry)
        , serialLine(parts.release.serialPulse().settings(), parts.station.FinalizarNoRebote, parts.turnstileLine,
                     parts.timers, parts.release.context(),
                     [&accessEnd = parts.release.accessEnd()] { accessEnd.Fecha_Acesso(); })
    {
    }

    handoff::SerialKeypad keypad;
    handoff::CardReader cardReader;
    handoff::FaceMailbox faceMailbox;
    handoff::CardProgramMailbox cardProgram;
    turnstiles::SerialTurnstileLine serialLine;
};

ReaderAssembly::ReaderAssembly(Parts parts) : m_built(std::make_unique<Built>(parts))
{
    // The dispatch receives a pointer to the serial line from Parts, so that line must outlive its
    // use by the dispatch.
    parts.release.dispatch().setCardReader(&parts.cardReaderLine);
}

ReaderAssembly::~ReaderAssembly() = default;

handoff::SerialKeypad &ReaderAssembly::keypad()
{
    return m_built->keypad;
}

handoff::CardReader &ReaderAssembly::cardReader()
{
    return m_built->cardReader;
}

handoff::FaceMailbox &ReaderAssembly::faceMailbox()
{
    return m_built->faceMailbox;
}

handoff::CardProgramMailbox &ReaderAssembly::cardProgram()
{
    return m_built->cardProgram;
}
