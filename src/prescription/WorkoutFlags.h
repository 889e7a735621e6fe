#pragma once

#include <QString>

namespace prescription {

// What the workout check and the printing leave for the member window, for one identification.
struct WorkoutFlags
{
    bool PrescricaoImpressa = false;       // the day's sheet was printed, now or earlier today
    bool PrescricaoJaImpressaHoje = false; // it had been printed earlier today
    QString MensagemSequenciaTreino;       // shown in the workout line in place of its usual text
};

} // namespace prescription
