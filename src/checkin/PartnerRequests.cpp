/*
 * Builds the partners' JSON bodies by filling JSON-escaped values into fixed text, and builds
 * their header lists: the credential header comes first, then the shared JSON headers.
 */
#include "checkin/PartnerRequests.h"

#include "core/TextHelpers.h"

namespace checkin::requests {

namespace {

// These are appended after the credentials in the Gympass folder request and the TotalPass
// request. The names here are lowercase, unlike the direct Gympass request's "Content-Type".
const Headers JsonTail = {
    {"content-type", "application/json"}, {"accept", "application/json"}, {"cache-control", "no-cache"}};

QByteArray bearer(const QString &token)
{
    // The token goes as UTF-8 after "Bearer ".
    return "Bearer " + token.toUtf8();
}

} // namespace

QString gympassBody(const QString &id)
{
    return QStringLiteral(R"({"gympass_id": "%1"})").arg(core::jsonEscaped(id));
}

QString totalPassBody(const QString &id, const QString &providerCode)
{
    return QStringLiteral(R"({ "data": {"type": "string","attributes": {"type": "cpf","identifier": "%1",)"
                          R"("service_provider_code": "%2"}}})")
        .arg(core::jsonEscaped(id), core::jsonEscaped(providerCode));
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
