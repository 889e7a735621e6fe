#pragma once

#include <QString>
#include <QtGlobal>

namespace prescription {

struct ClassicLayout;
class SessionRecord;
class WorkoutPrinter;
struct WorkoutFlags;

// ImprimirTreino, the workout print entry: today's workout of the member's sequence goes to
// the printer in the classic layouts "0" to "3", or to the text-sheet run for "NOVO" and "CFG".
// Without a printer plugged in nothing is printed or recorded.
class WorkoutPrint
{
public:
    static inline const QString HistoryAction = QStringLiteral("FEITO O TREINO : ACESSO");
    static inline const QString SequenceError = QStringLiteral("ERRO NA SEQUÊNCIA DE TREINOS");

    // A printed sheet is noted in session, which records it once the turnstile was reached.
    explicit WorkoutPrint(SessionRecord &session) : m_session(session) {}

    void setPrinter(WorkoutPrinter *printer) { m_printer = printer; }

    // A printed sheet (either path) raises PrescricaoImpressa and is noted in the session
    // record: its history line and, when a session counts as done, the sequence with today's
    // letter done, both written once the turnstile was reached. A letter naming no workout sets
    // MensagemSequenciaTreino and prints nothing; a database error shows the error box. The
    // text-sheet run's errors pass up.
    void ImprimirTreino(qint64 codigoAluno, const QString &layout, WorkoutFlags &flags) const;

private:
    void printClassic(qint64 codigoAluno, const ClassicLayout &layout, WorkoutFlags &flags) const;

    SessionRecord &m_session;
    WorkoutPrinter *m_printer = nullptr;
};

} // namespace prescription
