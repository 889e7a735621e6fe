/*
 * Checks the pure helpers that frame a ControlId terminal's push traffic against hand-built bytes
 * and fixed numbers: the HTTP answers sent back, the split of card values, the choice among PIN,
 * person and card, routing by request text, and the cutting of a byte stream into requests.
 * RequestReader is driven as a caller would drive it. add() takes arriving bytes, take() hands
 * over a complete request, and next() looks at bytes already buffered behind it until pending() is
 * false. The last two tests cover the fingerprint picture cut from a request and the deletion of
 * image files in a folder.
 */
#include "biometrics/controlid/ControlIdFrames.h"
#include "biometrics/controlid/ControlIdImage.h"

#include "core/Windows1252.h"
#include "fakes/HttpChunks.h"
#include "fakes/controlid/ControlIdPushPeer.h"
#include "support/QStringPrinters.h"
#include "support/StationFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace biometrics::controlid;

namespace {

// Six bytes that follow every answer's body; Content-Length does not count them, as the size
// checks at the end of the first test show.
const QByteArray Tail = "\r\n\r\n\r\n";

// Expected answer for a body: a fixed status line and JSON content type, Content-Length counting
// only the body, then the body and Tail. With an empty body this is 17 + 47 + 21 + 6 = 91 bytes,
// the size checked for emptyAnswer().
QByteArray answerWith(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body + Tail;
}

// Expected event body. Apart from the event number and the name it holds 123 fixed bytes, so event
// 3 with a 16-byte name gives 123 + 1 + 16 = 140, the length announced for the not-identified
// answer.
QByteArray eventBody(int event, const QByteArray &name)
{
    return "{\"result\": {\"event\": " + QByteArray::number(event) + ",\"user_id\": 0,\"user_name\": \"" + name
           + "\",\"user_image\": false,\"user_image_hash\": \"\",\"portal_id\": 0,\"actions\": []}}";
}

TEST(ControlIdFrames, AnswersAreTheTerminalsBytes)
{
    // The screen-message case shows displayText upper-casing, dropping accents, turning the line
    // break into a space and trimming trailing spaces; the last case shows a quote and a backslash
    // escaped inside the name.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QByteArray expected;
    } cases[] = {
        {"keep-alive", emptyAnswer(), answerWith({})},
        {"not identified, in Windows-1252", eventAnswer(RefusedEvent, NaoIdentificado),
         answerWith(eventBody(3, "N\xC3O IDENTIFICADO"))},
        {"the screen message",
         eventAnswer(MessageEvent, displayText(QStringLiteral("Plano vencido\r\nRegularize á recepção  "))),
         answerWith(eventBody(6, "PLANO VENCIDO REGULARIZE A RECEPCAO"))},
        {"released", eventAnswer(ReleasedEvent, AcessoLiberado), answerWith(eventBody(7, "ACESSO LIBERADO"))},
        {"not served", emptyObjectAnswer(), answerWith("{}")},
        {"a quotation mark and a backslash escaped", eventAnswer(MessageEvent, QStringLiteral("JO\"AO\\")),
         answerWith(eventBody(6, "JO\\\"AO\\\\"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, c.expected);
    }
    EXPECT_EQ(emptyAnswer().size(), 91);
    const QByteArray notIdentified = eventAnswer(RefusedEvent, NaoIdentificado);
    EXPECT_TRUE(notIdentified.contains("Content-Length: 140\r\n"));
    // Everything after the blank line that ends the header is the 140-byte body plus the six bytes
    // of Tail.
    EXPECT_EQ(notIdentified.size() - notIdentified.indexOf("\r\n\r\n") - 4, 140 + 6);
    // 164 is what eventBody's shape gives for event 6 and this 40-character message: 123 fixed
    // bytes, one digit and 40.
    EXPECT_EQ(RespostaEventoControlID(6, QStringLiteral("DIGITAL NAO ENCONTRADA, TENTE NOVAMENTE!")).size(), 164);
}

TEST(ControlIdFrames, CardValuesSplitIntoFacilityAndNumber)
{
    // The value is read as a 64-bit number and split into its high 32 bits, padded to three
    // digits, and its low 32 bits, unpadded. For example, 21474848825 = 5 × 4294967296 + 12345
    // gives "005" + "12345", and 4294967297 gives "001" + "1". Values past 64 bits, with a
    // non-digit, empty or signed give no code.
    const struct
    {
        const char *value;
        std::optional<QString> code;
    } cases[] = {
        {"21474848825", QStringLiteral("00512345")},
        {"4294967297", QStringLiteral("0011")},
        {"12345", QStringLiteral("00012345")},
        {"1234", QStringLiteral("0001234")},
        {"100000", QStringLiteral("000100000")},
        {"18446744073709551615", QStringLiteral("4294967295") + QStringLiteral("4294967295")},
        {"18446744073709551616", std::nullopt},
        {"123456789012345678901", std::nullopt},
        {"12a45", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(cardCode(QString::fromLatin1(c.value)), c.code);
    }
}

TEST(ControlIdFrames, TheIdentificationIsChosenAsTheTerminalSentIt)
{
    using Kind = Identification::Kind;
    // The cases show a PIN winning over card and user, padded with zeros to six digits or cut to
    // its first six, and user_name winning over card_value. A letter-and-digits name is
    // upper-cased with its digits padded to five. X1 and X2 pick the main or second database only
    // when a second database exists; otherwise the raw name becomes a card code, as with D on the
    // second terminal or letters after the digits. Zero PIN with zero card, or a code past 32
    // bits, finds nothing.
    const struct
    {
        const char *name;
        const char *body;
        bool second;
        bool secondDatabase;
        Kind kind;
        QString code;
        std::optional<bool> mainDatabase;
    } cases[] = {
        {"PIN 12", "user_id=5&password=12&card_value=21474848825", false, false, Kind::Pin, "000012", {}},
        {"PIN of seven digits", "password=9876543", false, false, Kind::Pin, "987654", {}},
        {"PIN not numeric", "password=ab1", false, false, Kind::Pin, "ab1", {}},
        {"card and user: the user", "card_value=12345&user_name=A00123", false, false, Kind::Person, "A00123", {}},
        {"card alone", "card_value=12345", false, false, Kind::Card, "00012345", {}},
        {"user alone", "user_name=A00123", false, false, Kind::Person, "A00123", {}},
        {"a123", "user_name=a123", false, false, Kind::Person, "A00123", {}},
        {"X2 with a second database", "user_name=X2A00123", false, true, Kind::Person, "A00123", false},
        {"X1 with a second database", "user_name=X1A00123", false, true, Kind::Person, "A00123", true},
        {"X2 without one: a card", "user_name=X2A00123", false, false, Kind::Card, "X2A00123", {}},
        {"D on the main terminal", "user_name=D7", false, false, Kind::Person, "D00007", {}},
        {"D on the second: a card", "user_name=D7", true, false, Kind::Card, "D7", {}},
        {"a kind with letters after it", "user_name=A12b", false, false, Kind::Card, "A12b", {}},
        {"a code beyond 32 bits", "user_name=A4294967296", false, false, Kind::NotFound, {}, {}},
        {"nothing: 0 PIN and 0 card", "password=0&card_value=0", false, false, Kind::NotFound, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString request = QStringLiteral("POST /new_user_identified.fcgi HTTP/1.1\r\nContent-Length: 9\r\n\r\n")
                                + QString::fromLatin1(c.body);
        const Identification chosen = chooseIdentification(identificationFields(request), c.second, c.secondDatabase);
        EXPECT_EQ(chosen.kind, c.kind);
        EXPECT_EQ(chosen.code, c.code);
        EXPECT_EQ(chosen.mainDatabase, c.mainDatabase);
    }
}

TEST(ControlIdFrames, RoutesAreTheTextsSearchesInOrder)
{
    // The keep-alive page is matched even though /new_card appears later in the same text.
    EXPECT_EQ(routeOf("POST /device_is_alive.fcgi HTTP/1.1\r\n\r\nPOST /new_card"), Route::KeepAlive);
    EXPECT_EQ(routeOf("POST /new_biometric_image.fcgi HTTP/1.1"), Route::Image);
    EXPECT_EQ(routeOf("POST /new_card.fcgi HTTP/1.1"), Route::Identification);
    EXPECT_EQ(routeOf("POST /new_user_identified.fcgi HTTP/1.1"), Route::Identification);
    EXPECT_EQ(routeOf("POST /new_user_id_and_password.fcgi HTTP/1.1"), Route::Identification);
    EXPECT_EQ(routeOf("POST /api/notifications/door HTTP/1.1"), Route::Other);
    EXPECT_EQ(routeOf("GET / HTTP/1.1"), Route::NoPost);
    // Only a post is an identification, whatever its text names.
    EXPECT_EQ(routeOf("GET /new_user_identified.fcgi HTTP/1.1"), Route::NoPost);
    EXPECT_EQ(routeOf("PUT /x HTTP/1.1\r\n\r\n/new_user_identified"), Route::NoPost);
    // Once the method is POST, the page name is found anywhere in the text, here in the body.
    EXPECT_EQ(routeOf("POST /x HTTP/1.1\r\n\r\nnext=/new_user_identified"), Route::Identification);
    // Each password value becomes as many asterisks as it had characters, up to the next & or line
    // end, on every line.
    EXPECT_EQ(maskedPassword(QStringLiteral("user_id=12&password=4321&x=1\r\npassword=99")),
              QStringLiteral("user_id=12&password=****&x=1\r\npassword=**"));
}

TEST(ControlIdFrames, RequestsAreCutByTheirHeaderAndLength)
{
    const QByteArray first = fakes::ControlIdPushPeer::post("/new_card.fcgi", "card_value=1");
    const QByteArray second = fakes::ControlIdPushPeer::post("/device_is_alive.fcgi", {});
    RequestReader reader;
    // The first request arrives in pieces of 10, 60 and the rest. The last piece also carries the
    // second request, which add() does not report; next() finds it in the buffer after take().
    EXPECT_EQ(reader.add(first.left(10)), RequestReader::Status::Incomplete);
    EXPECT_EQ(reader.add(first.mid(10, 60)), RequestReader::Status::Incomplete);
    ASSERT_EQ(reader.add(first.mid(70) + second), RequestReader::Status::Complete);
    EXPECT_EQ(reader.take(), first);
    ASSERT_EQ(reader.next(), RequestReader::Status::Complete);
    EXPECT_EQ(reader.take(), second);
    EXPECT_EQ(reader.next(), RequestReader::Status::Incomplete);
    EXPECT_FALSE(reader.pending());

    // One byte at a time, the header's end split across pieces.
    QList<QByteArray> cut;
    const QByteArray stream = first + second;
    // Here add() alone is used: each request completes on the byte that ends it, so nothing is
    // left for next().
    for (qsizetype at = 0; at < stream.size(); ++at)
        if (reader.add(stream.mid(at, 1)) == RequestReader::Status::Complete)
            cut.append(reader.take());
    EXPECT_EQ(cut, QList<QByteArray>({first, second}));
    EXPECT_FALSE(reader.pending());

    const QByteArray head = "POST /new_card.fcgi HTTP/1.1\r\n";
    const struct
    {
        const char *name;
        QByteArray bytes;
    } refused[] = {
        {"endless headers", head + QByteArray(9000, 'a')},
        {"Content-Length not numeric", head + "Content-Length: 1x\r\n\r\n"},
        {"Content-Length negative", head + "Content-Length: -1\r\n\r\n"},
        {"Content-Length huge", head + "Content-Length: 99999999999999999999999\r\n\r\n"},
        {"two different lengths", head + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n"},
        {"a body beyond 64 KiB", head + "Content-Length: 65537\r\n\r\n"},
        {"an image beyond 128 KiB", "POST /new_biometric_image.fcgi HTTP/1.1\r\nContent-Length: 131073\r\n\r\n"},
        {"1 MiB of garbage", QByteArray(1 << 20, '\xFE')},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        RequestReader fresh;
        EXPECT_EQ(fresh.add(c.bytes), RequestReader::Status::Refused);
        EXPECT_FALSE(fresh.refusal().isEmpty());
    }
}

// A chunked request is the header block and its chunks' data joined, however its bytes arrive,
// and the request behind it is cut after its trailer; its body has the bounds of any other.
TEST(ControlIdFrames, AChunkedRequestIsJoinedWithinTheBodyBounds)
{
    const QByteArray head = "POST /new_card.fcgi HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunked = fakes::ControlIdPushPeer::chunkedPost("/new_card.fcgi", "card_value=12345", 4);
    // The header block is kept as sent, Transfer-Encoding line included, followed by the decoded
    // data without chunk sizes.
    const QByteArray joined = chunked.left(chunked.indexOf("\r\n\r\n") + 4) + "card_value=12345";
    const QByteArray behind = fakes::ControlIdPushPeer::post("/device_is_alive.fcgi", {});
    // Pieces of 1 byte, 7 bytes and the whole stream at once must give the same two requests;
    // after each add(), next() is called until no further request is complete.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), chunked.size() + behind.size()}) {
        SCOPED_TRACE(piece);
        RequestReader reader;
        QList<QByteArray> cut;
        const QByteArray stream = chunked + behind;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            RequestReader::Status status = reader.add(stream.mid(at, piece));
            for (; status == RequestReader::Status::Complete; status = reader.next())
                cut.append(reader.take());
            ASSERT_NE(status, RequestReader::Status::Refused) << reader.refusal().toStdString();
        }
        EXPECT_EQ(cut, QList<QByteArray>({joined, behind}));
        EXPECT_FALSE(reader.pending());
    }

    const QByteArray image = "POST /new_biometric_image.fcgi HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray pixels(100 * 1024, 'p');
    // Chunk sizes are hex, so "10001" is 65537, past 64 KiB before any data arrives. The coding
    // name is matched without case, but a list naming another coding is refused. 65 KiB in 1 KiB
    // chunks is refused by its total, and the image page allows 100 KiB but not 129 KiB.
    const struct
    {
        const char *name;
        QByteArray bytes;
        RequestReader::Status status;
    } cases[] = {
        {"an extension and a trailer", head + "3;x=1\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n",
         RequestReader::Status::Complete},
        {"the coding in another case", "POST /x HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n0\r\n\r\n",
         RequestReader::Status::Complete},
        {"an image of 100 KiB", image + fakes::chunkedBody(pixels, 8192), RequestReader::Status::Complete},
        {"the last chunk still to come", head + "3\r\nabc\r\n", RequestReader::Status::Incomplete},
        {"another coding", "POST /x HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
         RequestReader::Status::Refused},
        {"a size that is no number", head + "zz\r\nabc\r\n", RequestReader::Status::Refused},
        {"a chunk longer than its size", head + "2\r\nabc\r\n", RequestReader::Status::Refused},
        {"one chunk beyond 64 KiB", head + "10001\r\n", RequestReader::Status::Refused},
        {"chunks beyond 64 KiB", head + fakes::chunkedBody(QByteArray(65 * 1024, 'a'), 1024),
         RequestReader::Status::Refused},
        {"an image beyond 128 KiB", image + fakes::chunkedBody(QByteArray(129 * 1024, 'p'), 8192),
         RequestReader::Status::Refused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RequestReader reader;
        EXPECT_EQ(reader.add(c.bytes), c.status);
        // refusal() is empty exactly when the status is not Refused.
        EXPECT_EQ(reader.refusal().isEmpty(), c.status != RequestReader::Status::Refused);
    }
    RequestReader reader;
    ASSERT_EQ(reader.add(image + fakes::chunkedBody(pixels, 8192)), RequestReader::Status::Complete);
    // The image's chunks join into 100 KiB of pixels right after the header block.
    EXPECT_EQ(reader.take(), image + pixels);
}

TEST(ControlIdImage, ThePictureTakesTheBytesFromOffset307)
{
    // Pixel (x, y) is the byte at PixelOffset + y × 260 + x, so the 530 bytes appended fill rows 0
    // and 1 and the first ten pixels of row 2. Byte i holds i mod 251, so each expected gray value
    // follows from its position.
    QByteArray request(TerminalImage::PixelOffset, 'h');
    for (int i = 0; i < TerminalImage::Width * 2 + 10; ++i)
        request.append(char(i % 251));
    const QImage picture = TerminalImage::picture(request, 200);
    ASSERT_EQ(picture.size(), QSize(260, 320));
    EXPECT_EQ(picture.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(picture.pixel(259, 0)), 259 % 251);
    // (9, 2) is byte 2 × 260 + 9 = 529, the last one given, with value 529 mod 251 = 27; (10, 2)
    // and everything after it take the fill value 200 passed to picture().
    EXPECT_EQ(qGray(picture.pixel(9, 2)), (520 + 9) % 251);
    EXPECT_EQ(qGray(picture.pixel(10, 2)), 200);
    EXPECT_EQ(qGray(picture.pixel(259, 319)), 200);
}

TEST(ControlIdImage, TheCleanUpDeletesOnlyTheImageFilesOfTheFolder)
{
    // Only files directly in the folder, with a lowercase "bio" in the name and a .bmp or .raw
    // ending, are removed; upper-case BIO, other endings and files in subfolders stay.
    testing_support::StationFolder folder;
    folder.makeDir(QStringLiteral("sub"));
    const struct
    {
        QString name;
        bool kept;
    } files[] = {
        {QStringLiteral("meubio_1.bmp"), false},
        {QStringLiteral("bio_x.raw"), false},
        {QStringLiteral("bio_101026_100000.bmp"), false},
        {QStringLiteral("BIO_x.bmp"), true},
        {QStringLiteral("bio_x.txt"), true},
        {QStringLiteral("sub/bio_x.bmp"), true},
    };
    for (const auto &f : files)
        folder.writeFile(f.name, "x");
    ApagaImagensBiometricas(folder.path());
    for (const auto &f : files) {
        SCOPED_TRACE(f.name.toStdString());
        EXPECT_EQ(QFile::exists(QDir(folder.path()).filePath(f.name)), f.kept);
    }
}

} // namespace
