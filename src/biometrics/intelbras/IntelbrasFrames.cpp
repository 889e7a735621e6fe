#include "biometrics/intelbras/IntelbrasFrames.h"

#include "biometrics/ReturnFile.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <array>

namespace biometrics::intelbras {

namespace {

const QString AccessControl = QStringLiteral("Code : AccessControl");
const QString UserIdKey = QStringLiteral("UserID :");
const QString UserNameKey = QStringLiteral("UserName :");
const QString MethodFour = QStringLiteral("Method : 4");
// The key and the blank after it.
constexpr qsizetype UserIdSkip = 9;
constexpr qsizetype UserNameSkip = 11;

// The line from `from` on; a character the cut would split goes whole.
QString valueFrom(const QString &line, qsizetype from)
{
    const QString value = line.mid(from);
    return !value.isEmpty() && value.front().isLowSurrogate() ? value.mid(1) : value;
}

// The end of the header block: after its empty line, -1 while it has not come.
qsizetype headerEnd(const QByteArray &bytes)
{
    qsizetype end = -1;
    for (const QByteArray &blank :
         {QByteArrayLiteral("\r\n\r\n"), QByteArrayLiteral("\n\n"), QByteArrayLiteral("\r\r")}) {
        const qsizetype at = bytes.indexOf(blank);
        if (at >= 0 && (end < 0 || at + blank.size() < end))
            end = at + blank.size();
    }
    return end;
}

// The Content-Length of the header block: 0 without one, -1 when it is no number.
qsizetype contentLength(const QByteArray &headers)
{
    static const QRegularExpression line(QStringLiteral(R"(^content-length[ \t]*:[ \t]*([^\r\n]*))"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(headers));
    if (!match.hasMatch())
        return 0;
    const QString value = match.captured(1).trimmed();
    if (!core::isDigitsOnly(value) || value.size() > 9)
        return -1;
    return value.toLongLong();
}

// The controller reads a value as the station's single-byte code page.
QByteArray encoded(const QString &value)
{
    return core::toWindows1252(value).toPercentEncoding();
}

} // namespace

PostCut cutPost(const QByteArray &bytes)
{
    const qsizetype end = headerEnd(bytes.left(LongestPost + 4));
    if (end < 0) {
        if (bytes.size() > LongestPost)
            return {PostCut::Kind::Refused, 0, QStringLiteral("cabeçalho sem fim em %1 bytes").arg(bytes.size())};
        return {};
    }
    const qsizetype length = contentLength(bytes.left(end));
    if (length < 0)
        return {PostCut::Kind::Refused, 0, QStringLiteral("Content-Length inválido")};
    if (end + length > LongestPost)
        return {PostCut::Kind::Refused, 0, QStringLiteral("post de %1 bytes").arg(end + length)};
    if (bytes.size() < end + length)
        return {};
    return {PostCut::Kind::Complete, end + length, {}};
}

QString postText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? core::fromWindows1252(bytes) : text;
}

EventPost readPost(const QString &text)
{
    EventPost post;
    QString kept = text;
    kept.remove(QLatin1Char('"')).remove(QLatin1Char(','));
    post.normalised = kept;
    post.normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    post.normalised.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    for (const QString &piece : kept.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.contains(AccessControl))
            post.accessEvent = true;
        if (const qsizetype at = line.indexOf(UserIdKey); at >= 0 && post.accessEvent) {
            post.userIdSeen = true;
            post.userId = valueFrom(line, at + UserIdSkip).trimmed();
        }
        if (const qsizetype at = line.indexOf(UserNameKey); at >= 0)
            post.userName = valueFrom(line, at + UserNameSkip).trimmed();
    }
    post.faceNotRecognised = post.accessEvent && kept.contains(MethodFour) && !core::isDigitsOnly(post.userId);
    return post;
}

QString onlineAnswer(bool authorised, const QString &message)
{
    QString quoted = message;
    quoted.replace(QLatin1Char('|'), QLatin1Char('"'));
    return QStringLiteral(R"({ "message": "%1", "code": "200", "auth": "%2"})")
        .arg(core::jsonEscaped(quoted), authorised ? QStringLiteral("true") : QStringLiteral("false"));
}

QString IdIntelbras(const QString &codigoPessoa)
{
    static const std::array<std::pair<QChar, QChar>, 4> Digits = {
        {{u'A', u'1'}, {u'U', u'2'}, {u'P', u'3'}, {u'T', u'4'}}};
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
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : postText(body).split(lineBreak)) {
        if (!line.trimmed().isEmpty())
            text += line.trimmed() + QStringLiteral("\r\n");
    }
    return text;
}

QString nameLikePattern(const QString &userName)
{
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
