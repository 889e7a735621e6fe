#include "turnstiles/tecnibra/TecnibraFrames.h"

#include <gtest/gtest.h>
#include <vector>

namespace tb = turnstiles::tecnibra;

namespace {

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
    EXPECT_EQ(tb::denyLine(QStringLiteral("MENSALIDADE EM ATRASO"), {}),
              QStringLiteral("01;04;05;MENSALIDADE EM A;                ;"));
}

TEST(TecnibraFrames, TheBufferHoldsTextUntilItHasACardMarkAndAField)
{
    const struct
    {
        std::vector<QByteArray> arrivals;
        tb::LineBuffer::Outcome last;
        const char *taken; // the line taken out
        const char *kept;
    } cases[] = {
        {{"01;0", "47;I;05"}, tb::LineBuffer::Outcome::Line, "01;047;I;05", ""},
        {{"01; 047 ;i;x\r\n"}, tb::LineBuffer::Outcome::Line, "01;047;I;X", ""},
        {{"12I", "3"}, tb::LineBuffer::Outcome::Waiting, "", "12I3"},
        {{"12I", "3;4"}, tb::LineBuffer::Outcome::Line, "12I3;4", ""},
        {{"01;4\xe9"
          "7;I;05"},
         tb::LineBuffer::Outcome::Line,
         "01;47;I;05",
         ""},
        {{QByteArray(1024, '5'), "5"}, tb::LineBuffer::Outcome::Overflow, "", ""},
    };
    for (const auto &c : cases) {
        tb::LineBuffer buffer;
        tb::LineBuffer::Taken taken;
        for (const QByteArray &arrived : c.arrivals)
            taken = buffer.add(arrived);
        EXPECT_EQ(taken.outcome, c.last) << c.taken;
        if (c.last != tb::LineBuffer::Outcome::Overflow) {
            EXPECT_EQ(taken.line, QLatin1String(c.taken));
        }
        EXPECT_EQ(buffer.text(), QLatin1String(c.kept));
    }
}

// Each read is normalised as it arrives, so a line sent a byte at a time costs what one read
// costs and reads the same.
TEST(TecnibraFrames, TextArrivingAByteAtATimeIsNormalisedAsItArrives)
{
    const auto firstTaken = [](const QByteArray &text) {
        tb::LineBuffer buffer;
        tb::LineBuffer::Taken taken;
        for (const char byte : text) {
            taken = buffer.add(QByteArray(1, byte));
            if (taken.outcome != tb::LineBuffer::Outcome::Waiting)
                break;
        }
        return taken;
    };
    const tb::LineBuffer::Taken line = firstTaken("\t01; 0\xdf"
                                                  "47 ;i;x\r\n");
    EXPECT_EQ(line.outcome, tb::LineBuffer::Outcome::Line);
    EXPECT_EQ(line.line, QStringLiteral("01;0SS47;I"));

    const tb::LineBuffer::Taken dropped = firstTaken(QByteArray(tb::LongestBuffer, 'a') + " b");
    EXPECT_EQ(dropped.outcome, tb::LineBuffer::Outcome::Overflow);
    EXPECT_EQ(dropped.line, QString(tb::LongestBuffer, QLatin1Char('A')) + QLatin1Char('B'));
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
    EXPECT_EQ(tb::localKey(QStringLiteral("047")), QStringLiteral("47"));
    EXPECT_EQ(tb::localKey(QStringLiteral("9876000123")), QStringLiteral("123"));
    EXPECT_EQ(tb::remoteKey(QStringLiteral("9876000123")), 9876000123LL);
    EXPECT_EQ(tb::remoteKey(QStringLiteral("99999999999999999999")), std::nullopt);
}

} // namespace
