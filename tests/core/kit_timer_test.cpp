#include "core/kit_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include "support/manual_timers.h"

namespace kasro {
namespace {

TEST(KitTimer, ManualClockFiresWhatFallsDueInOrder) {
    test::ManualTimers clock;
    KitTimer a, b, c;
    QStringList fired;
    QObject::connect(&a, &KitTimer::timeout, [&] { fired << QStringLiteral("a"); });
    QObject::connect(&b, &KitTimer::timeout, [&] {
        fired << QStringLiteral("b");
        c.start(10);  // counted from b's moment, not from the start of the advance
    });
    QObject::connect(&c, &KitTimer::timeout, [&] { fired << QStringLiteral("c"); });

    a.start(300);
    b.start(100);
    EXPECT_TRUE(a.isActive() && b.isActive());
    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    clock.advance(20);  // b at 100, then c at 110
    EXPECT_EQ(fired, (QStringList{"b", "c"}));
    EXPECT_FALSE(b.isActive());

    a.start(50);  // a restart replaces the earlier wait
    clock.advance(49);
    EXPECT_EQ(fired.size(), 2);
    clock.advance(1000);
    EXPECT_EQ(fired, (QStringList{"b", "c", "a"}));  // once only

    a.start(10);
    b.start(10);
    a.stop();
    clock.advance(10);
    EXPECT_EQ(fired.last(), "b");
    EXPECT_EQ(fired.size(), 4);

    {
        KitTimer gone;
        QObject::connect(&gone, &KitTimer::timeout, [&] { fired << QStringLiteral("gone"); });
        gone.start(5);
    }
    clock.advance(10);  // a destroyed timer is forgotten (c, started again by b, fires)
    EXPECT_EQ(fired.mid(4), QStringList{"c"});
}

TEST(KitTimer, ARepeatingTimerFiresEveryRoundUntilStopped) {
    test::ManualTimers clock;
    KitTimer poll;
    poll.setSingleShot(false);
    int rounds = 0;
    QObject::connect(&poll, &KitTimer::timeout, [&] {
        if (++rounds == 3) poll.start(50);  // a new period counts from this round
    });
    poll.start(100);
    clock.advance(250);
    EXPECT_EQ(rounds, 2);
    clock.advance(100);  // the third at 300, then 350
    EXPECT_EQ(rounds, 4);
    EXPECT_EQ(poll.interval(), 50);
    poll.stop();
    clock.advance(1000);
    EXPECT_EQ(rounds, 4);
    EXPECT_FALSE(poll.isActive());
}

TEST(KitTimer, OnQtsClockWithoutTheManualOne) {
    EXPECT_FALSE(KitTimer::manualClock());
    KitTimer timer;
    bool fired = false;
    QObject::connect(&timer, &KitTimer::timeout, [&] { fired = true; });
    timer.start(0);
    EXPECT_TRUE(timer.isActive());
    KitTimer::advance(1000);  // the manual clock moves nothing of Qt's
    EXPECT_FALSE(fired);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace kasro
