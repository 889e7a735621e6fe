#pragma once

#include <QString>

namespace core {
class AccessTurn;
class Screen;
} // namespace core

namespace handoff {

class ReleaseContext;
class ReleaseDispatch;

// The releases nobody decided: the title-bar toolbar's "Liberar acesso" (which the UDP "LIB"
// command runs too) and the remote-release poll. Each goes through the first means that
// applies: the Tupã turnstile's manual release, the Control iD release action alone, or the
// whole release dispatch with an empty text.
//
// Each holds the station's access turn from its message to its verdict. The toolbar's release
// asked for while another access holds the turn (a decision, another release waiting for its
// turnstile) or others wait for it waits in the turn's queue and runs in its turn; however often
// it was asked meanwhile, it runs once.
class ManualRelease
{
public:
    static inline const QString WaitingText = QStringLiteral("Liberação manual aguarda a liberação em andamento");

    ManualRelease(ReleaseDispatch &dispatch, ReleaseContext &context, core::Screen &screen, core::AccessTurn &turn);

    // Button 1 of the toolbar: "LIBERAÇÃO REMOTA" (or "... EXTERNA" with the external release,
    // which skips the Control iD answer), "Catraca não liberada" when it reached no turnstile;
    // the focus goes back to the PIN box. While the turn is taken it waits, and the status line
    // says so.
    void liberarAcesso();
    // The release of the remote-release poll, which holds the turn and has shown its message
    // already. False when it reached no turnstile (see ReleaseDispatch::LiberaAcesso).
    bool releaseRemotely();

private:
    void release();
    bool releaseTupa(const QString &status);
    bool releaseFromToolbar();
    bool releaseThroughDispatch();
    void waitForTurn();

    ReleaseDispatch &m_dispatch;
    ReleaseContext &m_context;
    core::Screen &m_screen;
    core::AccessTurn &m_turn;
    bool m_waiting = false; // a toolbar release waits for the turn
};

} // namespace handoff
