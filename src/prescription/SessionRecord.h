#pragma once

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
// (write()), together: they reach the history's journal in one record and the database in one
// transaction, so a station killed at any moment records both or neither. A release that
// reached none, a decision that ended before it, or a kill before then leaves them unwritten
// (drop()), and the next attempt prints the same session.
class SessionRecord
{
public:
    explicit SessionRecord(handoff::HistoryRecord &history) : m_history(history) {}
    ~SessionRecord() { drop(); }
    SessionRecord(const SessionRecord &) = delete;
    SessionRecord &operator=(const SessionRecord &) = delete;

    // Today's session of sequence printed for the member; one noted before and never written
    // is dropped.
    void printed(qint64 codigoAluno, const SequenciaTreinos &sequence);
    bool pending() const { return m_kept.has_value(); }
    // Writes the line and the sequence (or leaves both due in the journal). Throws DatabaseError
    // when the sequence of a sheet without a line (the history off, a repeat) cannot be stored.
    void write();
    void drop();

private:
    struct Kept
    {
        qint64 row = 0; // in the history's journal; 0 when no line is kept (history off, a repeat)
        qint64 codigoAluno = 0;
        std::optional<QString> sequence; // with today's session done
    };

    handoff::HistoryRecord &m_history;
    std::optional<Kept> m_kept;
};

} // namespace prescription
