#pragma once

#include <QString>

namespace core {
class Screen;
}

namespace handoff {

class ReleaseContext;
class ReleaseDispatch;

// The releases nobody decided: the title-bar toolbar's "Liberar acesso" (which the UDP "LIB"
// command runs too) and the remote-release poll. Each goes through the first means that
// applies: the Tupã turnstile's manual release, the Control iD release action alone, or the
// whole release dispatch with an empty text.
class ManualRelease
{
public:
    // The setting's name, for code that reads it by name.

    ManualRelease(ReleaseDispatch &dispatch, ReleaseContext &context, core::Screen &screen);

    // Button 1 of the toolbar: "LIBERAÇÃO REMOTA" (or "... EXTERNA" with the external release,
    // which skips the Control iD answer), "Catraca não liberada" when it reached no turnstile;
    // the focus goes back to the PIN box.
    void liberarAcesso();
    // The release of the remote-release poll, which has shown its message already. False when
    // it reached no turnstile (see ReleaseDispatch::LiberaAcesso).
    bool releaseRemotely();

private:
    bool releaseTupa(const QString &status);
    bool releaseFromToolbar();
    bool releaseThroughDispatch();

    ReleaseDispatch &m_dispatch;
    ReleaseContext &m_context;
    core::Screen &m_screen;
};

} // namespace handoff
