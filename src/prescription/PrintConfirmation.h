#pragma once

namespace prescription {

// ConfirmacaoImpressao: the member confirmed the workout print. One object for the whole
// station: the sensor's finger events and a click on the countdown set it, the check clears it
// before it asks. It keeps its value between accesses.
class PrintConfirmation
{
public:
    void set() { m_confirmed = true; }
    void clear() { m_confirmed = false; }
    bool isSet() const { return m_confirmed; }

private:
    bool m_confirmed = false;
};

} // namespace prescription
