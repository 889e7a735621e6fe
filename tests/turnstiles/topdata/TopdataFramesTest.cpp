/*
 * Checks the Topdata frame helpers as plain functions. It covers the elapsed-time test used for
 * waits and the entry-mode value built from a RegistroInner's flags. It also covers the
 * 32-character display texts, the card-field reader with its key and pin, the masked sensor label
 * and the ticket line.
 */
#include "turnstiles/topdata/TopdataFrames.h"

#include <gtest/gtest.h>

namespace {

// The ping waits 3 seconds, the reconnect 10, the message hold 2, on the whole time elapsed.
TEST(TopdataFrames, TimeTestsCountTheWholeTimeElapsed)
{
    const QDateTime since(QDate(2026, 3, 10), QTime(10, 0, 0));
    const struct
    {
        qint64 elapsedMs;
        int waitSeconds;
        bool passed;
    } cases[] = {
        {2000, 3, false},  {2999, 3, false},  {3000, 3, true},      {61000, 3, true}, // 61 s is not 1 s
        {61000, 10, true}, {9999, 10, false}, {10000, 10, true},    {1999, 2, false},
        {2000, 2, true},   {-1000, 3, true},  {-3600000, 10, true}, // the clock set back
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.elapsedMs) + " ms, " + std::to_string(c.waitSeconds) + " s");
        // hasPassed takes the wait in milliseconds. A negative elapsed time, as from a clock set
        // back, counts as passed, and so does a null start.
        EXPECT_EQ(turnstiles::hasPassed(since, since.addMSecs(c.elapsedMs), c.waitSeconds * 1000LL), c.passed);
    }
    EXPECT_TRUE(turnstiles::hasPassed({}, since, 3000)); // never set
}

} // namespace

namespace {

using turnstiles::CardRead;

TEST(TopdataFrames, EntryModesFollowTheKeyboardReadersAndBiometricOptions)
{
    const struct
    {
        bool biometrico;
        bool doisLeitores;
        bool teclado;
        int formas;
    } cases[] = {
        {true, false, true, 101},  // 0110 0101, the set-up's values
        {false, false, true, 135}, // 1000 0111
        {true, true, true, 103},   // 0110 0111
        {false, true, true, 163},  // 1010 0011
        {true, false, false, 100}, // 0110 0100
    };
    for (const auto &c : cases) {
        turnstiles::RegistroInner inner;
        inner.Biometrico = c.biometrico;
        inner.DoisLeitores = c.doisLeitores;
        inner.Teclado = c.teclado;
        // Each row's comment gives the expected value in binary, and BinarioParaDecimal below
        // turns such a string into the same decimal text; an empty string gives "0".
        EXPECT_EQ(turnstiles::MontaFormasEntrada(inner), c.formas) << c.formas;
    }
    EXPECT_EQ(turnstiles::BinarioParaDecimal(QStringLiteral("01100101")), QStringLiteral("101"));
    EXPECT_EQ(turnstiles::BinarioParaDecimal({}), QStringLiteral("0"));
}

TEST(TopdataFrames, TheDisplayTakesThirtyTwoCharacters)
{
    // releaseDisplay pads with blanks or cuts to 32 characters. An empty text becomes ACESSO and
    // LIBERADO, each padded to 16.
    EXPECT_EQ(turnstiles::releaseDisplay({}), QStringLiteral("ACESSO          LIBERADO        "));
    EXPECT_EQ(turnstiles::releaseDisplay(QStringLiteral("Joção Ávila     Aluno")),
              QStringLiteral("Joção Ávila     Aluno           "));
    EXPECT_EQ(turnstiles::releaseDisplay(QStringLiteral("1234567890123456789012345678901234567890")),
              QStringLiteral("12345678901234567890123456789012"));
    // displayLines puts each line in 16 characters, in upper case with accents dropped, so "plano
    // vencido há 40 dias" is cut to "PLANO VENCIDO HA".
    EXPECT_EQ(turnstiles::displayLines({QStringLiteral("João"), QStringLiteral("plano vencido há 40 dias")}),
              QStringLiteral("JOAO            PLANO VENCIDO HA"));
}

// The number sits in the first QtdDigitosCartao characters and ends at a blank; an empty or
// blank field reads as 0; anything but digits and blanks there makes the field unreadable.
TEST(TopdataFrames, ACardFieldIsReadAsANumberOrRefused)
{
    const struct
    {
        QByteArray field;
        CardRead::Kind kind;
        const char *number;
        const char *key;
        const char *pin;
    } cases[] = {
        {"00000000345678", CardRead::Kind::Card, "345678", "345678", "345678"},
        {"0000001234567890", CardRead::Kind::Card, "12345678", "345678", "345678"}, // 14 of 16 read
        {"  000000000042", CardRead::Kind::Card, "42", "42", "000042"},
        {"00000000000042  ", CardRead::Kind::Card, "42", "42", "000042"},
        {"99999999999999", CardRead::Kind::Card, "99999999999999", "999999", "999999"},
        {"  0000012 3456", CardRead::Kind::Card, "12", "12", "000012"},
        {"00000000000000", CardRead::Kind::Zero, "", "", "000000"},
        {"              ", CardRead::Kind::Zero, "", "", "000000"},
        {"", CardRead::Kind::Zero, "", "", "000000"},
        {"00000000000000ABCD", CardRead::Kind::Zero, "", "", "000000"}, // past the 14 read
        {"0000000034AB78", CardRead::Kind::Unreadable, "", "", "000000"},
        {"ABCDEFGHIJKLMN", CardRead::Kind::Unreadable, "", "", "000000"},
        {"0000\xE9\xE8"
         "00345678",
         CardRead::Kind::Unreadable, "", "", "000000"},
        {"-0000000000042", CardRead::Kind::Unreadable, "", "", "000000"},
        {"  12\t\x01", CardRead::Kind::Unreadable, "", "", "000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        // Only the first 14 characters are read, so "0000001234567890" reads as 00000012345678 and
        // gives number 12345678. The key is the last six digits, 345678, and the pin is that key
        // padded to six with zeros, so 42 gives pin 000042. A zero or unreadable field leaves
        // number and key empty, with pin 000000.
        const CardRead card = turnstiles::readCard(c.field, 14);
        EXPECT_EQ(card.kind, c.kind);
        EXPECT_EQ(card.number, QString::fromLatin1(c.number));
        EXPECT_EQ(card.key(), QString::fromLatin1(c.key));
        EXPECT_EQ(card.pin(), QString::fromLatin1(c.pin));
    }
}

TEST(TopdataFrames, TheSensorLabelMasksAPin)
{
    const CardRead card = turnstiles::readCard("00001234345678", 14);
    // The label shows the number, then the key in braces. When masked, every digit but the last
    // two of each becomes an asterisk.
    EXPECT_EQ(turnstiles::sensorLabel(card, false), QStringLiteral("Info = 1234345678 {345678}"));
    EXPECT_EQ(turnstiles::sensorLabel(card, true), QStringLiteral("Info = ********78 {****78}"));
}

TEST(TopdataFrames, ATicketBecomesOneLine)
{
    turnstiles::EasyInner::Bilhete bilhete;
    bilhete.tipo = 1;
    bilhete.dia = 9;
    bilhete.mes = 3;
    bilhete.ano = 26;
    bilhete.hora = 7;
    bilhete.minuto = 5;
    bilhete.cartao = "0000000000804719";
    // Day, month, year, hour and minute are written with two digits each, so 9 becomes 09 and 5
    // becomes 05, and the card keeps its leading zeros.
    EXPECT_EQ(turnstiles::ticketLine(bilhete),
              QStringLiteral("Tipo: 1 Cartão: 0000000000804719 Data: 09/03/26 Hora: 07:05"));
}

} // namespace
