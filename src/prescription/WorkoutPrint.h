#pragma once

#include <QString>
#include <QtGlobal>

namespace handoff {
class HistoryRecord;
}

namespace prescription {

struct ClassicLayout;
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

    // A printed classic sheet writes its history line to history.
    explicit WorkoutPrint(handoff::HistoryRecord &history) : m_history(history) {}

    void setPrinter(WorkoutPrinter *printer) { m_printer = printer; }

    // On the classic path a printed sheet writes the history line, raises PrescricaoImpressa and,
    // when a session counts as done, stores the sequence with today's letter done. A letter
    // naming no workout sets MensagemSequenciaTreino and prints nothing; a database error shows
    // the error box. The text-sheet run's errors pass up.
    void ImprimirTreino(qint64 codigoAluno, const QString &layout, WorkoutFlags &flags) const;

private:
    void printClassic(qint64 codigoAluno, const ClassicLayout &layout, WorkoutFlags &flags) const;

    handoff::HistoryRecord &m_history;
    WorkoutPrinter *m_printer = nullptr;
};

} // namespace prescription
