// The node addresses the manager takes: stored texts and the random odd address of a unit
// that has none.
#include "app/manager/VantleManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(NodeAddress, ARandomAddressIsOddAndNeverTheOneTheNetworkRefuses)
{
    struct Case {
        std::vector<int> draws;
        unsigned short address;
        std::size_t drawn;
    };
    const Case cases[] = {
        { { 0 }, 1, 1 },
        { { 0x1234 }, 0x1235, 1 },
        { { 0x10000 }, 1, 1 }, // kept to 16 bits
        { { 0xFFFC }, 0xFFFD, 1 }, // the highest the network takes
        { { 0xFFFE, 7 }, 7, 2 }, // 65535 is drawn again
        { { 0x1FFFF, 0x7FFFFFFF, 40 }, 41, 3 },
    };
    for (const Case& c : cases) {
        std::size_t drawn = 0;
        const unsigned short address = VantleManager::randomNodeAddress([&] { return c.draws.at(drawn++); });
        EXPECT_EQ(c.address, address) << c.draws.front();
        EXPECT_EQ(c.drawn, drawn) << c.draws.front();
        unsigned short parsed = 0;
        EXPECT_TRUE(VantleManager::parseNodeAddress(std::to_string(address), parsed));
    }
}

}
