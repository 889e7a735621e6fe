#pragma once

#include "prescription/WorkoutFlags.h"

#include <QString>
#include <QtGlobal>

class QWidget;

namespace core {
class Screen;
}

namespace prescription {

class PrintConfirmation;
class WorkoutPrint;

// VerificarPrescricoes: the workout check before an admitted member's turnstile opens. When
// the member has a workout to do and today's sheet was not printed yet, it asks for a
// confirmation on the countdown form (or shows the form as a notice in direct mode) and hands
// the member to the workout print entry. The form stays at most for its countdown; any failure
// inside is one error-log line and the release goes on.
class PrescriptionCheck
{
public:
    // The form opens over owner, when there is one.
    PrescriptionCheck(core::Screen &screen, PrintConfirmation &confirmation, const WorkoutPrint &print,
                      QWidget *owner = nullptr);

    // The notices for the member window.
    WorkoutFlags VerificarPrescricoes(qint64 codigoAluno);

private:
    void check(qint64 codigoAluno, WorkoutFlags &flags);
    static bool printedToday(qint64 codigoAluno);
    // Shows the countdown form; in ask mode the answer is whether the member confirmed.
    bool confirmed(const QString &countLine);
    void showDirect(const QString &countLine);

    core::Screen &m_screen;
    PrintConfirmation &m_confirmation;
    const WorkoutPrint &m_print;
    QWidget *m_owner;
};

} // namespace prescription
