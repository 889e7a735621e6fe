/*
 * Reads a member's session sequence and stores it: the queries scan the text for characters still
 * to do, withTodayDone lowers the first of them, and store() runs the UPDATE that storing()
 * builds.
 */
#include "prescription/SequenciaTreinos.h"

#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"

#include <algorithm>

namespace prescription {

namespace {

// True for any character equal to its own upper case, so digits and punctuation count as to do
// along with capitals.
bool toDo(QChar c)
{
    return c.toUpper() == c;
}

} // namespace

bool SequenciaTreinos::pending() const
{
    return std::any_of(m_text.begin(), m_text.end(),
                       [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); });
}

std::optional<SequenciaTreinos::Today> SequenciaTreinos::today() const
{
    const auto found = std::find_if(m_text.begin(), m_text.end(), toDo);
    if (found == m_text.end())
        return std::nullopt;
    // For "abC" this gives position 2, letter 'C' and workout 2.
    return Today{found - m_text.begin(), *found, int(found->unicode()) - 'A'};
}

int SequenciaTreinos::sessionsLeft() const
{
    const auto toDoCount = std::count_if(m_text.begin(), m_text.end(), toDo);
    // For "aBCd" two characters are to do, so one is left after today's; an empty or finished
    // sequence gives 0, not -1.
    return int(std::max<qsizetype>(toDoCount - 1, 0));
}

QString SequenciaTreinos::withTodayDone() const
{
    QString done = m_text;
    if (const auto session = today())
        done[session->position] = session->letter.toLower();
    return done;
}

bool SequenciaTreinos::countsAsDone()
{
    return core::key::WorkoutDone.on() || core::key::WorkoutDoneTwoBlanks.on();
}

void SequenciaTreinos::store(qint64 codigoAluno, const QString &sequence)
{
    const core::Statement statement = storing(codigoAluno, sequence);
    core::execute(statement.sql, statement.values);
}

core::Statement SequenciaTreinos::storing(qint64 codigoAluno, const QString &sequence)
{
    return {QStringLiteral("UPDATE PrescricaoEspecifica SET Sequencia = ? WHERE CodigoAluno = ?"),
            {sequence, codigoAluno}};
}

} // namespace prescription
