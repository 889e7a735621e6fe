#include "core/AccessTurn.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using core::AccessTurn;

namespace {

// Whoever waited for the turn runs from the event loop once the outermost hold has ended, in the
// order they asked; one that takes the turn keeps those behind it waiting until its own end.
TEST(AccessTurn, TheWaitingRunInTheirOrderOnceTheOutermostHoldEnds)
{
    AccessTurn turn;
    QStringList ran;
    std::optional<AccessTurn::Hold> outer(turn.hold());
    {
        const AccessTurn::Hold inner = turn.hold(); // a decision's release, inside the decision
        turn.whenFree([&] { ran << QStringLiteral("first"); });
    }
    EXPECT_TRUE(turn.taken());
    std::optional<AccessTurn::Hold> taken;
    turn.whenFree([&] {
        ran << QStringLiteral("second, takes the turn");
        taken.emplace(turn.hold());
    });
    turn.whenFree([&] { ran << QStringLiteral("third"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty());

    outer.reset();
    EXPECT_FALSE(turn.taken());
    EXPECT_TRUE(ran.isEmpty()) << "run from the event loop, not inside the hold's end";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second, takes the turn")}));

    taken.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 3);
    EXPECT_EQ(ran.last(), QStringLiteral("third"));
}

// An access that comes while others wait queues behind them even when the turn has just been let
// go; the one whose turn has come finds the turn free, those behind it still waiting.
TEST(AccessTurn, ANewcomerWaitsBehindThoseAlreadyWaiting)
{
    AccessTurn turn;
    QStringList ran;
    std::optional<AccessTurn::Hold> held(turn.hold());
    turn.enter([&] { ran << QStringLiteral("first"); });
    EXPECT_FALSE(turn.free());
    held.reset();
    EXPECT_FALSE(turn.free()) << "let go, with one waiting";
    turn.enter([&] {
        ran << QStringLiteral("second");
        EXPECT_TRUE(turn.free());
    });
    EXPECT_TRUE(ran.isEmpty());

    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(turn.free());
    turn.enter([&] { ran << QStringLiteral("now"); });
    EXPECT_EQ(ran.last(), QStringLiteral("now")) << "a free turn runs it at once";
}

TEST(AccessTurn, AFreeTurnRunsTheWaitingFromTheEventLoop)
{
    AccessTurn turn;
    int ran = 0;
    turn.whenFree([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

} // namespace
