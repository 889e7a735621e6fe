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
// confirmation on the countdown form and hands the member to the workout print entry, or in
// direct mode prints at once and then shows the form as a notice of whether it printed. The form stays at most for its countdown; any failure
// inside is one error-log line and the release goes on.
class PrescriptionCheck
{
public:
    static inline const QString PrintedNotice = QStringLiteral("SEU TREINO DE HOJE FOI IMPRESSO. BOM TREINO");
    static inline const QString NotPrintedNotice =
        QStringLiteral("SEU TREINO DE HOJE NÃO FOI IMPRESSO. BOM TREINO");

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
    // Direct mode: prints, then shows the form as a notice of whether the sheet was printed.
    void printDirectly(qint64 codigoAluno, const QString &layout, const QString &countLine, WorkoutFlags &flags);
    void showDirect(const QString &countLine, bool printed);

    core::Screen &m_screen;
    PrintConfirmation &m_confirmation;
    const WorkoutPrint &m_print;
    QWidget *m_owner;
};

} // namespace prescription
