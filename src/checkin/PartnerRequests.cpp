#include "checkin/PartnerRequests.h"

namespace checkin::requests {

namespace {

const Headers JsonTail = {
    {"content-type", "application/json"}, {"accept", "application/json"}, {"cache-control", "no-cache"}};

QByteArray bearer(const QString &token)
{
    return "Bearer " + token.toUtf8();
}

} // namespace

QString jsonEscaped(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"':
            escaped += QStringLiteral("\\\"");
            break;
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

QString gympassBody(const QString &id)
{
    return QStringLiteral(R"({"gympass_id": "%1"})").arg(jsonEscaped(id));
}

QString totalPassBody(const QString &id, const QString &providerCode)
{
    return QStringLiteral(R"({ "data": {"type": "string","attributes": {"type": "cpf","identifier": "%1",)"
                          R"("service_provider_code": "%2"}}})")
        .arg(jsonEscaped(id), jsonEscaped(providerCode));
}

Headers gympassDirectHeaders(const QString &token, const QString &gymNumber)
{
    return {{"Content-Type", "application/json"}, {"authorization", bearer(token)}, {"X-Gym-Id", gymNumber.toUtf8()}};
}

Headers gympassHeaders(const QString &token, const QString &gymNumber)
{
    return Headers{{"authorization", bearer(token)}, {"X-Gym-Id", gymNumber.toUtf8()}} + JsonTail;
}

Headers totalPassHeaders(const QString &apiKey)
{
    return Headers{{"x-api-key", apiKey.toUtf8()}} + JsonTail;
}

} // namespace checkin::requests
