#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace handoff {
class HistoryRecord;
}

namespace prescription {

class SequenciaTreinos;

// What a printed sheet records: its history line ("FEITO O TREINO : ACESSO"), held from the
// moment it printed, and, when a printed sheet counts as a session done, the member's sequence
// with today's session done. Both are written only once the member's turnstile was reached
// (write()) and the sheet reached its printer (sheetLanded(); a PDF file is whole after the
// decision, as it is written off the window's thread), whichever comes last, together: they reach
// the history's journal in one record and the database in one transaction, so a station killed at
// any moment records both or neither. A release that reached none, a decision that ended before
// it, a sheet its printer did not take, or a kill before then leaves them unwritten (drop()), and
// the next attempt prints the same session.
class SessionRecord
{
public:
    explicit SessionRecord(handoff::HistoryRecord &history) : m_history(history) {}
    ~SessionRecord();
    SessionRecord(const SessionRecord &) = delete;
    SessionRecord &operator=(const SessionRecord &) = delete;

    // Today's session of sequence printed for the member, its sheet on its way to the printer;
    // one noted before and never written is dropped. Returns the sheet's number for sheetLanded().
    quint64 printed(qint64 codigoAluno, const SequenciaTreinos &sequence);
    // The sheet reached its printer (whole) or did not; one that did not takes its session away.
    // The write it may make logs its own error.
    void sheetLanded(quint64 sheet, bool whole);
    // A session noted and neither written nor dropped yet, its sheet's landing awaited included.
    bool pending() const { return m_kept.has_value() || !m_reached.isEmpty(); }
    // Writes the line and the sequence (or leaves both due in the journal); a sheet still on its
    // way has them written once it lands. Throws DatabaseError when the sequence of a sheet
    // without a line (the history off, a repeat) cannot be stored.
    void write();
    // The turnstile was not reached: the session noted goes (not one whose turnstile was).
    void drop();

private:
    struct Kept
    {
        qint64 row = 0; // in the history's journal; 0 when no line is kept (history off, a repeat)
        qint64 codigoAluno = 0;
        std::optional<QString> sequence; // with today's session done
        quint64 sheet = 0;               // the sheet on its way; 0 once it landed
    };

    void write(const Kept &kept);

    handoff::HistoryRecord &m_history;
    std::optional<Kept> m_kept;
    QHash<quint64, Kept> m_reached; // turnstile reached, sheet still on its way
    quint64 m_lastSheet = 0;
};

} // namespace prescription
