/*
 * Plain functions and a stream reader for the terminals' HTTP push traffic. Answers are JSON
 * wrapped by ReturnFile with the JSON content type, then encoded to Windows-1252. Requests are
 * routed by searching their text, and identification requests are split into fields, then decided
 * as a PIN, a person code or a card to look up. RequestReader keeps one buffer per connection: add
 * appends bytes and next cuts whole requests off the front. It finds the header end first, then
 * waits for Content-Length bytes or hands the body to ChunkedBody. After Complete the caller takes
 * the request and calls next for the one behind it; after Refused the buffer is emptied.
 */
#include "biometrics/controlid/ControlIdFrames.h"

#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "handoff/DigitMask.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace biometrics::controlid {

namespace {

using core::CrLf;
// Splits a 64-bit card value into its high 32 bits (the facility) and its low 32 bits (the
// number).
constexpr quint64 FacilityUnit = quint64(1) << 32;
// Twenty digits covers every quint64. toULongLong's ok flag still rejects a 20-digit value above
// the maximum.
constexpr int MaxCardDigits = 20;

bool isNumber(const QString &text)
{
    return !text.isEmpty() && core::isDigitsOnly(text);
}

// The value of a header named name (any case); nothing when absent, "" for a repeated one
// whose values differ.
std::optional<QByteArray> headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    // The name must be passed in lower case, because each header name is lowered before the
    // comparison. Lines are split on '\n', so a trailing '\r' is dropped by trimmed(). For
    // example, two "Content-Length: 5" lines give "5", while "5" and "6" give "", which readHeader
    // then refuses.
    std::optional<QByteArray> found;
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != name)
            continue;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (found && *found != value)
            return QByteArray();
        found = value;
    }
    return found;
}

} // namespace

QString RespostaEventoControlID(int event, const QString &userName)
{
    // Only the event number and the escaped user name vary; every other field is a fixed value.
    return QStringLiteral("{\"result\": {\"event\": ") + QString::number(event)
           + QStringLiteral(",\"user_id\": 0,\"user_name\": \"") + core::jsonEscaped(userName)
           + QStringLiteral("\",\"user_image\": false,\"user_image_hash\": \"\",\"portal_id\": 0,\"actions\": []}}");
}

QByteArray eventAnswer(int event, const QString &userName)
{
    return core::toWindows1252(ReturnFile(RespostaEventoControlID(event, userName), JsonContentType));
}

QByteArray emptyAnswer()
{
    return core::toWindows1252(ReturnFile({}, JsonContentType));
}

QByteArray emptyObjectAnswer()
{
    return core::toWindows1252(ReturnFile(QStringLiteral("{}"), JsonContentType));
}

QString displayText(const QString &screenMessage)
{
    // Accents are removed before upper-casing, and each CrLf becomes a space, so the display gets
    // a single line.
    QString text = core::RemoverAcentos(screenMessage).toUpper();
    text.replace(CrLf, QStringLiteral(" "));
    return text.trimmed();
}

std::optional<QString> cardCode(const QString &cardValue)
{
    if (!isNumber(cardValue) || cardValue.size() > MaxCardDigits)
        return std::nullopt;
    bool ok = false;
    const quint64 value = cardValue.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    // For example, "4294967306" (2^32 + 10) gives facility 1 padded to "001" and number "10", so
    // "00110". "12345" gives "00012345". The low part is never padded.
    return QStringLiteral("%1").arg(value / FacilityUnit, 3, 10, QLatin1Char('0'))
           + QString::number(value % FacilityUnit);
}

Route routeOf(const QByteArray &request)
{
    // The order of these checks decides the route. A request holding "device_is_alive" is a
    // keep-alive whatever else it holds. "/new_user_identified" matches even without the "POST "
    // before it.
    if (request.contains("device_is_alive"))
        return Route::KeepAlive;
    if (request.contains("POST /new_biometric_image"))
        return Route::Image;
    if (!request.contains("POST /"))
        return Route::NoPost;
    if (request.contains("POST /new_card") || request.contains("/new_user_identified")
        || request.contains("POST /new_user_id_and_password"))
        return Route::Identification;
    return Route::Other;
}

IdentificationFields identificationFields(const QString &request)
{
    const QString PasswordKey = QStringLiteral("password=");
    const QString UserNameKey = QStringLiteral("user_name=");
    const QString CardValueKey = QStringLiteral("card_value=");
    QString text = request;
    // Turning '&' into CrLf lets header lines and form fields be scanned together; a field counts
    // only where it starts a piece.
    text.replace(QLatin1Char('&'), CrLf);
    IdentificationFields fields;
    for (const QString &piece : text.split(CrLf)) {
        if (piece.startsWith(PasswordKey)) {
            fields.pin = piece.mid(PasswordKey.size());
        } else if (piece.startsWith(UserNameKey)) {
            fields.userName = piece.mid(UserNameKey.size());
        } else if (piece.startsWith(CardValueKey)) {
            const QString value = piece.mid(CardValueKey.size());
            // A card_value of "0" means no card. A value that cardCode rejects also leaves the
            // card code empty.
            if (value != QLatin1String("0")) {
                if (const std::optional<QString> code = cardCode(value))
                    fields.cardCode = *code;
            }
        }
    }
    // A PIN of "0" counts as no PIN.
    if (fields.pin == QLatin1String("0"))
        fields.pin.clear();
    return fields;
}

Identification chooseIdentification(IdentificationFields fields, bool secondTerminal, bool secondDatabase)
{
    using Kind = Identification::Kind;
    Identification chosen;
    // A user name with no card becomes the card code and is emptied. When both come, the user name
    // is kept and wins further down.
    if (!fields.userName.isEmpty() && fields.cardCode.isEmpty())
        fields.cardCode = std::exchange(fields.userName, {});
    chosen.fields = fields;
    if (fields.pin.isEmpty() && fields.cardCode.isEmpty())
        return chosen;
    if (!fields.pin.isEmpty()) {
        // The PIN is cut to 6 characters. A numeric PIN is padded on the left, so "123" becomes
        // "000123"; "12a" stays as it is.
        const QString pin = fields.pin.left(6);
        chosen.kind = Kind::Pin;
        chosen.code = isNumber(pin) ? pin.rightJustified(6, QLatin1Char('0')) : pin;
        return chosen;
    }
    QString code = fields.cardCode;
    if (!fields.userName.isEmpty()) {
        code = fields.userName;
        chosen.fields.cardCode = code;
        chosen.forced = true;
    }
    // 'D' is accepted as a direct person kind only on the main terminal.
    const QString kinds = secondTerminal ? QStringLiteral("AUPT") : QStringLiteral("AUPTD");
    for (;;) {
        const QChar first = code.isEmpty() ? QChar() : code.at(0).toUpper();
        const QString rest = code.mid(1);
        // For example, "u42" gives "U00042", and "A1234567" gives "A1234567" because 5 is only a
        // minimum width. A rest too large for qint32 returns with kind NotFound but with the
        // fields set.
        if (!first.isNull() && kinds.contains(first) && isNumber(rest)) {
            bool ok = false;
            const qint32 number = rest.toInt(&ok);
            if (!ok)
                return chosen; // no person code holds it
            chosen.kind = Kind::Person;
            chosen.code = first + QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
            return chosen;
        }
        // The 'X' prefix is stripped only while a second database is active, and only before an
        // ASCII digit. '1' picks the main database and any other digit the second. For example,
        // "X2A12" sets mainDatabase to false and loops on "A12", giving "A00012". Without a second
        // database, "X1..." falls through whole to Card.
        if (first == QLatin1Char('X') && rest.size() > 0 && rest.at(0).isDigit() && rest.at(0).unicode() < 128
            && secondDatabase) {
            chosen.mainDatabase = rest.at(0) == QLatin1Char('1');
            code = rest.mid(1);
            continue;
        }
        // Anything else is looked up as a card code, exactly as given.
        chosen.kind = Kind::Card;
        chosen.code = code;
        return chosen;
    }
}

QString maskedPassword(QString request)
{
    static const QRegularExpression Password(QStringLiteral("password=([^&\\r\\n]*)"));
    // Matches are gathered last-first, so replacing a later password cannot shift the offsets of
    // the earlier ones still to be replaced.
    QRegularExpressionMatchIterator it = Password.globalMatch(request);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches.prepend(it.next());
    for (const QRegularExpressionMatch &match : matches)
        request.replace(match.capturedStart(1), match.capturedLength(1), handoff::maskDigits(match.captured(1)));
    return request;
}

RequestReader::Status RequestReader::add(const QByteArray &bytes)
{
    m_buffer += bytes;
    return next();
}

RequestReader::Status RequestReader::next()
{
    if (m_buffer.isEmpty())
        return Status::Incomplete;
    // The header is read only while no size is known and no chunked body is open, so a header that
    // arrives in pieces is parsed once.
    if (m_requestSize == 0 && !m_chunks) {
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n", m_searchFrom);
        if (headerEnd < 0) {
            // Past MaxHeader with no header end yet, the request is refused instead of buffering
            // without limit.
            if (m_buffer.size() > MaxHeader)
                return refuse(QStringLiteral("cabeçalho maior que %1 bytes").arg(MaxHeader));
            // The next search starts 3 bytes back, so a "\r\n\r\n" split across two pieces is
            // still found.
            m_searchFrom = std::max<qsizetype>(0, m_buffer.size() - 3);
            return Status::Incomplete;
        }
        if (const Status status = readHeader(headerEnd); status == Status::Refused)
            return status;
    }
    if (m_chunks)
        return nextChunks();
    // Bytes past m_requestSize belong to the next request and stay in the buffer after complete.
    if (m_buffer.size() < m_requestSize)
        return Status::Incomplete;
    return complete(m_buffer.left(m_requestSize), m_requestSize);
}

RequestReader::Status RequestReader::nextChunks()
{
    // The limit is an offset into the buffer: the body's start plus the largest body allowed.
    switch (m_chunks->read(m_buffer, m_bodyStart + m_maxBody)) {
    case ChunkedBody::Status::Incomplete:
        return Status::Incomplete;
    case ChunkedBody::Status::Complete:
        // The request is the header block, blank line included, followed by the decoded chunk
        // data. end() gives how many buffer bytes the request used.
        return complete(m_buffer.left(m_bodyStart) + m_chunks->takeData(), m_chunks->end());
    case ChunkedBody::Status::Malformed:
        return refuse(m_chunks->refusal());
    case ChunkedBody::Status::TooLarge:
        break;
    }
    // TooLarge leaves the switch and ends up here.
    return refuse(QStringLiteral("corpo maior que %1 bytes").arg(m_maxBody));
}

RequestReader::Status RequestReader::complete(const QByteArray &request, qsizetype taken)
{
    m_request = request;
    m_buffer.remove(0, taken);
    // Resetting these lets the next call to next() read a fresh header.
    m_requestSize = 0;
    m_chunks.reset();
    m_searchFrom = 0;
    return Status::Complete;
}

RequestReader::Status RequestReader::readHeader(qsizetype headerEnd)
{
    // The four bytes of the terminator count toward the limit. For example, a header end at 8190
    // gives 8194, which is over 8192 and refused.
    if (headerEnd + 4 > MaxHeader)
        return refuse(QStringLiteral("cabeçalho maior que %1 bytes").arg(MaxHeader));
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    // Only the request line decides the image limit of 128 KiB; any other request gets 64 KiB.
    const bool image = lines.first().contains("POST /new_biometric_image");
    m_maxBody = image ? MaxImage : MaxBody;
    // Transfer-Encoding is checked before Content-Length, so chunked wins when both are present.
    // Any value other than "chunked", such as "gzip, chunked", is refused.
    if (const std::optional<QByteArray> encoding = headerValue(lines, "transfer-encoding")) {
        if (encoding->compare("chunked", Qt::CaseInsensitive) != 0)
            return refuse(
                QStringLiteral("Transfer-Encoding {%1} não suportado").arg(QString::fromLatin1(encoding->left(40))));
        m_bodyStart = headerEnd + 4;
        m_chunks.emplace(m_bodyStart);
        // Incomplete returns to next(), which starts reading the chunks in the same call.
        return Status::Incomplete;
    }
    qsizetype bodySize = 0;
    if (const std::optional<QByteArray> length = headerValue(lines, "content-length")) {
        const QString text = QString::fromLatin1(*length);
        bool ok = false;
        const qulonglong size = text.toULongLong(&ok);
        // isNumber rejects a sign, a space and the "" that conflicting headers produce; ok rejects
        // a value too large for the type.
        if (!isNumber(text) || !ok)
            return refuse(QStringLiteral("Content-Length inválido {%1}").arg(text.left(40)));
        if (size > qulonglong(m_maxBody))
            return refuse(QStringLiteral("corpo maior que %1 bytes").arg(m_maxBody));
        bodySize = qsizetype(size);
    }
    // With no Content-Length the body is 0 bytes, so the request ends at the blank line.
    m_requestSize = headerEnd + 4 + bodySize;
    return Status::Incomplete;
}

RequestReader::Status RequestReader::refuse(const QString &reason)
{
    m_refusal = reason;
    // The whole buffer is dropped, so pending() turns false and nothing after the refusal is read.
    m_buffer.clear();
    m_searchFrom = 0;
    m_requestSize = 0;
    m_chunks.reset();
    return Status::Refused;
}

} // namespace biometrics::controlid
