#include "handoff/FaceProgramSignal.h"

#include "core/StationState.h"
#include "core/settings/SettingsArea.h"
#include "handoff/FaceMailbox.h"

namespace handoff {

void FaceProgramSignal::send(const QString &word)
{
    if (!m_state.ProgramaFaceIniciado)
        return;
    m_held = word;
    writeUnlessFace(word);
}

void FaceProgramSignal::sendFinal()
{
    if (!m_state.ProgramaFaceIniciado)
        return;
    m_held.clear();
    m_delivery = {};
    core::SaveSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, Sair);
}

void FaceProgramSignal::deliverHeld()
{
    if (m_held.isEmpty())
        return;
    if (!m_delivery.valid()) {
        writeUnlessFace(m_held);
        return;
    }
    if (m_delivery.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return; // the writer has not tried it yet
    if (m_delivery.get())
        m_held.clear();
    else
        writeUnlessFace(m_held); // a face came first
    if (m_held.isEmpty())
        m_delivery = {};
}

// Anything but an empty mailbox or one of the station's own words is the program's face. The
// word goes in only over the value just read, so a face the program leaves meanwhile stays.
void FaceProgramSignal::writeUnlessFace(const QString &word)
{
    m_delivery = {};
    const QString value = core::GetSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key);
    const bool faceWaiting = !value.isEmpty() && value != Pronto && value != Pare && value != Sair;
    if (!faceWaiting)
        core::SaveSettingIfUnchanged(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, value, word,
                                     &m_delivery);
}

} // namespace handoff
