/*
 * Tests for PinBox, wired to the real main window's PIN field, asterisk labels and reader label,
 * with a station folder and a test database behind it. The fixture's decision callback records
 * what the field held and can run one extra action while the decision is under way. Tests drive
 * the box with simulated keys, hand-offs from sources, direct decisions, release notes, the
 * clearing timer and card-as-keyboard lookups. Going by these tests, configure's arguments select
 * card-as-keyboard mode, automatic Enter and the clearing time in seconds.
 */
#include "handoff/PinBox.h"

#include "core/window/MainWindow.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

using handoff::PinBox;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// The real main window with its PIN box, and a decision that records what the box held.
class PinBoxTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so window, decided and duringDecision already exist
    // when pinBox is built from them.
    PinBoxTest()
        : pinBox({window.txtSenha(), window.picAsteriscos(), window.statusLabel(core::Screen::Label::Leitor)}, window,
                 [this] {
                     decided.append(window.txtSenha()->text());
                     // std::exchange empties duringDecision before calling it, so each action set
                     // by a test runs once. A decision nested inside that action then finds
                     // nothing left to run and cannot recurse.
                     if (duringDecision)
                         std::exchange(duringDecision, {})();
                 })
    {
        // The window is shown so that visibility checks report real state, and the field gets
        // focus so that key clicks land in it.
        window.show();
        window.txtSenha()->setFocus();
    }

    int visibleAsterisks() const
    {
        int count = 0;
        // Labels are counted by visibility relative to the window, so a hidden asterisk counts as
        // zero even while the window is shown.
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
    std::function<void()> duringDecision;
    // Declared last so that it is built after everything it captures and destroyed before it.
    PinBox pinBox;
};

// A release target that does nothing; the tests use only its address, to tell devices apart in
// release lists.
class SomeDevice : public handoff::ReleaseTarget
{
public:
    void release(const handoff::ReleaseRequest &) override {}
};

TEST_F(PinBoxTest, TypedDigitsShowAsterisksAndTheSixthStartsTheDecision)
{
    // Automatic Enter is on: three digits show three asterisks, and the sixth digit starts the
    // decision without an Enter.
    pinBox.configure(false, true, 0);
    type(QStringLiteral("123"));
    EXPECT_EQ(visibleAsterisks(), 3);
    EXPECT_TRUE(decided.isEmpty());
    type(QStringLiteral("456"));
    EXPECT_EQ(decided, QStringList{QStringLiteral("123456")});
}

// The digit that closed the member window is typed into the box as if typed there.
TEST_F(PinBoxTest, AKeyTypedElsewhereCountsAsTypedIntoTheBox)
{
    pinBox.configure(false, true, 0);
    window.MostraMensagem(QStringLiteral("ACESSO LIBERADO"));
    // The box is not focused here, yet the key still hides the message and shows one asterisk.
    pinBox.typeKey(Qt::Key_1, QStringLiteral("1"));
    EXPECT_FALSE(window.lblMensagem()->isVisible());
    EXPECT_EQ(visibleAsterisks(), 1);
    type(QStringLiteral("2345"));
    EXPECT_TRUE(decided.isEmpty());
    pinBox.typeKey(Qt::Key_6, QStringLiteral("6"));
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
    // In this mode an empty field still reaches the decision, which records an empty string.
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
    // A code longer than the field is decided whole, and the field's maximum length stays at
    // Capacity.
    EXPECT_EQ(window.txtSenha()->maxLength(), PinBox::Capacity);
}

// The release dispatch reports each release to the box; a hand-off learns from it whether
// the device it came from was let through (for the station's own readers: any release).
TEST_F(PinBoxTest, AHandOffAnswersWhetherItsSourceWasReleased)
{
    SomeDevice henry, tupa;
    const struct
    {
        const char *name;
        const handoff::ReleaseTarget *source;
        std::optional<QList<const handoff::ReleaseTarget *>> released; // none: the decision refused
        bool outcome;
    } cases[] = {
        {"a reader, refused", nullptr, std::nullopt, false},
        {"a reader, released without devices", nullptr, QList<const handoff::ReleaseTarget *>{}, true},
        {"a device, released", &henry, QList<const handoff::ReleaseTarget *>{&tupa, &henry}, true},
        {"a device, others released", &henry, QList<const handoff::ReleaseTarget *>{&tupa}, false},
        {"a device, refused", &henry, std::nullopt, false},
    };
    pinBox.configure(false, true, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each call consumes duringDecision, so the release note is set again before each of the
        // two calls. For example, with "a device, others released", henry is the source and only
        // tupa is noted, so both calls give false.
        if (c.released)
            duringDecision = [&] { pinBox.noteRelease(*c.released); };
        EXPECT_EQ(pinBox.handOver(QStringLiteral("A00123"), c.source).released, c.outcome);
        if (c.released)
            duringDecision = [&] { pinBox.noteRelease(*c.released); };
        EXPECT_EQ(pinBox.decideDirect(QStringLiteral("123456"), c.source).released, c.outcome);
    }
    // Noted with no hand-off in progress, so the next hand-off starts with no releases and reports
    // false.
    pinBox.noteRelease({}); // no hand-off under way: nobody to tell
    EXPECT_FALSE(pinBox.handOver(QStringLiteral("A00123")).released);
}

// A hand-off that arrives while another one's decision waits (the member window is modal)
// learns only of the releases that happen while it is under way.
TEST_F(PinBoxTest, AHandOffDuringAnotherLearnsOnlyOfItsOwnReleases)
{
    SomeDevice henry;
    pinBox.configure(false, true, 0);
    // Default-constructed here and filled in by the nested hand-off inside the outer decision.
    handoff::HandOffOutcome nested;
    duringDecision = [&] {
        pinBox.noteRelease({&henry});
        nested = pinBox.handOver(QStringLiteral("U00007"), &henry);
    };
    // The outer hand-off saw henry's release, which was noted before the nested hand-off began.
    // The nested hand-off saw no release after it started, so it reports false.
    EXPECT_TRUE(pinBox.handOver(QStringLiteral("A00123"), &henry).released);
    EXPECT_FALSE(nested.released);
    EXPECT_EQ(decided, (QStringList{QStringLiteral("A00123"), QStringLiteral("U00007")}));
}

TEST_F(PinBoxTest, AHandOffDuringADecisionIsRefusedAndLeavesTheBoxAlone)
{
    // A query that always answers true stands for a decision that is already running.
    pinBox.setDecidingQuery([] { return true; });
    window.setPin(QStringLiteral("12"));
    EXPECT_FALSE(pinBox.handOver(QStringLiteral("A00123")).released);
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_EQ(window.pin(), QStringLiteral("12"));
    // The refused hand-off writes exactly one error-log line containing this phrase.
    EXPECT_EQ(folder.errorLog().filter(QStringLiteral("outra decisão em andamento")).size(), 1);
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
    // Five seconds become a 5000 ms interval.
    EXPECT_EQ(pinBox.timerClear().interval(), 5000);
    type(QStringLiteral("12"));
    // The timer slot is called directly, so the test does not wait for the interval.
    pinBox.TimerClear_Timer();
    EXPECT_EQ(window.txtSenha()->text(), QString());
    EXPECT_EQ(visibleAsterisks(), 0);
}

// Digits typed during a decision begin the next PIN: the clearing waits until it has ended.
TEST_F(PinBoxTest, TheClearingTimerLeavesWhatIsTypedDuringADecision)
{
    pinBox.configure(false, false, 5);
    bool deciding = true;
    pinBox.setDecidingQuery([&] { return deciding; });
    type(QStringLiteral("12"));
    pinBox.TimerClear_Timer();
    EXPECT_EQ(window.txtSenha()->text(), QStringLiteral("12"));
    EXPECT_EQ(visibleAsterisks(), 2);

    deciding = false;
    pinBox.TimerClear_Timer();
    EXPECT_EQ(window.txtSenha()->text(), QString());
}

struct CardCase
{
    const char *typed;
    const char *expectedDecision; // "" = no decision
    const char *expectedMessage;
};

TEST_F(PinBoxTest, CardAsKeyboardLooksCardsUp)
{
    db.insert(QStringLiteral("alunos"),
              {{QStringLiteral("Codigo"), 123}, {QStringLiteral("controle"), QStringLiteral("12345")}});
    db.insert(QStringLiteral("Usuário"),
              {{QStringLiteral("código"), 7}, {QStringLiteral("controle"), QStringLiteral("3000000000")}});
    // Typed cards are looked up by number. "99990000012345" keeps its last ten digits, 0000012345,
    // which becomes 12345 and matches student 123, decided as "A00123". 3000000000 is above the
    // 32-bit limit and still matches user 7, decided as "U00007".
    const QList<CardCase> cases = {
        {"0000012345", "A00123", "CARTÃO {12345} ..."},
        {"99990000012345", "A00123", "CARTÃO {12345} ..."},  // only the last 10 digits count
        {"3000000000", "U00007", "CARTÃO {3000000000} ..."}, // above 2147483647
        {"555", "", "CARTÃO {555} NÃO ENCONTRADO."},
        {"A00123", "A00123", ""}, // not a number: decided as typed
    };
    for (const CardCase &c : cases) {
        // Each case reconfigures and clears the recorded decisions and the message, so every case
        // is checked on its own.
        pinBox.configure(true, true, 0);
        decided.clear();
        window.lblMensagem()->clear();
        type(QString::fromUtf8(c.typed));
        enter();
        const QString expected = QString::fromUtf8(c.expectedDecision);
        EXPECT_EQ(decided, expected.isEmpty() ? QStringList() : QStringList{expected}) << c.typed;
        EXPECT_EQ(window.lblMensagem()->text(), QString::fromUtf8(c.expectedMessage)) << c.typed;
        // The field is emptied after every Enter, whether or not the card was found.
        EXPECT_EQ(window.txtSenha()->text(), QString()) << c.typed;
    }
}

TEST_F(PinBoxTest, CardAsKeyboardEnterOnAnEmptyBoxDecidesNothing)
{
    pinBox.configure(true, true, 0);
    enter();
    // Unlike the usual mode, an empty Enter here reaches no decision.
    EXPECT_TRUE(decided.isEmpty());
}

TEST_F(PinBoxTest, CardAsKeyboardMirrorsTheBoxMaskedInTheReaderLabel)
{
    pinBox.configure(true, true, 0);
    type(QStringLiteral("123456"));
    EXPECT_TRUE(decided.isEmpty()); // no automatic Enter in this mode
    // All digits except the last two are masked: "123456" is mirrored as "****56".
    EXPECT_EQ(window.label(core::Screen::Label::Leitor), QStringLiteral("****56"));
}

TEST(CardNumber, TakesTheLastTenDigitsAsA64BitNumber)
{
    EXPECT_EQ(handoff::cardNumber(QStringLiteral("0000012345")), QStringLiteral("12345"));
    EXPECT_EQ(handoff::cardNumber(QStringLiteral("9999999999")), QStringLiteral("9999999999"));
    // Any non-digit among the ten makes the result an empty string.
    EXPECT_EQ(handoff::cardNumber(QStringLiteral("12A4567890")), QString());
}

} // namespace
