#pragma once

namespace devices {

// A terminal's share of an enrolment started from the face toolbar: the terminal switches its
// fingerprint reading off, and once it answers the station asks for the code.
class FingerEnrolment
{
public:
    virtual ~FingerEnrolment() = default;
    // The enrolment noted, then the terminal's reading switched off. A send that fails shows its
    // error on the screen and leaves the enrolment pending for the terminal's next answer.
    virtual void CadastrarDigitalFace() = 0;
};

} // namespace devices
