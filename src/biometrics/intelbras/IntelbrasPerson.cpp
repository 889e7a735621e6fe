/*
 * Finds the person code for a user the controller reported. A numeric id is first looked up
 * through CardProgramMailbox. Otherwise members are matched by the name's LIKE pattern, and a
 * single match gets the id written into controle.
 */
#include "biometrics/intelbras/IntelbrasPerson.h"

#include "biometrics/intelbras/IntelbrasFrames.h"
#include "core/database/Database.h"
#include "core/TextHelpers.h"
#include "handoff/CardProgramMailbox.h"

#include <QSqlQuery>

namespace biometrics::intelbras {

QString LocalizaPessoaPorControle(const QString &userId, const QString &userName)
{
    if (core::isDigitsOnly(userId)) {
        const QString found = handoff::CardProgramMailbox::findByNumber(userId);
        if (!found.isEmpty())
            return found;
    }
    const QString pattern = nameLikePattern(userName);
    if (pattern.isEmpty())
        return {};
    QSqlQuery members = core::runQuery(
        QStringLiteral("SELECT Codigo FROM alunos WHERE lower(Nome) LIKE ? ESCAPE '\\' ORDER BY Codigo LIMIT 2"),
        {pattern});
    if (!members.next())
        return {};
    const qint64 codigo = members.value(0).toLongLong();
    if (members.next())
        return {};
    core::runQuery(QStringLiteral("UPDATE alunos SET controle = ? WHERE Codigo = ?"), {userId, codigo});
    // The code is "A" followed by at least five digits with leading zeros: 123 gives "A00123", and
    // longer codes keep all their digits.
    return QStringLiteral("A%1").arg(codigo, 5, 10, QLatin1Char('0'));
}

} // namespace biometrics::intelbras
