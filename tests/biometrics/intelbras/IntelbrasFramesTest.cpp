/*
 * Tests the pure functions behind the Intelbras link through table-driven cases. They cover
 * readPost for event text, cutPost for framing a post out of raw bytes, postText for decoding it,
 * and onlineAnswer and ReturnFile for the replies. IdIntelbras, the CGI command builders,
 * answerText and nameLikePattern are tested too. Each case passes in a string or byte array and
 * compares the result field by field.
 */
#include "biometrics/ReturnFile.h"
#include "biometrics/intelbras/IntelbrasFrames.h"
#include "support/QStringPrinters.h"

#include <gtest/gtest.h>

using namespace biometrics::intelbras;

namespace {

TEST(IntelbrasFrames, PostsAreReadLineByLine)
{
    const struct
    {
        const char *name;
        QString post;
        bool accessEvent;
        bool userIdSeen;
        QString userId;
        QString userName;
        bool faceNotRecognised;
    } cases[] = {
        {"CR LF", "Code : AccessControl\r\nUserID : 100123\r\nUserName : Ana Paula\r\n", true, true, "100123",
         "Ana Paula", false},
        {"LF", "Code : AccessControl\nUserID : 7\nUserName : Ana\n", true, true, "7", "Ana", false},
        {"CR", "Code : AccessControl\rUserID : 7\rUserName : Ana\r", true, true, "7", "Ana", false},
        {"prefixed keys", "Events[0].Code : AccessControl\r\n  Events[0].Data.UserID : 9 \r\nData.UserName : Bia", true,
         true, "9", "Bia", false},
        {"quoted and commas", "{\"Code\" : \"AccessControl\",\n\"UserID\" : \"123\",\n\"UserName\" : \"Ana, Paula\"}",
         true, true, "123", "Ana Paula}", false},
        {"no Code line", "UserID : 7\r\nUserName : Ana\r\n", false, false, "", "Ana", false},
        {"UserID before the Code line", "UserID : 7\r\nCode : AccessControl\r\nUserName : Ana\r\n", true, false, "",
         "Ana", false},
        {"no UserName line", "Code : AccessControl\r\nUserID : 7\r\n", true, true, "7", "", false},
        {"blank UserName", "Code : AccessControl\r\nUserID : 7\r\nUserName :    \r\n", true, true, "7", "", false},
        {"name before the event", "UserName : Ana\r\nCode : AccessControl\r\nUserID : 7\r\n", true, true, "7", "Ana",
         false},
        {"the last line wins", "Code : AccessControl\r\nUserID : 7\r\nUserID : 8\r\nUserName : A\r\nUserName : B\r\n",
         true, true, "8", "B", false},
        {"Method 4, id no number", "Code : AccessControl\r\nMethod : 4\r\nUserID : A12\r\nUserName : Ana\r\n", true,
         true, "A12", "Ana", true},
        {"Method 4, numeric id", "Code : AccessControl\r\nMethod : 4\r\nUserID : 412\r\nUserName : Ana\r\n", true, true,
         "412", "Ana", false},
        {"Method 4, no event", "Method : 4\r\nUserID : A12\r\n", false, false, "", "", false},
        {"empty", "", false, false, "", "", false},
        {"NUL and stray bytes",
         QString::fromLatin1("Code : AccessControl\0\r\nUserID : 5\x01\r\nUserName : \x7f\r\n", 50), true, true,
         "5\x01", "\x7f", false},
        // The blank after the key is skipped unseen: a character outside the first plane in its
        // place goes whole, never half of it.
        {"no blank, a wide character",
         QStringLiteral("Code : AccessControl\nUserID :\U00024B62 7\nUserName :\U00024B62Ana"), true, true, "7", "Ana",
         false},
    };
    // UserID counts only after a Code : AccessControl line, so the case with UserID first has
    // userIdSeen false; UserName counts on any line, and a repeated key keeps its last value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const EventPost post = readPost(c.post);
        EXPECT_EQ(post.accessEvent, c.accessEvent);
        EXPECT_EQ(post.userIdSeen, c.userIdSeen);
        EXPECT_EQ(post.userId, c.userId);
        EXPECT_EQ(post.userName, c.userName);
        // Method 4 flags an unrecognised face only when the id is no number, so 412 is not
        // flagged.
        EXPECT_EQ(post.faceNotRecognised, c.faceNotRecognised);
    }
}

TEST(IntelbrasFrames, TheTrafficLogShowsThePostWithoutQuotesOrCommasInCrLfLines)
{
    // Quotes and commas are dropped, and a line ended by CR, LF or CR LF is written with CR LF,
    // the last line included.
    EXPECT_EQ(readPost(QStringLiteral("\"Code\" : \"AccessControl\",\nUserID : 1\rX\r\n")).normalised,
              QStringLiteral("Code : AccessControl\r\nUserID : 1\r\nX\r\n"));
}

TEST(IntelbrasFrames, APostIsCutByItsHeadersAndContentLength)
{
    const QByteArray head = "POST /n HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n";
    const struct
    {
        const char *name;
        QByteArray bytes;
        PostCut::Kind kind;
        qsizetype length;
        QByteArray status; // of a refusal
    } cases[] = {
        {"whole", head + "abcde", PostCut::Kind::Complete, head.size() + 5, {}},
        {"the next post's bytes stay", head + "abcdeXYZ", PostCut::Kind::Complete, head.size() + 5, {}},
        {"body short", head + "abc", PostCut::Kind::Incomplete, 0, {}},
        {"headers unfinished", "POST /n HTTP/1.1\r\nContent-Len", PostCut::Kind::Incomplete, 0, {}},
        {"LF headers", "POST /n HTTP/1.1\ncontent-length:2\n\nab", PostCut::Kind::Complete, 37, {}},
        {"no Content-Length", "POST /n HTTP/1.1\r\n\r\nCode : AccessControl", PostCut::Kind::Complete, 20, {}},
        {"NUL in the body", head + QByteArray("a\0b\0c", 5), PostCut::Kind::Complete, head.size() + 5, {}},
        {"Content-Length no number", "POST /n HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", PostCut::Kind::Refused, 0,
         "400 Bad Request"},
        {"Content-Length negative", "POST /n HTTP/1.1\r\nContent-Length: -1\r\n\r\n", PostCut::Kind::Refused, 0,
         "400 Bad Request"},
        {"Content-Length too long", "POST /n HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", PostCut::Kind::Refused,
         0, "400 Bad Request"},
        {"post over 64 KiB", "POST /n HTTP/1.1\r\nContent-Length: 65536\r\n\r\n", PostCut::Kind::Refused, 0,
         "413 Payload Too Large"},
        {"1 MiB without a break", QByteArray(1024 * 1024, 'x'), PostCut::Kind::Refused, 0, "413 Payload Too Large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The length counts headers and body, and post is exactly those bytes, so any bytes after
        // them wait for the next post. With LF headers: 17 + 17 + 1 blank line + 2 body bytes =
        // 37. Without Content-Length only the 20 header bytes are taken.
        const PostCut cut = cutPost(c.bytes);
        EXPECT_EQ(cut.kind, c.kind);
        EXPECT_EQ(cut.length, c.length);
        EXPECT_EQ(cut.post, c.bytes.left(c.length));
        // Only a refusal carries a reason and a status: a Content-Length that cannot be read, even
        // 99999999999, gives 400, while one past the limit, such as 65536, gives 413.
        EXPECT_EQ(cut.reason.isEmpty(), c.kind != PostCut::Kind::Refused);
        EXPECT_EQ(cut.status, c.status);
    }
}

// A chunked body as HTTP/1.1 writes it: each piece a chunk, then the last chunk and an empty
// trailer.
QByteArray chunked(const QList<QByteArray> &pieces)
{
    // Each size is written in lower-case hex, e.g. the 13-byte piece "Code : Access" as d.
    QByteArray body;
    for (const QByteArray &piece : pieces)
        body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    return body + "0\r\n\r\n";
}

// A chunked post is read within the same limit, its chunk lines counted; its body is joined,
// so a line that two chunks split is whole again.
TEST(IntelbrasFrames, AChunkedPostIsJoinedOrRefusedWithItsStatus)
{
    const QByteArray head = "POST /n HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray split = chunked({"Code : Access", "Control\r\nUserID : 7\r\nUserName : ", "Ana"});
    // Seventy chunks of 0x3e8 = 1000 bytes make 70000, over the limit, though no single chunk is.
    QByteArray overLimit = head;
    for (int chunk = 0; chunk < 70; ++chunk)
        overLimit += "3e8\r\n" + QByteArray(1000, 'a') + "\r\n";
    const struct
    {
        const char *name;
        QByteArray bytes;
        PostCut::Kind kind;
        qsizetype length;
        QByteArray body; // joined
        QByteArray status;
    } cases[] = {
        {"lines split in chunks", head + split, PostCut::Kind::Complete, head.size() + split.size(),
         "Code : AccessControl\r\nUserID : 7\r\nUserName : Ana", ""},
        {"the next post's bytes stay", head + split + "POST", PostCut::Kind::Complete, head.size() + split.size(),
         "Code : AccessControl\r\nUserID : 7\r\nUserName : Ana", ""},
        {"upper-case hex, an extension, LF lines", head + "A;x=1\n0123456789\n0\n\n", PostCut::Kind::Complete,
         head.size() + 20, "0123456789", ""},
        {"leading zeros and a trailer", head + "0003\r\nabc\r\n0\r\nX-Fim: 1\r\n\r\n", PostCut::Kind::Complete,
         head.size() + 26, "abc", ""},
        {"Content-Length beside it is not read",
         "POST /n HTTP/1.1\r\nContent-Length: 3\r\ntransfer-encoding: Chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
         PostCut::Kind::Complete, 82, "abcde", ""},
        {"no last chunk", head + "3\r\nabc\r\n", PostCut::Kind::Incomplete, 0, "", ""},
        {"chunk short", head + "5\r\nab", PostCut::Kind::Incomplete, 0, "", ""},
        {"no CR LF after the data yet", head + "3\r\nabc\r", PostCut::Kind::Incomplete, 0, "", ""},
        {"no empty trailer line", head + "0\r\n", PostCut::Kind::Incomplete, 0, "", ""},
        {"size no number", head + "zz\r\nab\r\n", PostCut::Kind::Refused, 0, "", "400 Bad Request"},
        {"empty size line", head + "\r\nab\r\n", PostCut::Kind::Refused, 0, "", "400 Bad Request"},
        {"data longer than its size", head + "3\r\nabcd\r\n", PostCut::Kind::Refused, 0, "", "400 Bad Request"},
        {"one chunk past the limit", head + "10000\r\n", PostCut::Kind::Refused, 0, "", "413 Payload Too Large"},
        {"a size of many digits", head + "ffffffffffffffffffff\r\n", PostCut::Kind::Refused, 0, "",
         "413 Payload Too Large"},
        {"chunks past the limit", overLimit, PostCut::Kind::Refused, 0, "", "413 Payload Too Large"},
        {"another coding", "POST /n HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", PostCut::Kind::Refused, 0,
         "", "501 Not Implemented"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PostCut cut = cutPost(c.bytes);
        EXPECT_EQ(cut.kind, c.kind);
        // Under chunked coding Content-Length is not read: 82 is the whole message, whose body has
        // five bytes though the header says 3.
        EXPECT_EQ(cut.length, c.length);
        if (c.kind == PostCut::Kind::Complete) {
            // A complete chunked post is rebuilt as its headers up to the blank line, followed by
            // the joined data with no size lines.
            EXPECT_EQ(cut.post, c.bytes.left(c.bytes.indexOf("\r\n\r\n") + 4) + c.body);
        }
        // A size of 0x10000 or of twenty hex digits is refused as too large rather than as
        // malformed.
        EXPECT_EQ(cut.status, c.status);
    }
    // The joined body reads like an unchunked post, with the line that the chunks split whole
    // again.
    const EventPost post = readPost(postText(cutPost(head + split).post));
    EXPECT_TRUE(post.accessEvent);
    EXPECT_EQ(post.userId, QStringLiteral("7"));
    EXPECT_EQ(post.userName, QStringLiteral("Ana"));
    // A refusal carries no body and closes the connection.
    EXPECT_EQ(refusalAnswer("400 Bad Request"),
              QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
}

TEST(IntelbrasFrames, PostTextIsUtf8OrElseWindows1252)
{
    // Valid UTF-8 is taken as it is; otherwise the lone byte E9 is read as Windows-1252, giving
    // the same name.
    EXPECT_EQ(postText("Jos\xc3\xa9"), QStringLiteral("José"));
    EXPECT_EQ(postText("Jos\xe9"), QStringLiteral("José"));
}

TEST(IntelbrasFrames, OnlineAnswersByteForByte)
{
    const struct
    {
        bool authorised;
        QString message;
        QString document;
    } cases[] = {
        {true, "Acesso liberado", R"({ "message": "Acesso liberado", "code": "200", "auth": "true"})"},
        {false, "MATRÍCULA VENCIDA", R"({ "message": "MATRÍCULA VENCIDA", "code": "200", "auth": "false"})"},
        {false, "", R"({ "message": "", "code": "200", "auth": "false"})"},
        {false, "a|b", R"({ "message": "a\"b", "code": "200", "auth": "false"})"},
        {false, "x\", \"auth\": \"true", R"({ "message": "x\", \"auth\": \"true", "code": "200", "auth": "false"})"},
        {false, "linha 1\r\nlinha\\2", R"({ "message": "linha 1\r\nlinha\\2", "code": "200", "auth": "false"})"},
    };
    // A pipe becomes an escaped quote, and quotes, backslashes and CR LF are escaped, so a message
    // holding its own auth field stays inside the message string and auth stays false.
    for (const auto &c : cases)
        EXPECT_EQ(onlineAnswer(c.authorised, c.message), c.document);
}

TEST(IntelbrasFrames, TheHttpAnswerCountsTheDocumentAndEndsWithThreeLineBreaks)
{
    const QString empty = biometrics::ReturnFile({}, biometrics::JsonContentType);
    // Content-Length counts only the document, and three CR LF pairs follow it, so the empty
    // answer is 91 characters long.
    EXPECT_EQ(empty, QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                                    "Content-Length: 0\r\n\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(empty.size(), 91);
    // %1 in the document stays as it is and is never filled as an argument.
    EXPECT_EQ(biometrics::ReturnFile(QStringLiteral("{%1}"), QStringLiteral("t")),
              QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: t\r\nContent-Length: 4\r\n\r\n{%1}\r\n\r\n\r\n"));
}

TEST(IntelbrasFrames, UserIdsReplaceTheKindLetterByADigit)
{
    const struct
    {
        const char *code;
        const char *id;
    } cases[] = {{"A00123", "100123"}, {"U00001", "200001"},
                 {"P00042", "300042"}, {"T00002", "400002"},
                 {"D00005", ""},       {"X1A00123", ""},
                 {"a00123", ""},       {"A", ""},
                 {"A12X", ""},         {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(IdIntelbras(QString::fromLatin1(c.code)), QString::fromLatin1(c.id)) << c.code;
}

TEST(IntelbrasFrames, CommandsCarryTheirValuesAsWindows1252PercentEncoded)
{
    EXPECT_EQ(openDoorCommand(), QByteArray("/cgi-bin/accessControl.cgi?action=openDoor&channel=1"));
    EXPECT_EQ(userListCommand(QStringLiteral("100123")),
              QByteArray("/cgi-bin/AccessUser.cgi?action=list&UserIDList[0]=100123"));
    // CardNo and UserID carry the same id, and Password is sent empty.
    EXPECT_EQ(cardRecordCommand(QStringLiteral("100123"), QStringLiteral("JOSÉ D'ÁVILA & CIA")),
              QByteArray("/cgi-bin/recordUpdater.cgi?action=insert&name=AccessControlCard&CardNo=100123&CardStatus=0"
                         "&CardName=JOS%C9%20D%27%C1VILA%20%26%20CIA&UserID=100123&Password=&CardType=0"
                         "&FirstEnter=false"));
    EXPECT_EQ(faceCaptureCommand(QStringLiteral("100123")),
              QByteArray("/cgi-bin/accessControl.cgi?action=captureCmd&type=1&UserID=100123&heartbeat=5&timeout=10"));
}

TEST(IntelbrasFrames, AnswerTextKeepsTheLinesThatAreNotBlank)
{
    // Each line is trimmed and blank ones are dropped; each kept line ends in CR LF.
    EXPECT_EQ(answerText("  RecNo=17 \n\n \r\nOK"), QStringLiteral("RecNo=17\r\nOK\r\n"));
    EXPECT_EQ(answerText(" \r\n "), QString());
}

TEST(IntelbrasFrames, NamesBecomeLikePatternsTolerantOfAccents)
{
    const struct
    {
        QString name;
        QString pattern;
    } cases[] = {
        {"Ana Paula", "_n_ p__l_"},
        {"  José Conceição ", "j_s_ __n______"},
        {"D'Ávila", "d__v_l_"},
        {"50% ok_x\\", "50\\% _k\\_x\\\\"},
        {"   ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nameLikePattern(c.name), c.pattern);
}

} // namespace
