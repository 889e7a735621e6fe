/*
 * Owns the objects that hang on the PC's fingerprint reader, built together in one Built, so
 * member order fixes the construction order. Each later member takes references to earlier ones:
 * capture uses identification, faceCommands uses enrolment, and readerControl uses capture and
 * calls back into faceCommands. Parts is stored in m_parts while Built reads the constructor's own
 * parts; as Parts holds only references, both lead to the same objects. The accessors hand out
 * references that live as long as the assembly.
 */
#include "app/BiometricsAssembly.h"

#include "app/DecisionAssembly.h"
#include "app/DecisionServices.h"
#include "biometrics/DataCenter.h"
#include "biometrics/FingerprintCapture.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/ReaderControl.h"
#include "biometrics/RemoteFaceCommands.h"
#include "biometrics/TerminalEnrolment.h"
#include "core/window/MainWindow.h"

#include <QLabel>

// Built in the order they need one another.
struct BiometricsAssembly::Built
{
    // Members are built in the order declared below, not this list's; the two agree, and
    // reordering the declarations would hand a member a reference to one not yet built.
    explicit Built(const Parts &parts)
        : identification(biometrics::FingerprintIdentification::Parts{parts.fingerprints, parts.control, parts.engine, parts.window, parts.decision.otherUnits(),
                          parts.decision.history(), parts.decision.release(), parts.decision.state(),
                          [&window = parts.window](const QString &position) {
                              // The position text goes to the window's extra info label, and
                              // repaint() draws it at once instead of on a later pass of the event
                              // loop.
                              window.setLabel(core::Screen::Label::InfoExtra, position);
                              window.statusLabel(core::Screen::Label::InfoExtra)->repaint();
                          },
                          &parts.dataCenter})
        , capture(biometrics::FingerprintCapture::Parts{parts.control, parts.engine, parts.fingerprints, identification, parts.window, parts.pinBox,
                   parts.context, parts.decision.history(), parts.decision.release(), parts.station})
        , enrolment(parts.window, parts.database, &parts.window)
        , faceCommands(parts.window, enrolment,
                       [&window = parts.window] { return !window.picture3()->isHidden(); })
        , readerControl(biometrics::ReaderControl::Parts{capture, parts.fingerprints, parts.engine, parts.window, parts.window.lblAvisoL(),
                         [this](const QString &comando) { faceCommands.ExecutaComandoFacial(comando); }})
    {
    }

    biometrics::FingerprintIdentification identification;
    biometrics::FingerprintCapture capture;
    biometrics::TerminalEnrolment enrolment;
    biometrics::RemoteFaceCommands faceCommands;
    biometrics::ReaderControl readerControl;
};

// Built reads the parts argument; since Parts holds references, it sees the same objects as
// m_parts.
BiometricsAssembly::BiometricsAssembly(Parts parts)
    : m_parts(parts)
    , m_built(std::make_unique<Built>(parts))
{
}

BiometricsAssembly::~BiometricsAssembly() = default;

biometrics::FingerprintIdentification &BiometricsAssembly::identification()
{
    return m_built->identification;
}

biometrics::FingerprintCapture &BiometricsAssembly::capture()
{
    return m_built->capture;
}

biometrics::ReaderControl &BiometricsAssembly::readerControl()
{
    return m_built->readerControl;
}

biometrics::TerminalEnrolment &BiometricsAssembly::enrolment()
{
    return m_built->enrolment;
}

biometrics::RemoteFaceCommands &BiometricsAssembly::faceCommands()
{
    return m_built->faceCommands;
}
