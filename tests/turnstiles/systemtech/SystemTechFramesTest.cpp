/*
 * Tests the turnstile terminal's frame code. Builders encode commands and display lines into
 * frames. cutFrame splits a received byte stream into frames, separators, stray runs and oversized
 * runs. interpret and probe read a frame, or loose bytes, as an Incoming event. trace shows what
 * was read with PIN digits masked. The fake peer builds well-formed incoming frames, so each test
 * can break a single byte or length and check the verdict. cutAll and the random test consume a
 * stream by removing each cut's length in turn, as a reader of the line would.
 */
#include "turnstiles/systemtech/SystemTechFrames.h"

#include "fakes/systemtech/SystemTechPeer.h"

#include <gtest/gtest.h>
#include <random>

using fakes::SystemTechPeer;
namespace st = turnstiles::systemtech;

namespace {

// Parses hex text into bytes; the spaces in the tables below are skipped by QByteArray::fromHex,
// so they only aid reading.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Renders bytes as upper-case, space-separated hex, so a failing comparison shows exactly which
// byte differs.
std::string hexOf(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}

QByteArray blanks(int count)
{
    return QByteArray(count, ' ');
}

// Both EnviaLiberacao cases share this 27-byte header, so only their display bytes and six-byte
// trailer differ.
const QByteArray ReleaseHeader =
    hex("7B 01 00 00 00 8C 00 00 00 03 00 00 00 00 00 00 00 50 00 00 00 00 00 00 00 E0 7D");

// A short enrolment code must give the same frame as its ten-digit zero-padded form, so the
// padding happens inside CadastraDigital.
TEST(SystemTechFrames, BuildersGiveTheTerminalsBytes)
{
    const struct
    {
        const char *name;
        QByteArray frame;
        QByteArray expected;
    } cases[] = {
        {"HabilitaDigital", st::HabilitaDigital(),
         hex("7B 01 00 00 00 1A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1C 7D")},
        {"EnviaLiberacao", st::EnviaLiberacao({QStringLiteral("ACESSO"), QStringLiteral("LIBERADO"), {}, {}}),
         ReleaseHeader + "ACESSO" + blanks(14) + "LIBERADO" + blanks(12) + blanks(40) + hex("00 00 0C 40 7E 03")},
        {"four empty lines", st::EnviaLiberacao({}), ReleaseHeader + blanks(80) + hex("00 00 0A 00 7E 03")},
        {"CadastraDigital", st::CadastraDigital(QStringLiteral("0000000123")),
         hex("7B 01 00 00 00 A7 00 00 00 00 00 00 00 00 00 00 00 0B 00 00 00 00 00 00 00 B3 7D"
             "30 30 30 30 30 30 30 31 32 33 00 00 00 01 E6 7E 03")},
        {"short enrolment code", st::CadastraDigital(QStringLiteral("123")),
         st::CadastraDigital(QStringLiteral("0000000123"))},
    };
    // Comparing hex strings instead of byte arrays keeps failure output readable, and the case
    // name tells which builder failed.
    for (const auto &c : cases)
        EXPECT_EQ(hexOf(c.frame), hexOf(c.expected)) << c.name;
}

// Sizes follow from the layout: 27 for header-only frames, 27 + 80 display bytes + 6 trailer bytes
// = 113 for display frames, and 27 + 10 digits + 7 trailer bytes = 44 for enrolment.
TEST(SystemTechFrames, EachCommandHasItsHeaderCheckAndSize)
{
    const struct
    {
        const char *name;
        QByteArray frame;
        quint8 command;
        quint8 check;
        int size;
    } cases[] = {
        {"HabilitaDigital", st::HabilitaDigital(), 0x1A, 0x1C, 27},
        {"DesabilitaDigital", st::DesabilitaDigital(), 0x1A, 0x1B, 27},
        {"HabilitaModoMaster", st::HabilitaModoMaster(), 0x2F, 0x30, 27},
        {"DesabilitaModoMaster", st::DesabilitaModoMaster(), 0x26, 0x27, 27},
        {"EnviaLiberacao", st::EnviaLiberacao({}), 0x8C, 0xE0, 113},
        {"EnviaNegacao", st::EnviaNegacao({}), 0x8D, 0xDF, 113},
        {"CadastraDigital", st::CadastraDigital(QStringLiteral("0000000001")), 0xA7, 0xB3, 44},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.frame.size(), c.size);
        EXPECT_EQ(quint8(c.frame.at(5)), c.command);
        EXPECT_EQ(quint8(c.frame.at(25)), c.check);
        EXPECT_EQ(st::cutFrame(c.frame).length, c.size); // what the station sends, it reads back whole
    }
}

// Each line ends as exactly 20 bytes: it is cut to 20 characters, upper-cased, freed of accents
// and padded; an upper case that grows the line, like 20 ß becoming 40 S, is cut to 20 again.
// Characters with no plain form keep a single-byte code or become '?', one per UTF-16 unit as the
// emoji shows.
TEST(SystemTechFrames, DisplayLinesAreCutThenFreedOfAccentsAndPadded)
{
    const struct
    {
        QString line;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("Ação"), "ACAO" + blanks(16)},
        {QStringLiteral("cañón"), "CA\xD1ON" + blanks(15)},
        {QStringLiteral("12345678901234567890ÁÉÍÓÚ"), "12345678901234567890"},
        {QStringLiteral("Maria Conceição da Silva"), "MARIA CONCEICAO DA S"},
        {QStringLiteral("straße"), "STRASSE" + blanks(13)},
        {QString(20, QChar(0xDF)), QByteArray(20, 'S')}, // upper case doubles each ß
        {QStringLiteral("€ a😀"), "\x80 A??" + blanks(15)},
        {QString(), blanks(20)},
    };
    for (const auto &c : cases) {
        const QByteArray frame = st::EnviaNegacao({c.line, {}, {}, {}});
        // Only the first of the four lines is set: bytes 27 to 46 hold it and bytes 47 to 106 must
        // stay blank for the three empty lines.
        ASSERT_EQ(frame.size(), 113) << c.line.toStdString();
        EXPECT_EQ(hexOf(frame.mid(27, 20)), hexOf(c.bytes)) << c.line.toStdString();
        EXPECT_EQ(frame.mid(47, 60), blanks(60));
    }
}

// Everything the front of a stream holds, in turn, as "frame <command>" (and what of it differs
// from the station's rule), "separator", "stray <bytes>", "oversized <bytes>" or, for a head
// still arriving, "wait <bytes>".
QStringList cutAll(QByteArray stream)
{
    QStringList cuts;
    for (;;) {
        // Each pass hands cutFrame the whole remaining stream, so what it reports always refers to
        // the stream's front.
        const st::Cut cut = st::cutFrame(stream);
        switch (cut.kind) {
        // A non-empty remainder that cannot yet be cut is reported by its size, so a truncated
        // frame shows as "wait N" instead of vanishing.
        case st::Cut::Kind::Incomplete:
            if (!stream.isEmpty())
                cuts << QStringLiteral("wait %1").arg(stream.size());
            return cuts;
        case st::Cut::Kind::Frame:
            // The command is read from byte 5 and printed in lower-case hex, so 0x8A gives "frame
            // 8a"; a reason, when present, names what differs from the station's rule.
            cuts << QStringLiteral("frame %1").arg(quint8(stream.at(5)), 0, 16)
                        + (cut.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(cut.reason));
            break;
        case st::Cut::Kind::Separator:
            cuts << QStringLiteral("separator");
            break;
        case st::Cut::Kind::Stray:
            cuts << QStringLiteral("stray %1").arg(cut.length);
            break;
        case st::Cut::Kind::Oversized:
            // An oversized cut must always say why it was rejected.
            EXPECT_FALSE(cut.reason.isEmpty());
            cuts << QStringLiteral("oversized %1").arg(cut.length);
            break;
        }
        // Removing exactly cut.length bytes is what advances the loop; a zero-length cut of any
        // kind but Incomplete would repeat forever.
        stream.remove(0, cut.length);
    }
}

// Writes a data length into bytes 17 to 20, least significant byte first, then recomputes byte 25
// as the low byte of the sum of bytes 1 to 24. The altered frame therefore fails only on its size,
// never on its check; 1025 (0x401), for instance, sets byte 17 to 01 and byte 18 to 04.
QByteArray withLength(QByteArray frame, quint32 length)
{
    for (int i = 0; i < 4; ++i)
        frame[17 + i] = char((length >> (8 * i)) & 0xFF);
    unsigned sum = 0;
    for (int i = 1; i < 25; ++i)
        sum += quint8(frame.at(i));
    frame[25] = char(sum & 0xFF);
    return frame;
}

// Overwrites one byte of a copy, breaking a single field of an otherwise valid frame.
QByteArray changed(QByteArray frame, qsizetype at, char byte)
{
    frame[at] = byte;
    return frame;
}

// A header-only acknowledgement frame of 27 bytes with command 0x8C.
const QByteArray Ack = SystemTechPeer::frame(0x8C);
// A 49-byte PIN frame: 27 header bytes, 16 data bytes (ten zero bytes, then "001234") and 6
// trailer bytes.
const QByteArray Pin = SystemTechPeer::frame(0x8A, 0, QByteArray(10, '\0') + "001234");

// The terminal's checks and ends are its own: a frame is cut by its data length and read
// whatever they hold, and only told of.
TEST(SystemTechFrames, TheStreamIsCutByTheFramesDataLength)
{
    // The limit on data is 1024 bytes. A 2^31 length is rejected from its 27-byte header alone,
    // while 1025 is skipped as one run of 27 + 1025 + 6 = 1058 bytes; a frame with 1024 data bytes
    // still passes.
    const struct
    {
        const char *name;
        QByteArray stream;
        QStringList cuts;
    } cases[] = {
        {"acknowledgement", Ack, {"frame 8c"}},
        {"truncated header", Ack.left(10), {"wait 10"}},
        {"header of a frame with data", Pin.left(27), {"wait 27"}},
        {"data without its end", Pin.chopped(1), {"wait 48"}},
        {"two frames and their CR LF", Pin + "\r\n" + Ack + "\r\n", {"frame 8a", "separator", "frame 8c", "separator"}},
        {"bytes before the frame", "xy\r\n" + Ack, {"stray 4", "frame 8c"}},
        {"another header check", changed(Pin, 25, 0) + Ack, {"frame 8a (verificação do cabeçalho)", "frame 8c"}},
        {"header not ending in 7D", changed(Ack, 26, 0) + Ack, {"frame 8c (fim do cabeçalho)", "frame 8c"}},
        {"another data check", changed(Pin, 46, 0x7F) + Ack, {"frame 8a (verificação dos dados)", "frame 8c"}},
        {"other end than 7E 03", changed(changed(Pin, 47, 0), 48, 0) + Ack, {"frame 8a (bytes finais)", "frame 8c"}},
        {"the terminal's own checks",
         SystemTechPeer::ownChecks(Pin) + Ack,
         {"frame 8a (verificação do cabeçalho, verificação dos dados, bytes finais)", "frame 8c"}},
        {"data length of 2^31", withLength(Ack, 0x80000000u), {"oversized 27"}},
        {"data length of 1025", withLength(Ack, 1025) + QByteArray(1031, '\0'), {"oversized 1058"}},
        {"data length of 1024", SystemTechPeer::frame(0x99, 0, QByteArray(1024, 'x')), {"frame 99"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cutAll(c.stream), c.cuts) << c.name;
}

// probe looks for the two-byte mark A9 7D anywhere in loose bytes and gathers the digits after it,
// skipping other characters and keeping leading zeros. Without the mark, or without digits after
// it, there is no PIN.
TEST(SystemTechFrames, BytesBetweenFramesAreAPinWhenTheyHoldTheProbeMark)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *pin; // nullptr: no PIN
    } cases[] = {
        {"mark and digits",
         "\xA9\x7D"
         "000123",
         "000123"},
        {"after other bytes, digits among letters",
         "ab\xA9\x7D"
         "12x34",
         "1234"},
        {"mark alone", "\xA9\x7D", nullptr},
        {"mark and letters",
         "\xA9\x7D"
         "abc",
         nullptr},
        {"no mark", "000123", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<st::Incoming> pin = st::probe(c.bytes);
        ASSERT_EQ(pin.has_value(), c.pin != nullptr);
        if (!pin)
            continue;
        EXPECT_EQ(pin->kind, st::Incoming::Kind::PinProbe);
        EXPECT_EQ(pin->value, QLatin1String(c.pin));
        // The span that a trace must hide has to lie inside the probed bytes.
        EXPECT_LE(pin->secretAt + pin->secretLength, c.bytes.size());
    }
}

TEST(SystemTechFrames, EveryHeadOfAFrameWaitsForItsTail)
{
    // Every proper prefix of the PIN frame, 1 to 48 bytes, must wait; none may be cut as stray or
    // oversized.
    for (qsizetype size = 1; size < Pin.size(); ++size)
        EXPECT_EQ(cutAll(Pin.left(size)), QStringList{QStringLiteral("wait %1").arg(size)}) << size;
}

struct Read
{
    st::Incoming::Kind kind;
    QString value;
};

TEST(SystemTechFrames, FramesAreReadByTheirCommand)
{
    using Kind = st::Incoming::Kind;
    // Puts the parameter last, so most cases give only a command and its data.
    const auto frame = [](quint8 command, const QByteArray &data = {}, quint32 parameter = 0) {
        return SystemTechPeer::frame(command, parameter, data);
    };
    const QByteArray four(4, '\0');
    const QByteArray ten(10, '\0');
    // Fingerprint data is four bytes, then six digits read as a number, so 000000 gives 0.
    // Non-digits make a fingerprint unreadable, with the raw text kept. PIN digits follow ten
    // bytes; a non-numeric PIN keeps its text, but a short PIN is dropped.
    const struct
    {
        const char *name;
        QByteArray frame;
        Kind kind;
        const char *value;
    } cases[] = {
        {"reading switched", frame(0x1A), Kind::FingerprintReading, ""},
        {"fingerprint", frame(0x1B, four + "000045"), Kind::Fingerprint, "45"},
        {"fingerprint 000000", frame(0x1B, four + "000000"), Kind::Fingerprint, "0"},
        {"fingerprint not a number", frame(0x1B, four + "00 045"), Kind::FingerprintUnreadable, "00 045"},
        {"fingerprint of other bytes", frame(0x1B, four + "\xB2\xB3\xB9\xBC\xBD\xBE"), Kind::FingerprintUnreadable,
         "²³¹¼½¾"},
        {"fingerprint too short", frame(0x1B, "123"), Kind::FingerprintShort, ""},
        {"master mode off", frame(0x26), Kind::MasterModeOff, ""},
        {"master mode on", frame(0x2F), Kind::MasterModeOn, ""},
        {"PIN", frame(0x8A, ten + "001234"), Kind::Pin, "1234"},
        {"PIN of the other command", frame(0xA1, ten + "000007"), Kind::Pin, "7"},
        {"PIN not a number", frame(0x8A, ten + "12AB56"), Kind::Pin, "12AB56"},
        {"PIN too short", frame(0x8A, ten + "00123"), Kind::Dropped, ""},
        {"tag", frame(0x8B, "TAG0000001"), Kind::Tag, "TAG0000001"},
        {"tag too short", frame(0x8B, "TAG"), Kind::Dropped, ""},
        {"release acknowledged", frame(0x8C), Kind::ReleaseAcknowledged, ""},
        {"deny acknowledged", frame(0x8D), Kind::DenyAcknowledged, ""},
        {"enrolment finished", frame(0xA7), Kind::EnrolmentFinished, ""},
        {"unknown", frame(0x55), Kind::Unknown, ""},
        // The header check A9 before 7D: the digits that follow are a PIN, whatever the command.
        {"PIN probe", frame(0x8A, "000123", 24), Kind::PinProbe, "000123"},
        {"probe without digits", frame(0x8C, "ABCDEF", 22), Kind::ReleaseAcknowledged, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is first confirmed as a whole frame, so a wrong kind can only come from
        // interpret.
        ASSERT_EQ(st::cutFrame(c.frame).kind, st::Cut::Kind::Frame);
        const st::Incoming read = st::interpret(c.frame);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.value, QString::fromUtf8(c.value));
    }
}

// A PIN is masked in both text and dump, all but its last two digits, and each hidden byte appears
// in the dump as (*). Fingerprint numbers are shown whole.
TEST(SystemTechFrames, TheTraceHidesAllButTheLastTwoDigitsOfAPin)
{
    const struct
    {
        const char *name;
        QByteArray frame;
        const char *shown;
    } cases[] = {
        {"PIN", Pin, "****34"},
        {"probe", SystemTechPeer::frame(0x8A, 24, "000123"), "****23"},
        {"fingerprint", SystemTechPeer::frame(0x1B, 0, QByteArray(4, '\0') + "000045"), "000045"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const st::Trace trace = st::trace(c.frame, st::interpret(c.frame));
        EXPECT_TRUE(trace.text.contains(QLatin1String(c.shown))) << trace.text.toStdString();
        EXPECT_EQ(trace.dump.count(QStringLiteral("(*)")), QString::fromLatin1(c.shown).count(QLatin1Char('*')));
        // The dump writes each byte in hex inside parentheses, without leading zeros.
        EXPECT_TRUE(trace.dump.startsWith(QStringLiteral("(7B)(1)(0)(0)(0)"))) << trace.dump.toStdString();
    }
}

// The mark as the data's last bytes: what follows it is the frame's own check (here holding
// a "5") and end, fewer bytes than a probe holds.
TEST(SystemTechFrames, AProbeAtTheFramesEndPlacesItsPinInsideTheFrame)
{
    // The data is three bytes, 0x0F then the mark, so the PIN span must end exactly at the frame's
    // last byte.
    const QByteArray frame = SystemTechPeer::frame(0x8C, 0, QByteArray("\x0F\xA9\x7D", 3));
    const st::Incoming read = st::interpret(frame);
    ASSERT_EQ(read.kind, st::Incoming::Kind::PinProbe);
    EXPECT_EQ(read.secretAt + read.secretLength, frame.size());
}

// Whatever the terminal's line carries, reading it moves on and never reads past it.
TEST(SystemTechFrames, AnyStreamIsCutWithoutLoopingOrReadingPastIt)
{
    // A fixed seed makes every run build the same 3000 streams, so any failure can be repeated.
    std::mt19937 random(20260310);
    // Bytes that open, close or mark frames make up two of every three draws, so cuts meet
    // boundary cases far more often than with uniform bytes.
    const QByteArray alphabet = QByteArray("\x7B\x7D\x7E\x03\r\n\xA9\x00\x1B\x8A", 10) + "0123456789";
    for (int round = 0; round < 3000; ++round) {
        QByteArray stream;
        const int size = int(random() % 120);
        for (int i = 0; i < size; ++i)
            stream += (random() % 3 == 0) ? char(random() % 256) : alphabet.at(int(random() % alphabet.size()));
        // Every fourth stream gets a valid PIN frame at a random position, which can be the very
        // start or end.
        if (round % 4 == 0)
            stream.insert(int(random() % (stream.size() + 1)), Pin);
        while (!stream.isEmpty()) {
            const st::Cut cut = st::cutFrame(stream);
            if (cut.kind == st::Cut::Kind::Incomplete)
                break;
            // Every cut other than Incomplete must take at least one byte and no more than is
            // buffered; otherwise the reader would spin or read past its data.
            ASSERT_GT(cut.length, 0);
            ASSERT_LE(cut.length, stream.size());
            const QByteArray taken = stream.left(cut.length);
            // Frames and loose runs are traced as a reader would trace them, so interpret, probe
            // and trace also run on arbitrary bytes.
            if (cut.kind == st::Cut::Kind::Frame)
                st::trace(taken, st::interpret(taken));
            else if (const std::optional<st::Incoming> pin = st::probe(taken))
                st::trace(taken, *pin);
            stream.remove(0, cut.length);
        }
    }
}

} // namespace
