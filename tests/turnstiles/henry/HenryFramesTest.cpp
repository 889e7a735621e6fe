/*
 * Tests the Henry frame functions with no connection. The fixed deny and release frames are built,
 * and cutFrames splits a byte stream into frames, drop notes and an unfinished rest. readNumber
 * picks the number out of an event's text. A frame is 0x02, a two-byte length with its low byte
 * first, the data, a check byte and 0x03. The caller keeps the rest that cutFrames returns, puts
 * it before the next read, and passes Bound::Passed once a waiting frame's bound has gone by.
 */
#include "turnstiles/henry/HenryFrames.h"

#include "fakes/henry/HenryPeer.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>
#include <optional>

using fakes::HenryPeer;
using namespace turnstiles::henry;

namespace {

using testing_support::bytes;

// STX, length, data, the check byte as given, ETX.
QByteArray frame(const QByteArray &data, char check)
{
    // The length goes out as its low byte followed by a zero byte, so 20 data bytes give 02 14 00.
    // char() keeps only the low byte, which is enough for the short data here. The check byte is
    // used as given, not computed, so frames with a wrong check can be built.
    return QByteArray("\x02", 1) + char(data.size()) + '\0' + data + check + '\x03';
}

TEST(HenryFrames, TheFixedFramesAndTheConfiguredRelease)
{
    const QByteArray deny = denyFrame();
    // 36 bytes: the 3 of the header, 31 of data, the check byte and 0x03.
    EXPECT_EQ(deny.size(), 36);
    EXPECT_EQ(deny, frame("28+REON+000+30]3]ACESSO NEGADO]", '\x5B'));
    const QByteArray release = releaseFrame({});
    // 40 bytes: 3 of header, 35 of data, the check byte and 0x03.
    EXPECT_EQ(release.size(), 40);
    EXPECT_EQ(release, frame("08+REON+000+1]30]ACESSO LIBERADO]13", '\x79'));
    // A blank setting falls back to the fixed frame. Hex text is sent as the raw bytes it spells,
    // with no frame around them; spaces and letter case do not count.
    EXPECT_EQ(releaseFrame(QStringLiteral("   ")), release);
    EXPECT_EQ(releaseFrame(QStringLiteral(" aa 0b ")), bytes("aa0b"));
    // Both fixed frames are as the station's own rule makes them.
    for (const QByteArray &fixed : {deny, release}) {
        // Cutting each built frame gives back one frame with no mismatch, so building and cutting
        // agree on the length and the check byte.
        const Cut cut = cutFrames(fixed);
        ASSERT_EQ(cut.frames.size(), 1);
        EXPECT_TRUE(cut.frames[0].mismatch.isEmpty());
    }
}

// "data part" or "data part (mismatch)" per frame.
QStringList described(const QList<Frame> &frames)
{
    // Latin-1 maps each data byte to one character, so the non-ASCII case compares byte for byte.
    QStringList lines;
    for (const Frame &frame : frames)
        lines << QString::fromLatin1(frame.dataPart)
                     + (frame.mismatch.isEmpty() ? QString() : " (" + frame.mismatch + ')');
    return lines;
}

// The controller's check byte and closing 0x03 are its own: read whatever they are, only told.
TEST(HenryFrames, FramesAreCutFromTheStreamByTheirHeader)
{
    const QByteArray one = bytes("021400") + "01+REON+000+0]12345]" + bytes("1903");
    // HenryPeer::frame must give exactly these bytes, so the cases below take its check byte as
    // the right one.
    ASSERT_EQ(HenryPeer::frame("01+REON+000+0]12345]"), one);
    const QByteArray second = "1+REON+00+0]7]";
    const QByteArray secondFrame = HenryPeer::frame(second);
    const QString first = QStringLiteral("01+REON+000+0]12345]");
    // The check byte covers the length too, so a wrong length fails it as well.
    const QString misled =
        QStringLiteral("comprimento diferente do recebido, byte de verificação diferente do calculado");
    // 02 15 00, the 20 data bytes, the check byte the controller makes of them and its length, 03.
    const QByteArray lengthPlusOne = HenryPeer::frame("01+REON+000+0]12345]", std::nullopt, 21);
    // With length 21, the check byte lands where a 21st data byte would be and the 0x03 where the
    // check byte would be. The cutter reads to that 0x03 and keeps the 20 bytes as data.
    ASSERT_EQ(lengthPlusOne, bytes("021500") + "01+REON+000+0]12345]" + bytes("1803"));
    // This data makes the check byte itself 0x03, so the frame ends 03 03. A read that stops after
    // the first of them cannot yet be told from a whole frame.
    const QByteArray checkIsEtx = HenryPeer::frame("01+REON+000+0]12345]AY");
    ASSERT_EQ(checkIsEtx.right(2), bytes("0303"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QStringList frames;
        int dropped;
        QByteArray rest;
    };
    // Bytes before a 0x02, or a header that cannot reach a 0x03 within MaxFrameBytes, are dropped,
    // and the cut starts again at the next 0x02. A header that might still be completed is kept as
    // rest. A wrong length or check byte only adds a note and drops nothing.
    const Case cases[] = {
        {"one frame", one, {first}, 0, {}},
        {"two frames in one read", one + secondFrame, {first, second}, 0, {}},
        {"a frame and the start of the next", one + secondFrame.left(5), {first}, 0, secondFrame.left(5)},
        {"only the length so far", one.left(2), {}, 0, one.left(2)},
        {"up to the check byte: its 0x03 waited for", one.chopped(1), {}, 0, one.chopped(1)},
        {"the 0x03 in a read of its own", "\x03" + secondFrame, {second}, 0, {}},
        {"short of the check byte", one.chopped(2), {}, 0, one.chopped(2)},
        {"another check byte",
         frame("01+REON+000+0]12345]", '\x18') + secondFrame,
         {first + " (byte de verificação diferente do calculado)", second},
         0,
         {}},
        {"no 0x03 at the end", one.chopped(1) + secondFrame, {first + " (sem 0x03 no fim)", second}, 0, {}},
        {"garbage before 0x02", "AB\r\n" + one, {first}, 1, {}},
        {"letters only", "+REON+000+0]12345]", {}, 1, {}},
        {"a length beyond the limit, then a frame", bytes("02ffff") + one, {first}, 1, {}},
        // A length that does not end at the 0x03 names nobody: the frame runs to its 0x03.
        {"a length too short", bytes("021000") + one.mid(3), {first + " (" + misled + ')'}, 0, {}},
        {"a length too long", bytes("021800") + one.mid(3) + secondFrame, {first + " (" + misled + ')', second}, 0, {}},
        // Its length bytes swapped leave the check byte right.
        {"a length beyond the limit",
         bytes("020014") + one.mid(3),
         {first + " (comprimento diferente do recebido)"},
         0,
         {}},
        {"a length too short, its 0x03 still to come",
         bytes("021000") + one.mid(3).chopped(2),
         {},
         0,
         bytes("021000") + one.mid(3).chopped(2)},
        {"no 0x03 within the bound", bytes("020014") + QByteArray(MaxFrameBytes, 'x'), {}, 1, {}},
        {"a header cut short, then a frame", one.left(2) + secondFrame, {second}, 1, {}},
        {"a header and part of its data, then a frame", one.left(5) + secondFrame, {second}, 1, {}},
        {"a false length, then a frame", bytes("020500") + secondFrame, {second}, 1, {}},
        {"a header cut short, then a frame still arriving",
         one.left(2) + secondFrame.chopped(3),
         {},
         0,
         one.left(2) + secondFrame.chopped(3)},
        // A length one more than the data puts the frame's 0x03 where its check byte belongs.
        {"a length one more than its data", lengthPlusOne, {first + " (comprimento diferente do recebido)"}, 0, {}},
        {"a length one more, then a frame",
         lengthPlusOne + secondFrame,
         {first + " (comprimento diferente do recebido)", second},
         0,
         {}},
        {"a check byte that is 0x03, its 0x03 still to come", checkIsEtx.chopped(1), {}, 0, checkIsEtx.chopped(1)},
        {"a check byte that is 0x03", checkIsEtx, {QStringLiteral("01+REON+000+0]12345]AY")}, 0, {}},
        {"non-ASCII data", HenryPeer::frame("0\xE9\xFF"), {QString::fromLatin1("0\xE9\xFF")}, 0, {}},
        {"empty", {}, {}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Cut cut = cutFrames(c.bytes);
        EXPECT_EQ(described(cut.frames), c.frames);
        EXPECT_EQ(cut.dropped.size(), c.dropped) << cut.dropped.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(cut.rest, c.rest);
        // A drop tells how many bytes, never what they were.
        for (const QString &dropped : cut.dropped)
            EXPECT_FALSE(dropped.contains(QStringLiteral("12345"))) << dropped.toStdString();
    }
}

// A frame whose rest has not come within its bound waits no more: read up to its own 0x03, or
// dropped without one; the frame behind it is cut as usual.
TEST(HenryFrames, AFrameThatWaitedItsBoundIsReadUpToItsOwnEndOrDropped)
{
    const QByteArray one = HenryPeer::frame("01+REON+000+0]12345]");
    // With the last 0x03 cut off, the only 0x03 left is the check byte. Once the bound has passed,
    // the frame ends there: 'Y' is taken as its check byte, and the data runs up to 'A'.
    const QByteArray checkIsEtx = HenryPeer::frame("01+REON+000+0]12345]AY").chopped(1);
    const struct
    {
        const char *name;
        QByteArray bytes;
        QStringList frames;
        QStringList dropped;
        QByteArray rest;
    } cases[] = {
        {"its 0x03 where its check byte belongs",
         checkIsEtx,
         {"01+REON+000+0]12345]A (comprimento diferente do recebido, byte de verificação diferente do calculado)"},
         {},
         {}},
        {"no 0x03", one.left(6), {}, {"quadro incompleto (6 bytes)"}, {}},
        {"only the length", one.left(2), {}, {"quadro incompleto (2 bytes)"}, {}},
        {"no 0x03, a frame behind still arriving",
         one.left(6) + one.left(9),
         {},
         {"quadro incompleto (6 bytes)"},
         one.left(9)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Bound::Passed stops the cut from waiting on the first unfinished frame, which is dropped
        // with its size when it has no 0x03. In the last case the 6 bytes go, and the 9 behind
        // them, starting at their own 0x02, stay as rest.
        const Cut cut = cutFrames(c.bytes, Bound::Passed);
        EXPECT_EQ(described(cut.frames), c.frames);
        EXPECT_EQ(cut.dropped, c.dropped);
        EXPECT_EQ(cut.rest, c.rest);
    }
}

TEST(HenryFrames, AFrameSplitOverThreeReadsIsTakenWhole)
{
    const QByteArray whole = HenryPeer::frame("01+REON+000+0]12345]");
    // pending stands in for the driver's buffer, each read being cut after the rest of the one
    // before. The splits at 2 and 12 fall inside the header and inside the data.
    QByteArray pending;
    QList<Frame> frames;
    for (const QByteArray &read : {whole.left(2), whole.mid(2, 10), whole.mid(12)}) {
        const Cut cut = cutFrames(pending + read);
        EXPECT_TRUE(cut.dropped.isEmpty());
        frames += cut.frames;
        pending = cut.rest;
    }
    EXPECT_EQ(described(frames), QStringList{"01+REON+000+0]12345]"});
    EXPECT_TRUE(pending.isEmpty());
}

TEST(HenryFrames, TheKeptTextLosesTheFirstDataCharacterAndItsCarriageReturns)
{
    // Every \r goes, a lone one too, and \n is kept.
    EXPECT_EQ(keptText("01+REON+000+0]12345]"), QStringLiteral("1+REON+000+0]12345]"));
    EXPECT_EQ(withoutCarriageReturns(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("abc\nd"));
}

TEST(HenryFrames, TheNumberComesFromTheFirstFormThatReadsOne)
{
    // With no closing ], form 2 reads nothing, as its empty trace shows, and form 4 takes all
    // twenty digits.
    const QString twenty = QStringLiteral("12345678901234567890");
    // The number stands at the characters 29 to 34 of the text.
    const QString before28 = QStringLiteral("1+REOFF+000+0]") + QString(14, QLatin1Char('x'));
    // form is 0 when no form reads a number. Each trace names a form tried, with its digits masked
    // as * and letters left as they are.
    const struct
    {
        const char *name;
        QString text;
        int form;
        QString number;
        QStringList traces;
    } cases[] = {
        {"form 2 to the next ]", QStringLiteral("1+REON+000+0]12345]"), 2, "12345", {"(POS 2) NUMERO = *****"}},
        {"form 1 drops trailing non-digits", QStringLiteral("1+REON+00+0]12]AB"), 1, "12", {"(POS 1) NUMERO = **"}},
        {"form 1 keeps a digit between letters",
         QStringLiteral("1+REON+00+0]1A2B3"),
         0,
         {},
         {"(POS 1) NUMERO = *A*B*"}},
        {"form 1 of letters reads no number", QStringLiteral("1+REON+00+0]ABCDE"), 0, {}, {"(POS 1) NUMERO = A"}},
        {"form 1 with a comma", QStringLiteral("1+REON+00+0]12,5]"), 1, "12,5", {"(POS 1) NUMERO = **,*"}},
        {"form 4 without a closing ]",
         QStringLiteral("1+REON+000+0]") + twenty,
         4,
         twenty,
         {"(POS 2) NUMERO = ", "(POS 3) NUMERO = ********************"}},
        {"form 3 at the characters 29 to 34",
         before28 + QStringLiteral("001234]"),
         3,
         "001234",
         {"(POS 3) NUMERO = ******"}},
        {"form 3 wherever the marker stands",
         QString(28, QLatin1Char('x')) + QStringLiteral("0042,5+REOFF+000+0]"),
         3,
         "000042",
         {"(POS 3) NUMERO = ******"}},
        {"form 3 of no number", before28 + QStringLiteral("12 34]"), 0, {}, {}},
        {"number 0", QStringLiteral("1+REON+000+0]0]"), 2, "0", {"(POS 2) NUMERO = *"}},
        {"only the first marker counts",
         QStringLiteral("1+REON+000+0]7]1+REON+000+0]8]"),
         2,
         "7",
         {"(POS 2) NUMERO = *"}},
        {"no marker", QStringLiteral("1+REON+000+1]30]"), 0, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = readNumber(c.text);
        EXPECT_EQ(reading.form, c.form);
        EXPECT_EQ(reading.number, c.number);
        EXPECT_EQ(reading.traces, c.traces);
    }
}

} // namespace
