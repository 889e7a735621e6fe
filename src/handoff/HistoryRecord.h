#pragma once

#include "core/files/DiskSync.h"
#include "handoff/HistoryJournal.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace handoff {

enum class HistoryOutcome {
    Written,  // the row is in "HISTÓRICO"
    Disabled, // "Desativar reg histórico (SIM/NÃO)" is on
    Repeat,   // the same member with the same action as the last row written
    Pending,  // the database refused the row for now: it waits in the journal
};

// The one writer of the history table. It remembers the member and action of the last row
// it wrote, to skip an immediate repeat while the Control iD online biometrics is on. Every
// row goes through the journal of the open database's folder, so a refused row is written
// later (at the next row, at flush()) and never lost. The station owns one and hands it to
// every part that writes a row.
class HistoryRecord
{
public:
    // How often the station retries rows the database refused, and how long such a retry waits
    // for another program's write lock (the retries run on the window's thread).
    static constexpr int RetryIntervalMs = 2000;
    static constexpr int RetryLockWaitMs = 100;

    enum class Wait { Usual, Brief };

    // Appends one row: the action upper-cased and cut to 255 characters, today's date and the
    // time "HH:mm:ss". The settings are read at every call.
    HistoryOutcome GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                                  const QString &usuario);

    // A release's row, stamped with the moment of the release and put in the journal now;
    // writeKept() writes it when the access's row is due. 0 when no row is kept (history off,
    // or a repeat).
    qint64 keep(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                const QDateTime &moment);
    // The same for a row that only the release's outcome may record: it stays in memory until
    // writeKept() puts it in the journal, so that a station killed before then leaves nothing.
    qint64 hold(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                const QDateTime &moment);
    // with: a statement written with a held row, in the same transaction.
    HistoryOutcome writeKept(qint64 key, const std::optional<core::Statement> &with = std::nullopt);
    // The kept row of a release that did not happen leaves the journal unwritten.
    void dropKept(qint64 key);

    // Appends to every journal's file the rows it refused before (a full disk), then writes
    // whatever the open database's journal still holds that is due.
    HistoryOutcome flush(Wait wait = Wait::Usual);
    // Rows waiting that a journal's file would not take: only in memory until flush() gets them in.
    qsizetype rowsOnlyInMemory() const;
    // The station's close: every journal's refused rows tried once more, and the error log says
    // what waits in a file for the next start and what stays only in memory.
    void close();
    // The close: the journals' syncs and removals wait a bound; what did not reach the disk is
    // named in the error log (core::endJournalSync()).
    void endDisk();

private:
    // The row the settings let through, or the reason there is none.
    std::optional<core::HistoryRow> prepare(const QString &acao, const QString &aluno, const QString &personal,
                                            const QString &usuario, const QDateTime &moment, HistoryOutcome &skipped);
    HistoryJournal &journal();
    qint64 keepRow(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario,
                   const QDateTime &moment, bool onDisk);
    HistoryOutcome write(HistoryJournal &journal, Wait wait);

    core::DiskSync m_sync; // outlives the journals that hand it their files
    QString m_ultimoAlunoHistorico;
    QString m_ultimaAcaoHistorico;
    // By data folder and server database (empty on SQLite), those of the last row in m_place.
    std::map<std::pair<QString, QString>, std::unique_ptr<HistoryJournal>> m_journals;
    std::pair<QString, QString> m_place;
    QHash<qint64, std::pair<HistoryJournal *, qint64>> m_kept;     // key: journal and id
    qint64 m_lastKey = 0;
    bool m_refusing = false; // the database refused the last write: logged once
};

} // namespace handoff
