#include "handoff/FaceProgramSignal.h"

#include "core/settings/SettingsArea.h"
#include "core/StationState.h"
#include "handoff/FaceMailbox.h"

namespace handoff {

void FaceProgramSignal::send(const QString &word)
{
    if (!m_state.ProgramaFaceIniciado)
        return;
    m_held = writeUnlessFace(word) ? QString() : word;
}

void FaceProgramSignal::sendFinal()
{
    if (!m_state.ProgramaFaceIniciado)
        return;
    m_held.clear();
    core::SaveSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, Sair);
}

void FaceProgramSignal::deliverHeld()
{
    if (!m_held.isEmpty() && writeUnlessFace(m_held))
        m_held.clear();
}

// Anything but an empty mailbox or one of the station's own words is the program's face. The
// word goes in only over the value just read, so a face the program leaves meanwhile stays.
bool FaceProgramSignal::writeUnlessFace(const QString &word)
{
    const QString value = core::GetSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key);
    const bool faceWaiting = !value.isEmpty() && value != Pronto && value != Pare && value != Sair;
    return !faceWaiting
           && core::SaveSettingIfUnchanged(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, value,
                                           word);
}

} // namespace handoff
