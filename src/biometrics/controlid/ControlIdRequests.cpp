/*
 * Builds the JSON bodies and URLs sent to a terminal's web interface, and reads fields back out of
 * its JSON answers. Each reader parses the answer into an object first, so a malformed answer, a
 * non-object answer, or a missing or wrongly typed field all give no value. setupRequests
 * assembles the configuration posts in a fixed order and ends them with the clock. The release
 * bodies turn a command code into a terminal action. Caller text is escaped before it is spliced
 * into JSON.
 */
#include "biometrics/controlid/ControlIdRequests.h"

#include "biometrics/controlid/ControlIdFrames.h"
#include "core/TextHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace biometrics::controlid {

namespace {

// A parse error gives a null document, which is not an object, so broken answers and array answers
// both give nullopt.
std::optional<QJsonObject> objectOf(const QByteArray &answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// A whole number a terminal counts with (an id, a number of changes).
std::optional<qint64> countOf(const QJsonValue &value)
{
    // JSON numbers arrive as doubles. Negatives are refused, as is anything above 2^53−1, the
    // largest integer a double holds exactly. Fractions are refused by the round trip through
    // qint64: 3.5 becomes 3, which differs from 3.5.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > 9007199254740991.0 || number != static_cast<double>(static_cast<qint64>(number)))
        return std::nullopt;
    return static_cast<qint64>(number);
}

TerminalRequest configuration(const QString &body)
{
    return {ConfigurationPage, body};
}

} // namespace

QString requestUrl(const QString &address, const QString &page, const QString &session)
{
    // Only a page ending in '=' takes the session as its value; any other page ignores the
    // session.
    const QString tail = page.endsWith(QLatin1Char('=')) ? session : QString();
    return QStringLiteral("http://") + address + page + tail;
}

QString loginBody(const QString &user, const QString &password)
{
    return QStringLiteral("{\"login\": \"") + core::jsonEscaped(user) + QStringLiteral("\",\"password\": \"")
           + core::jsonEscaped(password) + QStringLiteral("\"}");
}

std::optional<QString> sessionOf(const QByteArray &answer)
{
    const auto object = objectOf(answer);
    if (!object)
        return std::nullopt;
    const QJsonValue session = object->value(QLatin1String("session"));
    // An empty session string counts as no session.
    if (!session.isString() || session.toString().isEmpty())
        return std::nullopt;
    return session.toString();
}

std::optional<qint64> createdIdOf(const QByteArray &answer)
{
    const auto object = objectOf(answer);
    if (!object)
        return std::nullopt;
    // A missing or non-array "ids" reads as an empty array. Only the first id is used.
    const QJsonArray ids = object->value(QLatin1String("ids")).toArray();
    return ids.isEmpty() ? std::nullopt : countOf(ids.first());
}

std::optional<qint64> changesOf(const QByteArray &answer)
{
    const auto object = objectOf(answer);
    return object ? countOf(object->value(QLatin1String("changes"))) : std::nullopt;
}

// The code is used both as the name and as the registration, with an empty password.
// destroyUserBody matches on the name, so it finds users created here.
QString createUserBody(const QString &code)
{
    const QString escaped = core::jsonEscaped(code);
    return QStringLiteral("{ \"object\":\"users\", \"values\":[ {\"name\": \"") + escaped
           + QStringLiteral("\", \"password\": \"\", \"registration\":\"") + escaped + QStringLiteral("\" } ] }");
}

QString enrolBody(const QString &kind, qint64 userId, const QString &name)
{
    // The message string is left open after the name; each suffix starts with the closing quote.
    const QString person =
        QString::number(userId) + QStringLiteral(", \"message\":\"Cadastrar ") + core::jsonEscaped(name);
    // Any kind other than "biometry" gets the face body.
    if (kind == QLatin1String("biometry"))
        return QStringLiteral("{ \"type\":\"biometry\", \"user_id\":") + person + QStringLiteral("\", \"save\":true }");
    return QStringLiteral("{ \"type\":\"face\", \"user_id\":") + person
           + QStringLiteral("\", \"save\":true, \"synce\":false, \"auto\":true, \"countdown\":1  }");
}

QString destroyUserBody(const QString &code)
{
    return QStringLiteral("{ \"object\":\"users\", \"where\": {  \"users\": {\"name\": \"") + core::jsonEscaped(code)
           + QStringLiteral("\" } } }");
}

QString nodeServerBody(const QString &pcAddress, const QString &port)
{
    return QStringLiteral("{ \"object\": \"devices\", \"values\": [ { \"name\": \"Node Server\",  \"ip\": \"")
           + core::jsonEscaped(pcAddress + QLatin1Char(':') + port) + QStringLiteral("\", \"public_key\": \"\" }  ] }");
}

QString clockBody(const QDateTime &now)
{
    // The seconds are always sent as 10, and the year is padded to four digits.
    const QDate date = now.date();
    const QTime time = now.time();
    return QStringLiteral(
               "{    \"day\":%1,    \"month\":%2,    \"year\":%3,   \"hour\":%4,   \"minute\":%5,   \"second\":10 }")
        .arg(date.day())
        .arg(date.month())
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(time.hour())
        .arg(time.minute());
}

QList<TerminalRequest> setupRequests(const SetupPlan &plan)
{
    QList<TerminalRequest> requests;
    // The online-client settings are sent only with a device id. The alive interval and request
    // timeout swap order when plan.second is set.
    if (plan.deviceId) {
        const QString requestTimeout = QStringLiteral("{ \"online_client\": { \"request_timeout\": \"5000\" } }");
        const QString aliveInterval = QStringLiteral("{ \"online_client\": { \"alive_interval\": \"5000\" } }");
        requests << configuration(
            QStringLiteral("{ \"online_client\": { \"server_id\": \"%1\" } }").arg(*plan.deviceId))
                 << configuration(QStringLiteral("{ \"online_client\": { \"contingency_enabled\": \"0\" } }"))
                 << configuration(QStringLiteral("{ \"online_client\": { \"max_request_attempts\": \"1000\" } }"))
                 << configuration(plan.second ? aliveInterval : requestTimeout)
                 << configuration(plan.second ? requestTimeout : aliveInterval)
                 << configuration(QStringLiteral("{\"general\": {\"online\": \"1\"}}"));
        // Local identification and template extraction are switched off only for the first
        // terminal when the station identifies; in every other case local identification is
        // switched on.
        if (!plan.second && plan.stationIdentifies)
            requests << configuration(QStringLiteral("{   \"general\":{       \"local_identification\": \"0\" } }"))
                     << configuration(QStringLiteral("{   \"online_client\":{       \"extract_template\": \"0\" } }"));
        else
            requests << configuration(QStringLiteral("{   \"general\":{       \"local_identification\": \"1\" } }"));
    }
    if (!plan.operationMode.isEmpty())
        requests << configuration(QStringLiteral("{\"catra\": {\"operation_mode\": \"")
                                  + core::jsonEscaped(plan.operationMode) + QStringLiteral("\"}}"));
    // Sent in every case, last, so a plan with no device id and no mode still gives these two
    // requests.
    requests << configuration(QStringLiteral("{   \"general\":{       \"password_only\": \"1\" } }"))
             << TerminalRequest{TimePage, clockBody(plan.now)};
    return requests;
}

QString releaseBody(const QString &command)
{
    const auto body = [](const char *action, const char *parameters) {
        return QStringLiteral("{ \"actions\":[ { \"action\":\"%1\", \"parameters\":\"%2\" } ] }")
            .arg(QLatin1String(action), QLatin1String(parameters));
    };
    // Only "1" to "4" pick a specific action; any other code, including an empty one, allows both
    // directions.
    if (command == QLatin1String("1"))
        return body("catra", "allow=anticlockwise");
    if (command == QLatin1String("2"))
        return body("catra", "allow=clockwise");
    if (command == QLatin1String("3"))
        return body("door", "door=1");
    if (command == QLatin1String("4"))
        return body("sec_box", "id=65793, reason=3");
    return body("catra", "allow=both");
}

QString secondReleaseBody(const QString &secondCommand, const QString &mainBody)
{
    // Only a second command of "1" to "4" gets its own body; anything else, such as "0" or "",
    // reuses mainBody.
    static const QStringList chosen = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                       QStringLiteral("4")};
    return chosen.contains(secondCommand) ? releaseBody(secondCommand) : mainBody;
}

} // namespace biometrics::controlid
