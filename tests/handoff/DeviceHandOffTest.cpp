#include "handoff/DeviceHandOff.h"

#include "core/Clock.h"
#include "handoff/PinBox.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <stdexcept>

using handoff::DeviceHandOff;

namespace {

// A device's hand-off over a PIN box whose decision under way the test sets; what the device
// decided and refused is written down in order.
class DeviceHandOffTest : public ::testing::Test
{
protected:
    DeviceHandOffTest()
    {
        pinBox.setDecidingQuery([this] { return deciding; });
    }

    void take(const QString &identification) { take(handOff, identification); }
    void take(DeviceHandOff &device, const QString &identification)
    {
        device.take([this, identification] { journal << QStringLiteral("decided ") + identification; },
                    [this, identification] { journal << QStringLiteral("refused ") + identification; });
    }

    testing_support::StationFolder folder;
    testing_support::RecordingScreen screen;
    QLineEdit box;
    handoff::PinBox pinBox{{&box, {}, nullptr}, screen, [] {}};
    bool deciding = false;
    DeviceHandOff handOff{pinBox, QStringLiteral("Leitura")};
    DeviceHandOff inOrder{pinBox, QStringLiteral("Leitura"), DeviceHandOff::Answers::InOrder};
    QStringList journal;
};

TEST_F(DeviceHandOffTest, AnIdentificationIsDecidedAfterItsHandlerAndOneMeanwhileRefusedAtOnce)
{
    take(QStringLiteral("A"));
    EXPECT_TRUE(journal.isEmpty()); // not inside the handler that read it
    take(QStringLiteral("B"));      // A waits for its turn
    EXPECT_EQ(journal, QStringList{QStringLiteral("refused B")});

    QCoreApplication::processEvents();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("refused B"), QStringLiteral("decided A")}));

    // Once A's turn is over, the next is decided.
    take(QStringLiteral("C"));
    QCoreApplication::processEvents();
    EXPECT_EQ(journal.last(), QStringLiteral("decided C"));
    ASSERT_EQ(folder.errorLog().size(), 1);
    EXPECT_TRUE(folder.errorLog()[0].contains(QStringLiteral("outra decisão em andamento :: Leitura")));
}

TEST_F(DeviceHandOffTest, ADecisionUnderWayRefusesAtOnceOrWhenTheTurnComes)
{
    deciding = true;
    take(QStringLiteral("A"));
    EXPECT_EQ(journal, QStringList{QStringLiteral("refused A")});

    deciding = false;
    take(QStringLiteral("B"));
    deciding = true; // another source's decision started before B's turn
    QCoreApplication::processEvents();
    EXPECT_EQ(journal.last(), QStringLiteral("refused B"));
}

// The turn lasts as long as the decision: what the device reads while it runs is refused.
TEST_F(DeviceHandOffTest, TheTurnEndsWithItsDecisionEvenWhenItFails)
{
    handOff.take(
        [this] {
            take(QStringLiteral("during"));
            core::Clock::advance(1); // a line a second reaches the error log
            throw std::runtime_error("falhou");
        },
        [] {});
    QCoreApplication::processEvents();
    EXPECT_EQ(journal, QStringList{QStringLiteral("refused during")});
    EXPECT_TRUE(folder.errorLog().join(QLatin1Char('|')).contains(QStringLiteral("falhou")));

    take(QStringLiteral("after"));
    QCoreApplication::processEvents();
    EXPECT_EQ(journal.last(), QStringLiteral("decided after"));
}

// A device matching answers by their order: a refusal of what it read behind an identification
// still owed its answer goes right after that answer (its release), or at the end of its turn.
TEST_F(DeviceHandOffTest, AnswersByOrderFollowTheAnswerStillOwed)
{
    inOrder.take(
        [this] {
            journal << QStringLiteral("deciding A");
            take(inOrder, QStringLiteral("C"));
            journal << QStringLiteral("released A");
            inOrder.answered();
            take(inOrder, QStringLiteral("D")); // A has its answer: refused at once
            journal << QStringLiteral("member window of A closed");
        },
        [] {});
    take(inOrder, QStringLiteral("B"));
    inOrder.answerInOrder([this] { journal << QStringLiteral("tag refused"); });
    inOrder.answered(); // no decision yet: nothing is answered
    EXPECT_TRUE(journal.isEmpty());

    QCoreApplication::processEvents();
    EXPECT_EQ(journal, (QStringList{"deciding A", "released A", "refused B", "tag refused", "refused C", "refused D",
                                    "member window of A closed"}));

    // Refused by the decision: what waited goes at the end of the turn.
    journal.clear();
    take(inOrder, QStringLiteral("E"));
    take(inOrder, QStringLiteral("F"));
    QCoreApplication::processEvents();
    EXPECT_EQ(journal, (QStringList{"decided E", "refused F"}));

    // Nothing owed: at once, during another source's decision too.
    journal.clear();
    inOrder.answerInOrder([this] { journal << QStringLiteral("tag refused"); });
    deciding = true;
    take(inOrder, QStringLiteral("G"));
    EXPECT_EQ(journal, (QStringList{"tag refused", "refused G"}));
}

} // namespace
