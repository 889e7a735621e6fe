/*
 * Turns a Gympass answer text and its HTTP status into an accepted flag, a one-line summary and
 * the info text. Text that is not a JSON object or array is refused at once, with the status line.
 * Otherwise the flattened text is scanned piece by piece for known keys, each taking the piece
 * after it as its value.
 */
#include "checkin/GympassAnswer.h"
#include "checkin/HttpsClient.h"

#include "core/TextHelpers.h"
#include "decision/DecisionFailure.h"

#include <QJsonDocument>
#include <QStringList>

namespace checkin {

namespace {

// The error number thrown when a known key has no piece after it.
constexpr int SubscriptOutOfRange = 9;
using core::CrLf;

// Example: {"code":0,"description":"OK"} becomes code:0:description:OK. A value that holds ':' or
// ',' is cut at that character.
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

// Case-insensitive, and searched in the whole flattened text, keys included, so a "validated_at"
// key alone accepts.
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

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

bool isJsonDocument(const QString &answer)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    // Only objects and arrays count; a bare scalar is treated as not JSON.
    return error.error == QJsonParseError::NoError && (document.isObject() || document.isArray());
}

} // namespace

GympassAnswer GympassAnswer::read(const QString &answer, const QString &id, int status)
{
    GympassAnswer reading;
    reading.info = QLatin1Char('{') + id + QStringLiteral("} ");
    const QString statusLine = HttpsClient::statusLine(status);
    if (!isJsonDocument(answer)) {
        reading.summary = statusLine
                          + (answer.trimmed().isEmpty() ? QStringLiteral(": resposta vazia")
                                                        : QStringLiteral(": resposta que não é JSON"));
        return reading;
    }
    bool hasCode = false;
    bool codeZero = false;
    const QString flat = flattened(answer);
    QStringList pieces = flat.split(QLatin1Char(':'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Every piece, values included, is also tested as a key, so a value reading "message" is
        // taken as a key.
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
            hasCode = true;
            // With several "code" keys, the last one decides.
            codeZero = value.trimmed() == QLatin1String("0");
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
    // Examples: code 0 under 200 accepts; code 0 under 400 refuses; "has been used today" accepts
    // under any status.
    reading.accepted = (codeZero && isSuccess(status)) || saysAlreadyUsed(flat);
    // The CrLf pairs added above are stripped, so parts run together on one line.
    reading.summary.remove(QLatin1Char('\n'));
    reading.summary.remove(QLatin1Char('\r'));
    if (reading.accepted)
        return reading;
    if (!hasCode) {
        const QString said = reading.summary.trimmed();
        // Example: "HTTP/1.1 200 OK: resposta sem código - mensagem: ...".
        reading.summary = statusLine + QStringLiteral(": resposta sem código")
                          + (said.isEmpty() ? QString() : QStringLiteral(" - ") + said);
    } else if (codeZero) {
        // Code 0 under a non-success status gets the status line appended, such as "HTTP/1.1 500
        // Internal Server Error".
        reading.summary += QStringLiteral(" - ") + statusLine;
    }
    return reading;
}

} // namespace checkin
