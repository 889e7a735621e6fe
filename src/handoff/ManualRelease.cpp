/*
 * Runs the releases that no decision produced. liberarAcesso() serves the toolbar and
 * releaseRemotely() serves the poll. liberarAcesso() either runs release() at once or queues one
 * deferred release on the access turn. release() holds the turn while releaseFromToolbar() tries
 * Tupã, the external release, Control iD alone and the full dispatch, in that order.
 * ReleaseContext gets its message texts and flags set before each dispatch call.
 */
#include "handoff/ManualRelease.h"

#include "core/AccessTurn.h"
#include "core/Clock.h"
#include "core/Screen.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingKeys.h"
#include "decision/DecisionTexts.h"
#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseDispatch.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <utility>

namespace handoff {

namespace {

// The toolbar appends the date and time to this status, while the poll shows it alone.
const QString TupaStatus = QStringLiteral("Liberação manual tupã");

} // namespace

ManualRelease::ManualRelease(ReleaseDispatch &dispatch, ReleaseContext &context, core::Screen &screen,
                             core::AccessTurn &turn)
    : m_dispatch(dispatch)
    , m_context(context)
    , m_screen(screen)
    , m_turn(turn)
{
}

void ManualRelease::liberarAcesso()
{
    if (!m_turn.free()) {
        waitForTurn();
        return;
    }
    release();
}

void ManualRelease::release()
{
    // The turn stays held while this value is in scope, through the verdict and the focus change.
    const core::AccessTurn::Hold held = m_turn.hold();
    // The focus change below runs after this whether or not the release reached a turnstile.
    core::trapErrors(QStringLiteral("Fecha_ButtonClick"), QStringLiteral("botão 1"), [this] {
        if (!releaseFromToolbar())
            m_screen.MostraMensagem(decision::CatracaNaoLiberada);
    });
    m_context.focusPinBox();
}

void ManualRelease::waitForTurn()
{
    // std::exchange sets the flag and returns the old value. A second click while one release
    // waits returns here, so the queued release runs once.
    if (std::exchange(m_waiting, true))
        return;
    m_screen.setLabel(core::Screen::Label::InfoExtra, WaitingText);
    m_turn.whenFree([this] {
        m_waiting = false;
        // The status line is cleared only if it still shows the waiting text, so a message set
        // meanwhile survives.
        if (m_screen.label(core::Screen::Label::InfoExtra) == WaitingText)
            m_screen.setLabel(core::Screen::Label::InfoExtra, {});
        release();
    });
}

bool ManualRelease::releaseFromToolbar()
{
    if (m_dispatch.configured(DeviceFamily::Tupa)) {
        m_screen.MostraMensagem(QStringLiteral("LIBERAÇÃO REMOTA"), {}, true, false);
        return releaseTupa(TupaStatus + QLatin1Char(' ') + core::Clock::dateTimeText());
    }
    m_context.setMensagemSystemTech({QStringLiteral("ACESSO"), QStringLiteral("LIBERADO"), QString(), QString()});
    const bool external = core::key::ExternalRelease.on();
    m_screen.MostraMensagem(external ? QStringLiteral("LIBERAÇÃO REMOTA EXTERNA") : QStringLiteral("LIBERAÇÃO REMOTA"),
                            {}, true, false);
    // Lets the screen paint the message before the release call runs.
    QCoreApplication::processEvents();
    // The external release goes straight to the dispatch, without Control iD, the LIVRE code or
    // the BIO flag.
    if (external)
        return m_dispatch.releaseManually(true);
    if (m_dispatch.configured(DeviceFamily::ControlId))
        return m_dispatch.releaseAlone(DeviceFamily::ControlId);
    // Only the toolbar path sets the person code to LIVRE; releaseRemotely() leaves the current
    // code.
    m_context.setCodigoPessoaAtual(QStringLiteral("LIVRE"));
    return releaseThroughDispatch();
}

bool ManualRelease::releaseRemotely()
{
    if (m_dispatch.configured(DeviceFamily::Tupa))
        return releaseTupa(TupaStatus);
    if (m_dispatch.configured(DeviceFamily::ControlId))
        return m_dispatch.releaseAlone(DeviceFamily::ControlId);
    return releaseThroughDispatch();
}

bool ManualRelease::releaseTupa(const QString &status)
{
    m_context.setMensagemCatraca({QStringLiteral("ACESSO"), QStringLiteral("LIBERADO")});
    const bool reached = m_dispatch.releaseAlone(DeviceFamily::Tupa);
    m_screen.setLabel(core::Screen::Label::InfoExtra, status);
    return reached;
}

// The registry answer of the card program says "BIO": the release did not come from a card.
bool ManualRelease::releaseThroughDispatch()
{
    m_context.setLiberacaoBio(true);
    // The guard clears the flag on every exit, an exception from releaseManually() included, so
    // the flag covers this one dispatch only.
    const auto bioDone = qScopeGuard([this] { m_context.setLiberacaoBio(false); });
    return m_dispatch.releaseManually(false);
}

} // namespace handoff
