// Subscription load on a running `model`: 64 peers with 16 value subscriptions each hear
// every value another peer writes, round after round. A short run; the bench
// network_agent_bench runs the same load for a minute.
#include "tests/programs/model/AgentLoad.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace agentpeer;

TEST(ModelAgentLoadTest, SixtyFourPeersWithSixteenSubscriptionsEachHearEveryUpdate)
{
    testsupport::ModelProcess unit;
    ASSERT_TRUE(startWithAgent(unit)) << unit.output();
    Peer setter;
    ASSERT_TRUE(setter.ok);
    const LoadTarget target = prepareLoad(setter, unit);
    ASSERT_GE(target.svs.size(), 16u) << unit.output();

    const LoadResult result = runSubscriptionLoad(setter, target, 64, 16, [](long rounds) { return rounds < 5; });
    EXPECT_EQ("", result.failure) << unit.output();
    EXPECT_EQ(5, result.rounds);
    EXPECT_EQ(5 * 64 * 16, result.updates);
    // Peers that went without a Goodbye come back at once with the same node numbers.
    const LoadResult again = runSubscriptionLoad(setter, target, 2, 16, [](long rounds) { return rounds < 1; });
    EXPECT_EQ("", again.failure) << unit.output();
    unit.signal(SIGTERM);
    unit.waitForExit();
}
