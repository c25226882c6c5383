// A running `model` beside floods of newcomers, senders whose every identity costs them
// nothing: datagram pairs (a configuration set, then a get) each from a new source address,
// and new peers that each open a session and send one big request. A standing session's get,
// a console greeting and a UDP console login keep coming promptly during the flood and right
// after it, and the switches the pairs make write little to the unit's flash. Seconds of
// flood here; the soak (tests/soak) runs them for half a minute and a minute.
#include "tests/programs/model/NewcomerFloods.h"

using namespace newcomerfloods;

struct ModelNewcomerFloodsTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(rig.start()); }
    void TearDown() override { rig.stop(); }
    Rig rig;
};

// Ten pairs a second for 12 s. The switches the sets make write only what changed: over the
// flood and the backlog it leaves, the unit writes under 1 MB to its flash (it wrote about
// 1 MB a switch). The backlog takes the debug build on two busy processors up to 5 minutes.
TEST_F(ModelNewcomerFloodsTest, PairsFromNewAddressesLeaveStandingSendersTheirTurns)
{
    pairFlood(rig, 12.0, 10);
}

// New peers, sixty a second for 12 s, each opening a session and sending one big request.
TEST_F(ModelNewcomerFloodsTest, NewSessionsWithBigRequestsLeaveStandingSendersTheirTurns)
{
    sessionFlood(rig, 12.0, 60);
}
