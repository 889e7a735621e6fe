#include "handoff/FaceProgramSignal.h"

#include "core/SettingsArea.h"
#include "core/StationState.h"
#include "handoff/FaceMailbox.h"

namespace handoff {

void FaceProgramSignal::send(const QString &word)
{
    if (!m_state.ProgramaFaceIniciado)
        return;
    if (faceWaiting()) {
        m_held = word;
        return;
    }
    m_held.clear();
    write(word);
}

void FaceProgramSignal::sendFinal()
{
    if (!m_state.ProgramaFaceIniciado)
        return;
    m_held.clear();
    write(Sair);
}

void FaceProgramSignal::deliverHeld()
{
    if (m_held.isEmpty() || faceWaiting())
        return;
    write(m_held);
    m_held.clear();
}

// Anything but an empty mailbox or one of the station's own words is the program's face.
bool FaceProgramSignal::faceWaiting()
{
    const QString value = core::GetSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key);
    return !value.isEmpty() && value != Pronto && value != Pare && value != Sair;
}

void FaceProgramSignal::write(const QString &word)
{
    core::SaveSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, word);
}

} // namespace handoff
