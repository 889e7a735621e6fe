#pragma once

#include <QByteArray>
#include <QString>

// What the Intelbras facial controller and the station say to each other, as pure functions:
// its event posts in, the online answers and the CGI commands out.
namespace biometrics::intelbras {

// The most of one post the listener takes, headers and body together.
constexpr qsizetype LongestPost = 64 * 1024;

// The tail of the status line of a command the controller finished.
inline const QString Finalizado = QStringLiteral(" catraca intelbras, comando finalizado.");

// Where a post ends in the bytes received on its connection.
struct PostCut
{
    enum class Kind { Incomplete, Complete, Refused };
    Kind kind = Kind::Incomplete;
    qsizetype length = 0; // Complete: the bytes the post took on its connection
    QByteArray post;      // Complete: its header block and its body, a chunked body joined
    QString reason;       // Refused
    QByteArray status;    // Refused: the HTTP status the controller is answered with
};

// A post is complete once its header block (ended by an empty line) and its body are in: the
// Content-Length bytes after the header, or, with "Transfer-Encoding: chunked", the chunks up
// to the last one and its trailer; neither means no body. Refused: a post longer than
// LongestPost (its chunk lines counted), a Content-Length that is no number, a malformed chunk
// and any other transfer coding.
PostCut cutPost(const QByteArray &bytes);

// The answer to a refused post: its status and no body.
QByteArray refusalAnswer(const QByteArray &status);

// The bytes as text: UTF-8 when they are valid UTF-8, Windows-1252 otherwise.
QString postText(const QByteArray &bytes);

// What the listener takes from one post.
struct EventPost
{
    bool accessEvent = false;       // a "Code : AccessControl" line
    bool userIdSeen = false;        // a "UserID :" line at or after it
    QString userId;                 // the last one, trimmed
    QString userName;               // the last "UserName :" line's, trimmed
    bool faceNotRecognised = false; // an access event holding "Method : 4" whose user id is no number
    QString normalised;             // the post as the traffic log shows it
};

// Quotation marks and commas dropped, every CR, LF or CR LF a line break, each line trimmed;
// the last qualifying line wins.
EventPost readPost(const QString &text);

// The online answer's JSON document: the message (each "|" a quotation mark, then escaped)
// and "auth" true or false.
QString onlineAnswer(bool authorised, const QString &message);

// IdIntelbras: the user id the controller knows a person by, the CodigoPessoa with its kind
// letter as a digit (A 1, U 2, P 3, T 4): A00123 is 100123. Empty for any other code.
QString IdIntelbras(const QString &codigoPessoa);

// The CGI commands: path and query, each value's Windows-1252 bytes percent-encoded.
QByteArray openDoorCommand();
QByteArray userListCommand(const QString &userId);
QByteArray cardRecordCommand(const QString &userId, const QString &cardName);
QByteArray faceCaptureCommand(const QString &userId);

// The text of a command's answer: every line that is not blank, trimmed and followed by CR LF.
QString answerText(const QByteArray &body);

// The LIKE pattern (ESCAPE '\') the members' names are searched with: the name without
// accents, in lower case and trimmed, each a, e, i, o, u, c and "'" a one-character wildcard,
// the name's own "%", "_" and "\" matching themselves. Empty for a blank name.
QString nameLikePattern(const QString &userName);

} // namespace biometrics::intelbras
