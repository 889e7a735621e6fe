#pragma once

#include "core/database/Database.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace prescription {

// A member's session sequence (PrescricaoEspecifica.Sequencia): one character per planned
// session in the order they are done, upper case to do, lower case done. A letter names a
// workout of the prescription by position, "A" the first.
class SequenciaTreinos
{
public:
    // Today's session: the first character that is not a lower-case letter.
    struct Today
    {
        qsizetype position = 0; // from 0
        QChar letter;
        int workout = 0; // the workout's position from 0: the character's code minus 65
    };

    explicit SequenciaTreinos(QString stored = {}) : m_text(std::move(stored)) {}

    const QString &text() const { return m_text; }
    // A workout is pending while the sequence holds a letter "A" to "Z".
    bool pending() const;
    std::optional<Today> today() const;
    // Sessions still to do after today's: the characters that are not lower-case letters, less one.
    int sessionsLeft() const;
    // The sequence with today's session in lower case; unchanged when nothing is to do.
    QString withTodayDone() const;

    // Whether a printed sheet counts as a session done ("geral" of acesso.ini, either key).
    static bool countsAsDone();
    // Stores a member's sequence in every prescription row of the member. Throws DatabaseError.
    static void store(qint64 codigoAluno, const QString &sequence);
    // The statement that stores it.
    static core::Statement storing(qint64 codigoAluno, const QString &sequence);

private:
    QString m_text;
};

} // namespace prescription
