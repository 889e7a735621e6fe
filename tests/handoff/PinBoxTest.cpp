#include "handoff/PinBox.h"

#include "core/MainWindow.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using handoff::PinBox;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// The real main window with its PIN box, and a decision that records what the box held.
class PinBoxTest : public ::testing::Test
{
protected:
    PinBoxTest()
        : pinBox({window.txtSenha(), window.picAsteriscos(), window.statusLabel(core::Screen::Label::Leitor)}, window,
                 [this] { decided.append(window.txtSenha()->text()); })
    {
        window.show();
        window.txtSenha()->setFocus();
    }

    int visibleAsterisks() const
    {
        int count = 0;
        for (QLabel *label : window.picAsteriscos())
            count += label->isVisibleTo(&window) ? 1 : 0;
        return count;
    }

    void type(const QString &keys) { QTest::keyClicks(window.txtSenha(), keys); }
    void enter() { QTest::keyClick(window.txtSenha(), Qt::Key_Return); }

    StationFolder folder;
    TestDatabase db;
    core::MainWindow window;
    QStringList decided;
    PinBox pinBox;
};

TEST_F(PinBoxTest, TypedDigitsShowAsterisksAndTheSixthStartsTheDecision)
{
    pinBox.configure(false, true, 0);
    type(QStringLiteral("123"));
    EXPECT_EQ(visibleAsterisks(), 3);
    EXPECT_TRUE(decided.isEmpty());
    type(QStringLiteral("456"));
    EXPECT_EQ(decided, QStringList{QStringLiteral("123456")});
}

TEST_F(PinBoxTest, WithoutAutomaticEnterSixDigitsWaitForEnter)
{
    pinBox.configure(false, false, 0);
    type(QStringLiteral("123456"));
    EXPECT_TRUE(decided.isEmpty());
    enter();
    EXPECT_EQ(decided, QStringList{QStringLiteral("123456")});
}

TEST_F(PinBoxTest, EnterOnAnEmptyBoxStillRunsTheDecisionInTheUsualMode)
{
    pinBox.configure(false, true, 0);
    enter();
    EXPECT_EQ(decided, QStringList{QString()});
}

TEST_F(PinBoxTest, ASourceWritingTheBoxRaisesNoAsterisksAndHandsOver)
{
    pinBox.configure(false, true, 0);
    pinBox.handOver(QStringLiteral("A00123"));
    EXPECT_EQ(visibleAsterisks(), 0);
    EXPECT_EQ(decided, QStringList{QStringLiteral("A00123")});
}

TEST_F(PinBoxTest, ASourcesCodeLongerThanTheBoxIsDecidedWhole)
{
    pinBox.configure(false, true, 0);
    pinBox.handOver(QStringLiteral("A100000"));
    pinBox.decideDirect(QStringLiteral("U1234567"));
    EXPECT_EQ(decided, (QStringList{QStringLiteral("A100000"), QStringLiteral("U1234567")}));
    EXPECT_EQ(window.txtSenha()->maxLength(), PinBox::Capacity);
}

TEST_F(PinBoxTest, AKeyHidesTheScreenMessage)
{
    pinBox.configure(false, false, 0);
    window.MostraMensagem(QStringLiteral("ACESSO LIBERADO"));
    ASSERT_TRUE(window.lblMensagem()->isVisible());
    type(QStringLiteral("1"));
    EXPECT_FALSE(window.lblMensagem()->isVisible());
}

TEST_F(PinBoxTest, TheClearingTimerEmptiesTheBoxAndItsAsterisks)
{
    pinBox.configure(false, false, 5);
    EXPECT_EQ(pinBox.timerClear().interval(), 5000);
    type(QStringLiteral("12"));
    pinBox.TimerClear_Timer();
    EXPECT_EQ(window.txtSenha()->text(), QString());
    EXPECT_EQ(visibleAsterisks(), 0);
}

struct CardCase
{
    const char *typed;
    const char *expectedDecision;  // "" = no decision
    const char *expectedMessage;
};

TEST_F(PinBoxTest, CardAsKeyboardLooksCardsUp)
{
    db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 123}, {QStringLiteral("controle"), QStringLiteral("12345")}});
    db.insert(QStringLiteral("Usuário"), {{QStringLiteral("código"), 7}, {QStringLiteral("controle"), QStringLiteral("3000000000")}});
    const QList<CardCase> cases = {
        {"0000012345", "A00123", "CARTÃO {12345} ..."},
        {"99990000012345", "A00123", "CARTÃO {12345} ..."},  // only the last 10 digits count
        {"3000000000", "U00007", "CARTÃO {3000000000} ..."},  // above 2147483647
        {"555", "", "CARTÃO {555} NÃO ENCONTRADO."},
        {"A00123", "A00123", ""},  // not a number: decided as typed
    };
    for (const CardCase &c : cases) {
        pinBox.configure(true, true, 0);
        decided.clear();
        window.lblMensagem()->clear();
        type(QString::fromUtf8(c.typed));
        enter();
        const QString expected = QString::fromUtf8(c.expectedDecision);
        EXPECT_EQ(decided, expected.isEmpty() ? QStringList() : QStringList{expected}) << c.typed;
        EXPECT_EQ(window.lblMensagem()->text(), QString::fromUtf8(c.expectedMessage)) << c.typed;
        EXPECT_EQ(window.txtSenha()->text(), QString()) << c.typed;
    }
}

TEST_F(PinBoxTest, CardAsKeyboardEnterOnAnEmptyBoxDecidesNothing)
{
    pinBox.configure(true, true, 0);
    enter();
    EXPECT_TRUE(decided.isEmpty());
}

TEST_F(PinBoxTest, CardAsKeyboardMirrorsTheBoxMaskedInTheReaderLabel)
{
    pinBox.configure(true, true, 0);
    type(QStringLiteral("123456"));
    EXPECT_TRUE(decided.isEmpty());  // no automatic Enter in this mode
    EXPECT_EQ(window.label(core::Screen::Label::Leitor), QStringLiteral("****56"));
}

TEST(CardNumber, TakesTheLastTenDigitsAsA64BitNumber)
{
    EXPECT_EQ(handoff::cardNumber(QStringLiteral("0000012345")), QStringLiteral("12345"));
    EXPECT_EQ(handoff::cardNumber(QStringLiteral("9999999999")), QStringLiteral("9999999999"));
    EXPECT_EQ(handoff::cardNumber(QStringLiteral("12A4567890")), QString());
}

} // namespace
