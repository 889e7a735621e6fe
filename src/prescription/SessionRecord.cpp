#include "prescription/SessionRecord.h"

#include "core/Clock.h"
#include "handoff/HistoryRecord.h"
#include "prescription/SequenciaTreinos.h"
#include "prescription/WorkoutPrint.h"

namespace prescription {

void SessionRecord::printed(qint64 codigoAluno, const SequenciaTreinos &sequence)
{
    drop();
    Kept kept;
    kept.row = m_history.hold(WorkoutPrint::HistoryAction, QString::number(codigoAluno), {}, {}, core::Clock::now());
    kept.codigoAluno = codigoAluno;
    if (SequenciaTreinos::countsAsDone())
        kept.sequence = sequence.withTodayDone();
    m_kept = std::move(kept);
}

void SessionRecord::write()
{
    const std::optional<Kept> kept = std::exchange(m_kept, std::nullopt);
    if (!kept)
        return;
    if (!kept->row) {
        if (kept->sequence)
            SequenciaTreinos::store(kept->codigoAluno, *kept->sequence);
        return;
    }
    // The line and the session done go in together, or wait in the journal together.
    m_history.writeKept(kept->row, kept->sequence ? std::optional(SequenciaTreinos::storing(kept->codigoAluno,
                                                                                              *kept->sequence))
                                                  : std::nullopt);
}

void SessionRecord::drop()
{
    if (const std::optional<Kept> kept = std::exchange(m_kept, std::nullopt))
        m_history.dropKept(kept->row);
}

} // namespace prescription
