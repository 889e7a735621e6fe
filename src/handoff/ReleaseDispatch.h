#pragma once

#include "core/AccessTurn.h"
#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseTarget.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace core {
class Screen;
class SerialLine;
} // namespace core

namespace handoff {

class ReleaseTimers;
class SerialPulse;

// The release settings read once, when the station is built. The KOLVAR-MG program and the
// Wiegand answer are read at each release.
struct ReleaseSettings
{
    QString arquivoLiberacao;      // ArquivoLiberacao: the release file for another program
    QString aplicativoViaRegistro; // AplicativoViaRegistro: the card program of the registry mailboxes
    bool pulsoContinuo = false;    // PulsoContinuo

    static ReleaseSettings read();
};

// LiberaAcesso: opens the way for a person somebody decided may pass. Every configured device
// family and the serial line are driven in one pass and in a fixed order; each block runs on
// its own, so a failing one is logged (one line naming it and why) and the next one runs. The
// release reached a turnstile when at least one of these ways reached it; only then do the
// signals that say the way is open follow (the companion program, the card reader's answer,
// the release file, the card program's "BIO"; its "S" answers its own card and is written by
// its mailbox when told of the release). With no line and no device, the release file
// is the way to the turnstile. It decides nothing, writes no history and knows no device's
// protocol: each family's device sends its own.
//
// One release at a time: a release holds the station's access turn for a release while its
// devices wait for their turnstiles, and each release counts what it reached on its own. A
// release the turn refuses (asked for from inside another's wait) is logged; it is never run
// inside the other, nor counted with it.
class ReleaseDispatch
{
public:
    using Released = QList<const ReleaseTarget *>;

    ReleaseDispatch(ReleaseSettings settings, ReleaseContext &context, core::Screen &screen, ReleaseTimers &timers,
                    SerialPulse &serialPulse);

    // The configured devices plug in here; a family left out is not driven.
    void plug(DeviceFamily family, ReleaseTarget *device);
    bool configured(DeviceFamily family) const;
    // MSCommCartao, the Wiegand card reader, answered on a release once it is open.
    void setCardReader(core::SerialLine *reader) { m_cardReader = reader; }
    // Told after every release that reached a turnstile which devices it reached (the hand-off
    // answers its sources with it).
    void setReleaseListener(std::function<void(const Released &)> listener) { m_listener = std::move(listener); }
    // The station's access turn, held by every release; without it the releases take turns on
    // their own.
    void setTurn(core::AccessTurn &turn) { m_turn = &turn; }

    // textoLiberacao: the person's 32-character text (name and label, 16 each), or "".
    // semRespostaControlID: no Control iD answer (the toolbar's external release).
    // False when the release reached no turnstile: every configured way to it failed (a family's
    // device that threw, the serial line, the release file when it is the only way), or when it
    // came while another release was under way. With no way configured at all, true.
    bool LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID);
    // A release nobody decided: every block, with an empty text. False as for LiberaAcesso.
    bool releaseManually(bool semRespostaControlID);
    // A release nobody decided, through that family's device alone. False when it is not
    // configured or did not reach its turnstile (logged).
    bool releaseAlone(DeviceFamily family);
    // The decision's refusal to the family that shows it (AvisoAcessoNegado for the PASSO terminals).
    void deny(DeviceFamily family, const QString &texto);

    // MensagemCatraca filled with "ACESSO"/"LIBERADO" when both lines are empty, then each line
    // fitted to 16 characters, upper-cased and without accents, as the turnstile displays take it.
    static ReleaseContext::DisplayLines fittedDisplayLines(ReleaseContext::DisplayLines lines);

private:
    // What one release reached; each release has its own.
    struct Reach
    {
        int paths = 0;   // configured ways to the turnstile driven
        int reached = 0; // of them, the ones that reached it
        Released devices;
        bool releaseFileIsPath = false;
    };

    // A family's device, or else one of the station's own steps.
    struct Block
    {
        const char *name;
        std::optional<DeviceFamily> family;
        void (ReleaseDispatch::*run)(const ReleaseRequest &, Reach &);
    };
    static const Block TurnstileBlocks[]; // the ways to the turnstile, with the steps between them
    static const Block Signals[];         // after a release that reached a turnstile

    ReleaseRequest request(const QString &text, bool manual, bool semRespostaControlID);
    // False, logged, when the turn refuses it; otherwise runs the release holding the turn.
    bool inTurn(const std::function<bool()> &release);
    bool dispatch(const ReleaseRequest &request);
    void releaseDevice(const char *name, DeviceFamily family, const ReleaseRequest &request, Reach &reach);

    void emptyPinBox(const ReleaseRequest &request, Reach &reach);
    void startCompanionProgram(const ReleaseRequest &request, Reach &reach);
    void answerCardReader(const ReleaseRequest &request, Reach &reach);
    void signalReleaseFile(const ReleaseRequest &request, Reach &reach);
    void writeReleaseFile();
    void ignoreOwnPulse(const ReleaseRequest &request, Reach &reach);
    void answerCardProgram(const ReleaseRequest &request, Reach &reach);
    void pulseSerialLine(const ReleaseRequest &request, Reach &reach);
    void startReleaseTimers();

    ReleaseSettings m_settings;
    QMap<DeviceFamily, ReleaseTarget *> m_devices;
    core::SerialLine *m_cardReader = nullptr;
    std::function<void(const Released &)> m_listener;
    ReleaseContext &m_context;
    core::Screen &m_screen;
    ReleaseTimers &m_timers;
    SerialPulse &m_serialPulse;
    core::AccessTurn m_ownTurn;
    core::AccessTurn *m_turn = &m_ownTurn;
    int m_turnstileLineFailures = 0; // releases in a row whose turnstile line failed
};

} // namespace handoff
