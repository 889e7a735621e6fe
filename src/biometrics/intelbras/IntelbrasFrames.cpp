/*
 * Frames the Intelbras controller's HTTP event posts and builds the station's replies and CGI
 * commands. cutPost finds where the header block ends, then picks chunked framing (through
 * ChunkedBody) or Content-Length framing. A post that cannot be framed or is too large is refused
 * with an HTTP status, which refusalAnswer turns into a reply with no body. postText and readPost
 * turn a framed post into an EventPost. onlineAnswer and the command builders produce the outgoing
 * text, and every value in a command goes out as percent-encoded Windows-1252 bytes.
 */
#include "biometrics/intelbras/IntelbrasFrames.h"

#include "biometrics/ChunkedBody.h"
#include "biometrics/ReturnFile.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <array>
#include <optional>

namespace biometrics::intelbras {

namespace {

const QString AccessControl = QStringLiteral("Code : AccessControl");
const QString UserIdKey = QStringLiteral("UserID :");
const QString UserNameKey = QStringLiteral("UserName :");
const QString MethodFour = QStringLiteral("Method : 4");
// The key and the blank after it.
constexpr qsizetype UserIdSkip = 9;
// "UserName :" is ten characters, so 11 skips it and one blank; likewise UserIdSkip is the eight
// characters of "UserID :" plus one.
constexpr qsizetype UserNameSkip = 11;

// The line from `from` on; a character the cut would split goes whole.
QString valueFrom(const QString &line, qsizetype from)
{
    const QString value = line.mid(from);
    // A leading low surrogate is the orphan half of a pair whose high half lies before `from`, so
    // it is dropped rather than kept unpaired.
    return !value.isEmpty() && value.front().isLowSurrogate() ? value.mid(1) : value;
}

const QByteArray BadRequest = "400 Bad Request";
const QByteArray TooLarge = "413 Payload Too Large";
const QByteArray NotImplemented = "501 Not Implemented";

PostCut refused(const QString &reason, const QByteArray &status)
{
    // A refusal carries no length and no post, so the caller has nothing to consume or pass on.
    return {PostCut::Kind::Refused, 0, {}, reason, status};
}

// The end of the header block: after its empty line, -1 while it has not come.
qsizetype headerEnd(const QByteArray &bytes)
{
    qsizetype end = -1;
    // The earliest terminator of the three forms wins: in "A\n\nB\r\n\r\n", "\n\n" ends at 3 and
    // "\r\n\r\n" at 8, so the header ends at 3.
    for (const QByteArray &blank :
         {QByteArrayLiteral("\r\n\r\n"), QByteArrayLiteral("\n\n"), QByteArrayLiteral("\r\r")}) {
        const qsizetype at = bytes.indexOf(blank);
        if (at >= 0 && (end < 0 || at + blank.size() < end))
            end = at + blank.size();
    }
    return end;
}

QRegularExpression headerLine(QLatin1String name)
{
    // The name goes into the pattern as it is, so callers pass plain header names; MultilineOption
    // lets ^ match at the start of each header line.
    return QRegularExpression(QStringLiteral(R"(^%1[ \t]*:[ \t]*([^\r\n]*))").arg(name),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
}

// The trimmed value of the header block's line that line matches; nothing without one.
std::optional<QString> headerValue(const QByteArray &headers, const QRegularExpression &line)
{
    // Latin-1 maps every byte to one character, so decoding the header block cannot fail.
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(headers));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).trimmed();
}

// The Content-Length of the header block: 0 without one, -1 when it is no number.
qsizetype contentLength(const QByteArray &headers)
{
    static const QRegularExpression line = headerLine(QLatin1String("content-length"));
    const std::optional<QString> value = headerValue(headers, line);
    if (!value)
        return 0;
    // Allowing at most nine digits keeps toLongLong in range; even the largest such value exceeds
    // LongestPost and is refused later as too large.
    if (!core::isDigitsOnly(*value) || value->size() > 9)
        return -1;
    return value->toLongLong();
}

// A chunked body from `from` on: the chunks joined after the header block.
PostCut cutChunks(const QByteArray &bytes, qsizetype from)
{
    // The chunk reader starts at `from`, the first byte after the header block.
    ChunkedBody body(from);
    switch (body.read(bytes, LongestPost)) {
    case ChunkedBody::Status::Incomplete:
        // A default PostCut is Kind::Incomplete: the caller waits for more bytes.
        return {};
    case ChunkedBody::Status::Complete:
        // The length is body.end(), the bytes the chunk lines took on the wire, while the post
        // holds only the header block followed by the joined data.
        return {PostCut::Kind::Complete, body.end(), bytes.left(from) + body.takeData(), {}, {}};
    case ChunkedBody::Status::Malformed:
        return refused(body.refusal(), BadRequest);
    case ChunkedBody::Status::TooLarge:
        break;
    }
    // Only the TooLarge status reaches this line, by breaking out of the switch.
    return refused(QStringLiteral("post de mais de %1 bytes").arg(LongestPost), TooLarge);
}

// The controller reads a value as the station's single-byte code page.
QByteArray encoded(const QString &value)
{
    return core::toWindows1252(value).toPercentEncoding();
}

} // namespace

PostCut cutPost(const QByteArray &bytes)
{
    // Only LongestPost + 4 bytes are searched, so a four-byte terminator that starts inside the
    // limit is still found whole.
    const qsizetype end = headerEnd(bytes.left(LongestPost + 4));
    if (end < 0) {
        // Without a header end, the bytes are refused only once more than LongestPost have come;
        // until then the caller waits.
        if (bytes.size() > LongestPost)
            return refused(QStringLiteral("cabeçalho sem fim em %1 bytes").arg(bytes.size()), TooLarge);
        return {};
    }
    static const QRegularExpression transferEncodingLine = headerLine(QLatin1String("transfer-encoding"));
    // Transfer-Encoding is checked before Content-Length, so a post with both is framed as
    // chunked.
    if (const std::optional<QString> coding = headerValue(bytes.left(end), transferEncodingLine)) {
        if (coding->compare(QLatin1String("chunked"), Qt::CaseInsensitive) != 0)
            return refused(QStringLiteral("Transfer-Encoding {%1} não suportado").arg(coding->left(40)),
                           NotImplemented);
        return cutChunks(bytes, end);
    }
    const qsizetype length = contentLength(bytes.left(end));
    if (length < 0)
        return refused(QStringLiteral("Content-Length inválido"), BadRequest);
    // This is checked before the body arrives: a header end at 200 with Content-Length 65400 gives
    // 65600, which is over 65536 and refused at once.
    if (end + length > LongestPost)
        return refused(QStringLiteral("post de %1 bytes").arg(end + length), TooLarge);
    if (bytes.size() < end + length)
        return {};
    // Bytes after end + length, such as a following post, stay out of this post; the length tells
    // the caller how many bytes to drop.
    return {PostCut::Kind::Complete, end + length, bytes.left(end + length), {}, {}};
}

QByteArray refusalAnswer(const QByteArray &status)
{
    // The reply asks the peer to close the connection, so nothing read after a refusal is framed.
    return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QString postText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // Decoding is stateless over the whole buffer, so a single invalid sequence makes the whole
    // buffer decode as Windows-1252.
    return utf8.hasError() ? core::fromWindows1252(bytes) : text;
}

EventPost readPost(const QString &text)
{
    EventPost post;
    QString kept = text;
    // The stripped text feeds both the log form and the line parsing below.
    kept.remove(QLatin1Char('"')).remove(QLatin1Char(','));
    post.normalised = kept;
    // CR LF must become LF before lone CRs do, or CR LF would turn into two breaks; "a\rb\nc\r\n"
    // ends up as "a\r\nb\r\nc\r\n".
    post.normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    post.normalised.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    // SkipEmptyParts drops the empty piece between the CR and LF of a CR LF.
    for (const QString &piece : kept.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.contains(AccessControl))
            post.accessEvent = true;
        // A UserID line counts only once an AccessControl line has been seen, on this line or an
        // earlier one; UserName lines count anywhere.
        if (const qsizetype at = line.indexOf(UserIdKey); at >= 0 && post.accessEvent) {
            post.userIdSeen = true;
            post.userId = valueFrom(line, at + UserIdSkip).trimmed();
        }
        if (const qsizetype at = line.indexOf(UserNameKey); at >= 0)
            post.userName = valueFrom(line, at + UserNameSkip).trimmed();
    }
    // "Method : 4" is searched in the whole text, not line by line.
    post.faceNotRecognised = post.accessEvent && kept.contains(MethodFour) && !core::isDigitsOnly(post.userId);
    return post;
}

QString onlineAnswer(bool authorised, const QString &message)
{
    QString quoted = message;
    // Each '|' becomes a quotation mark before jsonEscaped runs, so it reaches the JSON escaped
    // like any other quotation mark.
    quoted.replace(QLatin1Char('|'), QLatin1Char('"'));
    return QStringLiteral(R"({ "message": "%1", "code": "200", "auth": "%2"})")
        .arg(core::jsonEscaped(quoted), authorised ? QStringLiteral("true") : QStringLiteral("false"));
}

QString IdIntelbras(const QString &codigoPessoa)
{
    static const std::array<std::pair<QChar, QChar>, 4> Digits = {
        {{u'A', u'1'}, {u'U', u'2'}, {u'P', u'3'}, {u'T', u'4'}}};
    // Every character after the first must be a digit: "U42" gives "242", while "X42" and "U4a"
    // give an empty string.
    const QString rest = codigoPessoa.mid(1);
    if (!core::isDigitsOnly(rest))
        return {};
    for (const auto &[letter, digit] : Digits) {
        if (codigoPessoa.startsWith(letter))
            return digit + rest;
    }
    return {};
}

QByteArray openDoorCommand()
{
    return "/cgi-bin/accessControl.cgi?action=openDoor&channel=1";
}

QByteArray userListCommand(const QString &userId)
{
    return "/cgi-bin/AccessUser.cgi?action=list&UserIDList[0]=" + encoded(userId);
}

QByteArray cardRecordCommand(const QString &userId, const QString &cardName)
{
    const QByteArray id = encoded(userId);
    // The same encoded id serves as both CardNo and UserID.
    return "/cgi-bin/recordUpdater.cgi?action=insert&name=AccessControlCard&CardNo=" + id
           + "&CardStatus=0&CardName=" + encoded(cardName) + "&UserID=" + id + "&Password=&CardType=0&FirstEnter=false";
}

QByteArray faceCaptureCommand(const QString &userId)
{
    return "/cgi-bin/accessControl.cgi?action=captureCmd&type=1&UserID=" + encoded(userId) + "&heartbeat=5&timeout=10";
}

QString answerText(const QByteArray &body)
{
    QString text;
    // CR LF is tried first in the alternation, so it counts as one break and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : postText(body).split(lineBreak)) {
        if (!line.trimmed().isEmpty())
            text += line.trimmed() + QStringLiteral("\r\n");
    }
    return text;
}

QString nameLikePattern(const QString &userName)
{
    // The lookup runs after accents are removed and the name is lower-cased, so "José" becomes
    // "jose" and then the pattern "j_s_"; a name containing "%" gets "\%".
    static const QString Wildcarded = QStringLiteral("aeiouc'");
    static const QString Escaped = QStringLiteral("%_\\");
    QString pattern;
    for (const QChar c : core::RemoverAcentos(userName).toLower().trimmed()) {
        if (Wildcarded.contains(c))
            pattern += QLatin1Char('_');
        else if (Escaped.contains(c))
            pattern += QLatin1Char('\\') + c;
        else
            pattern += c;
    }
    return pattern;
}

} // namespace biometrics::intelbras
