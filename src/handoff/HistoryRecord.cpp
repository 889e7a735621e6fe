/*
 * Turns each history call into a row, drops it when the history setting is off or when it repeats
 * the last member and action, and puts every row into a HistoryJournal before the database sees
 * it. GravaHistorico() adds a due row and writes at once. keep() and hold() park a release's row
 * under a key of m_kept until writeKept() releases it or dropKept() discards it. journal() picks
 * the journal from the open database's folder and server name, and m_journals keeps one per place.
 * write() turns a refusal into Pending and logs a run of refusals once.
 */
#include "handoff/HistoryRecord.h"

#include "core/Clock.h"
#include "core/TextHelpers.h"
#include "core/database/Database.h"
#include "core/database/JournalFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/SettingKeys.h"

#include <utility>

namespace handoff {

namespace {

// The action is cut after upper-casing and before the repeat comparison, so a 300-character action
// is stored and compared as its first 255.
constexpr qsizetype MaxActionLength = 255;

} // namespace

std::optional<core::HistoryRow> HistoryRecord::prepare(const QString &acao, const QString &aluno,
                                                       const QString &personal, const QString &usuario,
                                                       const QDateTime &moment, HistoryOutcome &skipped)
{
    // The setting is read at each call, so turning history off acts from the next row; skipped
    // tells the caller why no row came back.
    if (core::key::HistoryOff.on()) {
        skipped = HistoryOutcome::Disabled;
        return std::nullopt;
    }
    const QString action = core::upper(acao).left(MaxActionLength);
    const bool numericMember = core::isDigitsOnly(aluno.trimmed());
    // A repeat is skipped only when the member code is digits alone, equals the last code exactly
    // (untrimmed), has the same cut action, and Control iD online biometrics is on; for example
    // "123" with "ENTRADA" twice gives Repeat the second time.
    if (numericMember && aluno == m_ultimoAlunoHistorico && action == m_ultimaAcaoHistorico
        && core::controlIdWithOnlineBiometrics()) {
        skipped = HistoryOutcome::Repeat;
        return std::nullopt;
    }
    // Updated for every row let through, held ones included, so a row later dropped with
    // dropKept() still counts as the last one for the next repeat check.
    m_ultimoAlunoHistorico = aluno;
    m_ultimaAcaoHistorico = action;
    return core::HistoryRow{usuario, aluno, personal, moment, action};
}

HistoryOutcome HistoryRecord::GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                                             const QString &usuario)
{
    // Value-initialised; prepare() sets it only when it returns no row.
    HistoryOutcome skipped{};
    const std::optional<core::HistoryRow> row = prepare(acao, aluno, personal, usuario, core::Clock::now(), skipped);
    if (!row)
        return skipped;
    HistoryJournal &target = journal();
    // The row is in the journal before any database write, so a refusal in write() leaves it
    // waiting instead of lost.
    target.add(*row, false);
    return write(target, Wait::Usual);
}

qint64 HistoryRecord::keep(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                           const QDateTime &moment)
{
    return keepRow(acao, aluno, personal, usuario, moment, true);
}

qint64 HistoryRecord::hold(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                           const QDateTime &moment)
{
    return keepRow(acao, aluno, personal, usuario, moment, false);
}

qint64 HistoryRecord::keepRow(const QString &acao, const QString &aluno, const QString &personal,
                              const QString &usuario, const QDateTime &moment, bool onDisk)
{
    HistoryOutcome skipped{};
    const std::optional<core::HistoryRow> row = prepare(acao, aluno, personal, usuario, moment, skipped);
    // 0 is never handed out as a key, because m_lastKey is pre-incremented from 0, so callers can
    // tell "nothing kept" apart.
    if (!row)
        return 0;
    HistoryJournal &target = journal();
    // onDisk chooses add() as held (in the file now) or hold() (memory only). The pair remembers
    // which journal took the row, since the open database may change before writeKept().
    m_kept.insert(++m_lastKey, {&target, onDisk ? target.add(*row, true) : target.hold(*row)});
    return m_lastKey;
}

HistoryOutcome HistoryRecord::writeKept(qint64 key, const std::optional<core::Statement> &with)
{
    // take() removes the entry. An unknown key, or 0, yields a default pair with a null journal,
    // so nothing is released, yet the flush below still runs.
    const auto [keptIn, id] = m_kept.take(key);
    if (keptIn)
        keptIn->release(id, with);
    return flush();
}

void HistoryRecord::dropKept(qint64 key)
{
    const auto [keptIn, id] = m_kept.take(key);
    if (keptIn)
        keptIn->drop(id);
}

HistoryOutcome HistoryRecord::flush(Wait wait)
{
    // Every journal gets its refused rows appended, not only the current one, so rows a full disk
    // left in memory for an earlier folder still reach their file.
    for (const auto &[place, kept] : m_journals)
        kept->appendRefused();
    HistoryJournal &current = journal();
    // Only the current database's journal is written; with nothing due, no database call is made
    // and Written comes back.
    return current.hasDue() ? write(current, wait) : HistoryOutcome::Written;
}

qsizetype HistoryRecord::rowsOnlyInMemory() const
{
    qsizetype rows = 0;
    for (const auto &[place, kept] : m_journals)
        rows += kept->refusedByFile();
    return rows;
}

void HistoryRecord::close()
{
    for (const auto &[place, kept] : m_journals)
        kept->close();
}

HistoryJournal &HistoryRecord::journal()
{
    // With no database open, m_place keeps the last place used, so rows go to that journal. Before
    // any database was open it is empty, and the journal has no folder.
    if (core::Database::isOpen())
        m_place = {core::Database::folder(), HistoryJournal::openDatabase()};
    // operator[] inserts an empty pointer for a new place, which is filled just below. The map
    // owns each journal for the record's lifetime, and m_kept points into it.
    std::unique_ptr<HistoryJournal> &journal = m_journals[m_place];
    if (!journal)
        journal = std::make_unique<HistoryJournal>(m_place.first, m_sync, m_place.second);
    return *journal;
}

HistoryOutcome HistoryRecord::write(HistoryJournal &journal, Wait wait)
{
    // The work under way waited for the database once already: its rows wait untried.
    if (core::OneLockWait::spent())
        return HistoryOutcome::Pending;
    try {
        // The optional lives only inside the try, so the RetryLockWaitMs (100 ms) bound covers
        // this writeDue() alone.
        std::optional<core::BriefLockWait> brief;
        if (wait == Wait::Brief)
            brief.emplace(RetryLockWaitMs);
        journal.writeDue();
    } catch (const core::DatabaseError &error) {
        // Retries fail the same way until the database takes writes again: one line for them all.
        if (!std::exchange(m_refusing, true))
            core::logError(HistoryProcedure,
                           error.description() + QStringLiteral(" (mantido em %1)").arg(journal.filePath()),
                           error.number());
        // The refused row and those after it stay due in the journal for a later call.
        return HistoryOutcome::Pending;
    }
    // A write that goes through rearms the log, so the next refusal is logged again.
    m_refusing = false;
    return HistoryOutcome::Written;
}

void HistoryRecord::endDisk()
{
    // Passes the shared DiskSync and the text naming the journal's disk write, which are used for
    // the error-log line.
    core::endJournalSync(m_sync, HistoryProcedure, QStringLiteral("a gravação no disco do diário do histórico"));
}

} // namespace handoff
