#include "framework/core/PeriodicTrace.h"

#include <gtest/gtest.h>

#include <string>

using Vorn::PeriodicTrace;
using namespace std::chrono_literals;

namespace {

PeriodicTrace::Clock::time_point at(std::chrono::milliseconds ms)
{
    return PeriodicTrace::Clock::time_point(ms);
}

std::string traced(PeriodicTrace& trace, const std::string& kind, std::chrono::milliseconds ms)
{
    testing::internal::CaptureStdout();
    trace.trace(kind, kind + " line", at(ms));
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(PeriodicTrace, OneLineAPeriodPerKindWithTheCountHeldBack)
{
    PeriodicTrace trace(1000ms);
    EXPECT_EQ(traced(trace, "a", 0ms), "a line\n");
    EXPECT_EQ(traced(trace, "b", 10ms), "b line\n");
    EXPECT_EQ(traced(trace, "a", 500ms), "");
    EXPECT_EQ(traced(trace, "a", 999ms), "");
    EXPECT_EQ(traced(trace, "a", 1000ms), "a line (2 more since the last line)\n");
    EXPECT_EQ(traced(trace, "a", 2500ms), "a line\n");
    trace.forget();
    EXPECT_EQ(traced(trace, "a", 2600ms), "a line\n");
    // A line's own ends give way to the one line feed.
    testing::internal::CaptureStdout();
    trace.trace("ended", "Sending response\r\nUpgrade: websocket\r\n\r\n", at(2600ms));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sending response\r\nUpgrade: websocket\n");
}

// Past the bound of kinds, new kinds share one line a period; a kind with lines held back is
// never let go, so its count still comes with its next line.
TEST(PeriodicTrace, KindsPastTheBoundShareOneLineAndNoCountIsLost)
{
    PeriodicTrace trace(1000ms);
    testing::internal::CaptureStdout();
    for (std::size_t i = 0; i < PeriodicTrace::MAX_KINDS; ++i)
        trace.trace("kind" + std::to_string(i), "line", at(0ms));
    trace.trace("kind0", "line", at(1ms));
    testing::internal::GetCapturedStdout();

    std::string out;
    for (int i = 0; i < 1000; ++i)
        out += traced(trace, "new" + std::to_string(i), 100ms);
    EXPECT_EQ(out, "new0 line\n");
    EXPECT_EQ(traced(trace, "another", 1100ms), "another line (999 more of other kinds since the last line)\n");

    // A period on, the quiet kinds make room; kind0 keeps its held-back count.
    EXPECT_EQ(traced(trace, "fresh", 2200ms), "fresh line\n");
    EXPECT_EQ(traced(trace, "kind0", 2300ms), "kind0 line (1 more since the last line)\n");
}
