#pragma once

#include <QString>
#include <functional>

namespace handoff {

// Ends the access in progress and brings the station back to its idle screen and serial
// state. Called by the release time-out, by the turnstile's line event and by a key on the
// member-information window; whichever comes first ends the access, and a later call repeats
// the same steps without visible change.
class AccessEnd
{
public:
    // The steps, in the order they run, each provided by the part of the station that owns
    // what it touches. A step left empty is skipped.
    struct Steps
    {
        std::function<void()> hideBirthdayPicture; // PicAniversario
        std::function<void()> clearPhoto;          // Img
        std::function<void()> clearScore;          // LblScore
        std::function<void()> stopReleaseTimers;   // TimerPulso, then Timer2
        std::function<void()> restoreSerialLine;   // the turnstile line back to its idle state
        std::function<void()> clearPinBox;         // txtSenha emptied, the six asterisks hidden
        std::function<void()> closeMemberWindow;   // formInfo, when it is open
        std::function<void()> clearMessage;        // lblMensagem shown and emptied
    };

    explicit AccessEnd(Steps steps) : m_steps(std::move(steps)) {}

    // Runs every step; a step that fails is written to the error log and the next one runs.
    void Fecha_Acesso() const;
    // The release time-out.
    void Timer2_Timer() const { Fecha_Acesso(); }

private:
    Steps m_steps;
};

} // namespace handoff
