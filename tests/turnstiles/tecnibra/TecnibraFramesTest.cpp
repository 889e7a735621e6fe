/*
 * Tests the Tecnibra line helpers with no connection involved. They cover the clock line's
 * weekday, the carriage return on outgoing lines and the deny line's fixed-width fields. They also
 * cover how LineBuffer joins reads, normalises text, releases finished lines and drops text past
 * its bound. Finally they cover how readLine finds the card and how local and remote keys come
 * from it.
 */
#include "turnstiles/tecnibra/TecnibraFrames.h"

#include <gtest/gtest.h>
#include <vector>

namespace tb = turnstiles::tecnibra;

namespace {

// Weekdays count from Sunday as 01, so Friday is 06 and Saturday 07.
TEST(TecnibraFrames, ClockLineCountsTheWeekFromSunday)
{
    const struct
    {
        QDate day;
        const char *line;
    } cases[] = {
        {{2026, 12, 11}, "01;01;11;12;26;05:48:09;06;"}, // a Friday
        {{2026, 12, 12}, "01;01;12;12;26;05:48:09;07;"},
        {{2026, 12, 13}, "01;01;13;12;26;05:48:09;01;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tb::clockLine({c.day, {5, 48, 9}}), QLatin1String(c.line)) << c.line;
}

TEST(TecnibraFrames, LinesGoOutWithASingleCarriageReturn)
{
    EXPECT_EQ(tb::lineBytes(tb::LinhaTecnibra), QByteArray("01;02;I;05;     ACESSO     ;    LIBERADO    ;\r"));
    EXPECT_EQ(tb::denyLine(QStringLiteral("ACESSO"), QStringLiteral("NEGADO")),
              QStringLiteral("01;04;05;ACESSO          ;NEGADO          ;"));
    // Each deny field is exactly 16 characters: the long text is cut to "MENSALIDADE EM A" and the
    // empty one becomes sixteen spaces.
    EXPECT_EQ(tb::denyLine(QStringLiteral("MENSALIDADE EM ATRASO"), {}),
              QStringLiteral("01;04;05;MENSALIDADE EM A;                ;"));
}

TEST(TecnibraFrames, TheBufferHoldsTextUntilALineEndsWithACardMarkAndAField)
{
    const struct
    {
        std::vector<QByteArray> arrivals;
        QStringList lines; // taken out, in order
        const char *kept;
        bool dropped;
    } cases[] = {
        {{"01;0", "47;I;05\r"}, {"01;047;I;05"}, "", false},
        {{"01;0", "47;I;05"}, {}, "01;047;I;05", false},
        {{"01;400012;I", ";05\r"}, {"01;400012;I;05"}, "", false},
        {{"01; 047 ;i;x\r\n"}, {"01;047;I;X"}, "", false},
        {{"12I", "3"}, {}, "12I3", false},
        {{"12I", "3;4\r"}, {"12I3;4"}, "", false},
        {{"01;4\xe9"
          "7;I;05\r"},
         {"01;47;I;05"},
         "",
         false},
        {{"01;08;I;05\r01;09;I;05\r"}, {"01;08;I;05", "01;09;I;05"}, "", false},
        {{"01;08;I;05\r\n01;0"}, {"01;08;I;05"}, "01;0", false},
        {{"01;01;X\r01;09;I;05\r"}, {"01;01;X01;09;I;05"}, "", false},
        {{QByteArray(1024, '5'), "5"}, {}, "", true},
    };
    for (const auto &c : cases) {
        tb::LineBuffer buffer;
        QStringList lines;
        bool dropped = false;
        // Each arrival is fed in turn; lines are gathered across all adds, and a drop in any add
        // counts.
        for (const QByteArray &arrived : c.arrivals) {
            const tb::LineBuffer::Taken taken = buffer.add(arrived);
            lines += taken.lines;
            dropped = dropped || !taken.dropped.isEmpty();
        }
        EXPECT_EQ(lines, c.lines) << c.kept;
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(buffer.text(), QLatin1String(c.kept));
    }
}

// Each read is normalised as it arrives, so a line sent a byte at a time costs what one read
// costs and reads the same.
TEST(TecnibraFrames, TextArrivingAByteAtATimeIsNormalisedAsItArrives)
{
    // Feeds one byte per add and returns the first result that yields a line or a drop.
    const auto firstTaken = [](const QByteArray &text) {
        tb::LineBuffer buffer;
        tb::LineBuffer::Taken taken;
        for (const char byte : text) {
            taken = buffer.add(QByteArray(1, byte));
            if (!taken.lines.isEmpty() || !taken.dropped.isEmpty())
                break;
        }
        return taken;
    };
    // A tab and spaces are removed and letters upper-cased byte by byte, giving the same line as
    // one read would.
    const tb::LineBuffer::Taken line = firstTaken("\t01; 0\xdf"
                                                  "47 ;i;x\r\n");
    EXPECT_EQ(line.lines, QStringList{"01;0SS47;I;X"});

    // The drop comes on the byte after the bound is passed. The dropped text is already
    // upper-cased and without the space, so it was normalised on arrival.
    const tb::LineBuffer::Taken dropped = firstTaken(QByteArray(tb::LongestBuffer, 'a') + " b");
    EXPECT_TRUE(dropped.lines.isEmpty());
    EXPECT_EQ(dropped.dropped, QString(tb::LongestBuffer, QLatin1Char('A')) + QLatin1Char('B'));
}

TEST(TecnibraFrames, TheCardIsTheFirstNumberBeforeAnI)
{
    using Kind = tb::Reading::Kind;
    const struct
    {
        const char *line;
        Kind kind;
        const char *card;
    } cases[] = {
        {"01;047;I;05", Kind::Card, "047"}, {"99;I;12;I", Kind::Card, "99"}, {"I;01;02;X", Kind::NoCard, ""},
        {"01;A1;I;05", Kind::NoCard, ""},   {"1;I;2", Kind::TooShort, ""},
    };
    for (const auto &c : cases) {
        const tb::Reading reading = tb::readLine(QLatin1String(c.line));
        EXPECT_EQ(reading.kind, c.kind) << c.line;
        EXPECT_EQ(reading.card, QLatin1String(c.card)) << c.line;
    }
}

TEST(TecnibraFrames, LocalKeyIsTheLastSixDigitsTheOtherUnitsTakeThemAll)
{
    // The local key keeps the last six digits without leading zeros: "9876000123" keeps "000123",
    // giving "123".
    EXPECT_EQ(tb::localKey(QStringLiteral("047")), QStringLiteral("47"));
    EXPECT_EQ(tb::localKey(QStringLiteral("9876000123")), QStringLiteral("123"));
    EXPECT_EQ(tb::remoteKey(QStringLiteral("9876000123")), 9876000123LL);
    // Twenty digits exceed the 64-bit range, so there is no remote key.
    EXPECT_EQ(tb::remoteKey(QStringLiteral("99999999999999999999")), std::nullopt);
}

} // namespace
