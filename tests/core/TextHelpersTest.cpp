/*
 * Checks the core text helpers with tables and single cases: padding and cutting to a width, the
 * first word, character filters, digit runs, masking, port settings, clock times in seconds, bytes
 * as hex and accent removal. Each expectation pins a boundary, such as empty or null input, a zero
 * or negative width, an unknown alignment code, full-width digits or accented letters.
 */
#include "core/TextHelpers.h"

#include <QList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace core;

namespace {

// One alignment row. An empty expected string is what the helper returns for width 0 or for an
// unknown code.
struct AlignCase
{
    QString text;
    int width;
    int code;
    QString expected;
};

TEST(TextHelpers, AlinhaTexto)
{
    // At width 16, "1234567" leaves 9 cells to fill: 4 go on the left and 5 on the right. A
    // 20-character text under AlignLeft keeps only its first 16.
    const QList<AlignCase> cases = {
        {QStringLiteral("JOSE"), 16, AlignLeft, QStringLiteral("JOSE            ")},
        {QStringLiteral("JOSE"), 16, AlignRight, QStringLiteral("            JOSE")},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRST"), 16, AlignLeft, QStringLiteral("ABCDEFGHIJKLMNOP")},
        {QStringLiteral("1234567"), 16, AlignCentre, QStringLiteral("....1234567.....")},
        {QStringLiteral("1234567890"), 16, AlignCentre, QStringLiteral("...1234567890...")},
        // Halves round to even: 9 characters get 4 on each side, cut to the width on the right.
        {QStringLiteral("123456789"), 16, AlignCentre, QStringLiteral("....123456789...")},
        {QStringLiteral("JOSE"), 16, 41, QString()},
        {QStringLiteral("JOSE"), 0, AlignLeft, QString()},
        {QStringLiteral("ÇÃO"), 5, AlignLeft, QStringLiteral("ÇÃO..")}, // characters, not bytes
    };
    for (const AlignCase &c : cases) {
        // Rows whose expected text shows '.' run with the two-character fill ".x". Their padding
        // holds only '.', so only the fill's first character is used.
        const QString fill = c.expected.contains(QLatin1Char('.')) ? QStringLiteral(".x") : QStringLiteral(" ");
        EXPECT_EQ(AlinhaTexto(c.text, c.width, c.code, fill), c.expected) << c.text.toStdString() << " " << c.code;
    }
    // A negative width throws, while width 0 returns an empty string.
    EXPECT_THROW(AlinhaTexto(QStringLiteral("A"), -1, AlignLeft), std::invalid_argument);
}

TEST(TextHelpers, PrimeiroNome)
{
    EXPECT_EQ(PrimeiroNome(QStringLiteral("MARIA DA SILVA")), QStringLiteral("MARIA"));
    EXPECT_EQ(PrimeiroNome(QStringLiteral("MARIA")), QStringLiteral("MARIA"));
    EXPECT_EQ(PrimeiroNome(QStringLiteral(" MARIA")), QString());
}

TEST(TextHelpers, Filters)
{
    EXPECT_EQ(SomenteNumeros(QStringLiteral("  12-34,5x ")), QStringLiteral("1234,5"));
    // Letters come back upper-case. ';' is kept, while '-', the spaces and 'ç' are dropped.
    EXPECT_EQ(SomenteAlfanumericos(QStringLiteral(" ab;1-ç ")), QStringLiteral("AB;1"));
    EXPECT_TRUE(isDigitsOnly(QStringLiteral("000123")));
    EXPECT_FALSE(isDigitsOnly(QStringLiteral("12 3")));
    EXPECT_FALSE(isDigitsOnly(QStringLiteral("１２"))); // full-width digits are not a PIN
    EXPECT_FALSE(isDigitsOnly(QString()));
    // digitsAt reads count ASCII digits starting at the index. Here "03" at index 5 gives 3, and
    // -1 marks a non-digit or too few characters.
    EXPECT_EQ(digitsAt(u"2026-03-10", 5, 2), 3);
    EXPECT_EQ(digitsAt(u"2026-03-10", 3, 2), -1); // "6-"
    EXPECT_EQ(digitsAt(u"2026-03-1", 8, 2), -1);  // ends before
    EXPECT_EQ(digitsAt(u"２０２６", 0, 4), -1);
}

TEST(TextHelpers, MaskAllButLast)
{
    EXPECT_EQ(maskAllButLast(QStringLiteral("123456"), 2), QStringLiteral("****56"));
    EXPECT_EQ(maskAllButLast(QStringLiteral("12"), 2), QStringLiteral("12"));
    EXPECT_EQ(maskAllButLast(QString(), 4), QString());
}

TEST(TextHelpers, PortNumber)
{
    const struct
    {
        const char *setting;
        std::optional<quint16> port;
    } cases[] = {{"3000", 3000},          {" 1 ", 1},           {"65535", 65535},   {"0", std::nullopt},
                 {"65536", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {"30 00", std::nullopt},
                 {"porta", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(core::portNumber(QString::fromLatin1(c.setting)), c.port) << c.setting;
}

TEST(TextHelpers, HoraEmSegundos)
{
    // 1 h 2 min 3 s gives 3600 + 120 + 3 = 3723.
    EXPECT_EQ(HoraEmSegundos(QStringLiteral("01:02:03")), 3723);
    EXPECT_EQ(HoraEmSegundos(QStringLiteral("23:59:59")), 24 * 3600 - 1);
    EXPECT_THROW(HoraEmSegundos(QStringLiteral("ab:cd:ef")), std::invalid_argument);
}

TEST(TextHelpers, BytesParaHex)
{
    // Bytes print in upper-case hex without leading zeros, separated by spaces, so 0x00 becomes
    // "0".
    EXPECT_EQ(BytesParaHex(QByteArray("\x00\x0A\xFF", 3)), QStringLiteral("0 A FF"));
    EXPECT_EQ(BytesParaHex(QByteArray("\x0F\x10", 2)), QStringLiteral("F 10"));
    EXPECT_EQ(BytesParaHex({}), QString());
}

TEST(TextHelpers, RemoverAcentos)
{
    EXPECT_EQ(RemoverAcentos(QStringLiteral("Ação"), true), QStringLiteral("Acao"));
    EXPECT_EQ(RemoverAcentos(QStringLiteral("Ação")), QStringLiteral("ACAO"));
    // 'ó' loses its accent but 'ñ' only changes case, becoming 'Ñ'.
    EXPECT_EQ(RemoverAcentos(QStringLiteral("Piñón")), QStringLiteral("PIÑON"));
}

} // namespace
