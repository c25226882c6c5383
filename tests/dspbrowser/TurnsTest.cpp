// Who takes a DSP next: the unit's own work or a command server's client, at injected times.
#include "dspbrowser/Turns.h"

#include <gtest/gtest.h>

#include <vector>

using dspbrowser::TurnShare;
using namespace std::chrono_literals;

namespace {

using Next = TurnShare::Next;

TurnShare::Clock::time_point at(std::chrono::milliseconds ms)
{
    return TurnShare::Clock::time_point(1h + ms);
}

}

TEST(TurnShare, OutsideCallersHoldTheDspOnlyWithinTheirShareWhileTheUnitWantsIt)
{
    // Alone, either kind goes at once; nobody waiting, nobody goes.
    TurnShare fresh;
    EXPECT_EQ(Next::Own, fresh.next(at(0ms), true, false));
    EXPECT_EQ(Next::Outside, fresh.next(at(0ms), false, true));
    EXPECT_EQ(Next::None, fresh.next(at(0ms), false, false));

    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> outsideTurns;  // ms
        int ownEnded;                                   // ms; -1: never
        int now;
        bool ownWaiting;
        Next next;
    };
    const Case cases[] = {
        {"both wait, share unspent: the client", {{0, 40}}, -1, 100, true, Next::Outside},
        {"both wait, share spent: the unit", {{0, 30}, {60, 80}}, -1, 100, true, Next::Own},
        {"a long turn spends it all", {{0, 1000}}, -1, 1000, true, Next::Own},
        {"its share comes back as it leaves the window", {{0, 1000}}, -1, 1151, true, Next::Outside},
        {"the unit between two requests still wants the DSP", {{0, 60}}, 98, 100, false, Next::None},
        {"the unit that went on to other work does not", {{0, 60}}, 90, 100, false, Next::Outside},
        {"spent long ago does not count", {{0, 60}}, 299, 300, true, Next::Outside},
    };
    for (const Case& c : cases) {
        TurnShare share;
        for (const auto& turn : c.outsideTurns)
            share.held(true, at(std::chrono::milliseconds(turn.first)), at(std::chrono::milliseconds(turn.second)));
        if (c.ownEnded >= 0)
            share.held(false, at(std::chrono::milliseconds(c.ownEnded - 1)), at(std::chrono::milliseconds(c.ownEnded)));
        const auto now = at(std::chrono::milliseconds(c.now));
        EXPECT_EQ(c.next, share.next(now, c.ownWaiting, true)) << c.what;
        if (c.next == Next::None) {
            EXPECT_GT(share.retryAt(now), now) << c.what;
        }
        // A unit's caller that waits alone always goes.
        EXPECT_EQ(Next::Own, share.next(now, true, false)) << c.what;
    }
}

TEST(TurnShare, AnUnansweredClientGivesWayOnceItsShareIsSpentAndTheUnitWaits)
{
    TurnShare share;
    share.held(true, at(0ms), at(30ms));
    // 30 ms spent before this turn, begun at 100 ms.
    EXPECT_FALSE(share.outsideGivesWay(at(110ms), at(100ms), true));
    EXPECT_TRUE(share.outsideGivesWay(at(120ms), at(100ms), true));
    EXPECT_FALSE(share.outsideGivesWay(at(5000ms), at(100ms), false));
    // A turn longer than the window gives way as soon as the unit waits.
    EXPECT_TRUE(share.outsideGivesWay(at(5000ms), at(100ms), true));
}

