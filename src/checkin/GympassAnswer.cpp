#include "checkin/GympassAnswer.h"

#include "core/TextHelpers.h"
#include "decision/DecisionFailure.h"

#include <QStringList>

namespace checkin {

namespace {

constexpr int SubscriptOutOfRange = 9;
using core::CrLf;

QString flattened(QString answer)
{
    answer.remove(QLatin1Char('"'));
    answer.remove(QLatin1Char('}'));
    answer.remove(QLatin1Char('{'));
    answer.replace(QLatin1Char(','), QLatin1Char(':'));
    answer.remove(QLatin1Char('['));
    answer.remove(QLatin1Char(']'));
    return answer;
}

bool saysAlreadyUsed(const QString &flat)
{
    const QString upper = flat.toUpper();
    for (const char *text :
         {"FOI UTILIZADO HOJE", "HAS BEEN USED TODAY", "CHECK-IN ALREADY VALIDATED", "VALIDATED_AT"}) {
        if (upper.contains(QLatin1String(text)))
            return true;
    }
    return false;
}

} // namespace

GympassAnswer GympassAnswer::read(const QString &answer, const QString &id)
{
    GympassAnswer reading;
    reading.info = QLatin1Char('{') + id + QStringLiteral("} ");
    const QString flat = flattened(answer);
    QStringList pieces = flat.split(QLatin1Char(':'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        pieces[i] = pieces[i].trimmed();
        const QString key = pieces[i].toLower();
        const bool known = key == QLatin1String("code") || key == QLatin1String("description")
                           || key == QLatin1String("message") || key == QLatin1String("person_name")
                           || key == QLatin1String("transaction_token");
        if (!known)
            continue;
        if (i + 1 >= pieces.size())
            throw decision::DecisionFailure(SubscriptOutOfRange,
                                            QStringLiteral("Subscrito fora do intervalo: \"%1\" sem valor").arg(key));
        const QString value = pieces.at(i + 1); // as it stands, not yet trimmed
        if (key == QLatin1String("code")) {
            reading.summary += QStringLiteral("Status: ") + value + QLatin1Char(' ');
            reading.info += value;
            reading.accepted = value.trimmed() == QLatin1String("0");
        } else if (key == QLatin1String("description")) {
            if (!reading.summary.isEmpty())
                reading.summary += QStringLiteral(" - ");
            reading.summary += value + CrLf + CrLf;
            reading.info += QStringLiteral(" - ") + value;
        } else if (key == QLatin1String("message")) {
            reading.summary += QStringLiteral("mensagem: ") + value + CrLf;
        } else if (key == QLatin1String("person_name")) {
            reading.summary += QStringLiteral("aluno: ") + value + CrLf;
        } else {
            reading.summary += QStringLiteral("transaction tokem: ") + value;
        }
    }
    if (saysAlreadyUsed(flat))
        reading.accepted = true;
    reading.summary.remove(QLatin1Char('\n'));
    reading.summary.remove(QLatin1Char('\r'));
    return reading;
}

} // namespace checkin
