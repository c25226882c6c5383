// What a simulated device keeps of what it was sent: the newest items up to its bound, and
// nothing while recording is off.
#include "sim/Record.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Record, KeepsTheNewestUpToItsBoundAndNothingWhileOff)
{
    sim::Record<int, 3> record;
    for (int i = 1; i <= 5; ++i)
        record.add(i);
    EXPECT_EQ(record.items(), (std::vector<int> { 3, 4, 5 }));

    record.setOn(false);
    EXPECT_TRUE(record.items().empty()) << "turning it off lets go of what was kept";
    record.add(6);
    EXPECT_TRUE(record.items().empty());

    record.setOn(true);
    record.add(7);
    EXPECT_EQ(record.items(), (std::vector<int> { 7 }));
    record.clear();
    EXPECT_TRUE(record.items().empty());
    EXPECT_TRUE(record.on());
}

}
