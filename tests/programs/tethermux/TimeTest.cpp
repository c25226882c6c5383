#include "programs/tethermux/Time.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using tethermux::Time;

class TimeInUtc : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(TimeInUtc, Fields)
{
    struct Case {
        int64_t ms;
        int year, month, day, hours, minutes, seconds, millis;
    };
    const int64_t dayHourMinuteSecondMs = 86400000 + 3600000 + 60000 + 1000 + 1;
    const Case cases[] = {
        { 0, 1970, 0, 1, 0, 0, 0, 0 },
        { dayHourMinuteSecondMs, 1970, 0, 2, 1, 1, 1, 1 },
        { 1328011200500, 2012, 0, 31, 12, 0, 0, 500 },
        { int64_t(4102444800) * 1000, 2100, 0, 1, 0, 0, 0, 0 }, // past 32-bit seconds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        Time t(c.ms);
        EXPECT_EQ(c.year, t.getYear());
        EXPECT_EQ(c.month, t.getMonth());
        EXPECT_EQ(c.day, t.getDayOfMonth());
        EXPECT_EQ(c.hours, t.getHours());
        EXPECT_EQ(c.minutes, t.getMinutes());
        EXPECT_EQ(c.seconds, t.getSeconds());
        EXPECT_EQ(c.millis, t.getMilliseconds());
    }
    EXPECT_EQ(0, Time().toMilliseconds());
    EXPECT_EQ(-1, Time(-1).getMilliseconds());
    EXPECT_EQ(0, Time(-1).getSeconds());
}

TEST_F(TimeInUtc, CalendarConstructor)
{
    EXPECT_EQ(1328011200500, Time(2012, 0, 31, 12, 0, 0, 500).toMilliseconds());
    // Out-of-range fields are normalised: 32 January is 1 February.
    Time t(2012, 0, 32, 0, 0, 0, 0);
    EXPECT_EQ(1, t.getMonth());
    EXPECT_EQ(1, t.getDayOfMonth());
}

}
