/*
 * Holds the history line and the done sequence of the last printed sheet until both the turnstile
 * and the printer have answered. printed() opens an entry in m_kept; write() writes it at once
 * when its sheet already landed, or parks it in m_reached under its sheet number; sheetLanded()
 * clears the sheet number of m_kept, or writes or discards a parked entry. drop() and the
 * destructor let go of journal rows never written.
 */
#include "prescription/SessionRecord.h"

#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "handoff/HistoryRecord.h"
#include "prescription/SequenciaTreinos.h"
#include "prescription/WorkoutPrint.h"

namespace prescription {

SessionRecord::~SessionRecord()
{
    drop();
    for (const Kept &kept : std::as_const(m_reached))
        m_history.dropKept(kept.row);
}

quint64 SessionRecord::printed(qint64 codigoAluno, const SequenciaTreinos &sequence)
{
    drop();
    Kept kept;
    kept.row = m_history.hold(WorkoutPrint::HistoryAction, QString::number(codigoAluno), {}, {}, core::Clock::now());
    kept.codigoAluno = codigoAluno;
    if (SequenciaTreinos::countsAsDone())
        kept.sequence = sequence.withTodayDone();
    // Sheet numbers start at 1, so 0 is free to mean landed.
    kept.sheet = ++m_lastSheet;
    m_kept = std::move(kept);
    return m_lastSheet;
}

void SessionRecord::sheetLanded(quint64 sheet, bool whole)
{
    if (m_kept && m_kept->sheet == sheet) {
        if (whole)
            m_kept->sheet = 0;
        else
            drop();
        return;
    }
    const auto reached = m_reached.constFind(sheet);
    if (reached == m_reached.cend())
        return;
    const Kept kept = *reached;
    m_reached.erase(reached);
    if (!whole)
        m_history.dropKept(kept.row);
    else // told by the event loop: its error stays here
        core::trapErrors(QStringLiteral("VerificarPrescricoes"), [this, &kept] { write(kept); });
}

void SessionRecord::write()
{
    const std::optional<Kept> kept = std::exchange(m_kept, std::nullopt);
    if (!kept)
        return;
    // Example: printed() gave sheet 3 and write() comes first, so the entry waits under key 3
    // until sheetLanded(3, ...) writes or drops it.
    if (kept->sheet)
        m_reached.insert(kept->sheet, *kept);
    else
        write(*kept);
}

void SessionRecord::write(const Kept &kept)
{
    if (!kept.row) {
        if (kept.sequence)
            SequenciaTreinos::store(kept.codigoAluno, *kept.sequence);
        return;
    }
    // The line and the session done go in together, or wait in the journal together.
    m_history.writeKept(kept.row, kept.sequence
                                      ? std::optional(SequenciaTreinos::storing(kept.codigoAluno, *kept.sequence))
                                      : std::nullopt);
}

void SessionRecord::drop()
{
    if (const std::optional<Kept> kept = std::exchange(m_kept, std::nullopt))
        m_history.dropKept(kept->row);
}

} // namespace prescription
