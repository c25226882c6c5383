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

// Past the bound of kinds, new kinds share one line a period; kinds quiet for a period go,
// those that held lines back printing their last one with the count, so no count is lost.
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
    EXPECT_EQ(traced(trace, "another", 1100ms),
              "line (1 more since the last line)\n"
              "another line (999 more of other kinds since the last line)\n");
    EXPECT_EQ(traced(trace, "kind0", 1200ms), "kind0 line\n");
}

// Kinds that held lines back and went quiet make room for new kinds, printing their counts:
// a table filled with kinds said twice does not put every later kind on the overflow's line.
TEST(PeriodicTrace, QuietKindsGoWithTheirCountsAndMakeRoom)
{
    PeriodicTrace trace(1000ms);
    testing::internal::CaptureStdout();
    for (std::size_t i = 0; i < PeriodicTrace::MAX_KINDS; ++i) {
        trace.trace("kind" + std::to_string(i), "first " + std::to_string(i), at(0ms));
        trace.trace("kind" + std::to_string(i), "second " + std::to_string(i), at(0ms));
    }
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i)
        trace.trace("later" + std::to_string(i), "later " + std::to_string(i), at(1500ms));
    const std::string out = testing::internal::GetCapturedStdout();
    for (std::size_t i = 0; i < PeriodicTrace::MAX_KINDS; ++i)
        EXPECT_NE(out.find("second " + std::to_string(i) + " (1 more since the last line)\n"), std::string::npos) << i;
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(out.find("later " + std::to_string(i) + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("other kinds"), std::string::npos);
}

// A line is cut at the bound, whole characters kept, with its length.
TEST(PeriodicTrace, LongLinesAreCut)
{
    PeriodicTrace trace(1000ms);
    testing::internal::CaptureStdout();
    trace.trace("long", std::string(5000, 'x') + "\n", at(0ms));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(PeriodicTrace::MAX_LINE_BYTES, 'x') + "... (5000 bytes)\n");
    // Three bytes a character: never cut inside one.
    std::string threes;
    for (int i = 0; i < 400; ++i)
        threes += "\xE2\x82\xAC";
    const std::string euro = PeriodicTrace::cut(threes);
    EXPECT_EQ(euro.substr(0, euro.find("...")).size() % 3, 0u);
    EXPECT_LE(euro.size(), PeriodicTrace::MAX_LINE_BYTES + 20);
}

// A line's kind leaves its values out.
TEST(PeriodicTrace, AKindLeavesTheValuesOut)
{
    EXPECT_EQ(PeriodicTrace::kindOf("SV NOT FOUND 1:2:3"), "SV NOT FOUND");
    EXPECT_EQ(PeriodicTrace::kindOf("Module 'a/b/c' not found"), "Module");
    EXPECT_EQ(PeriodicTrace::kindOf("error: no such block"), "error");
    EXPECT_EQ(PeriodicTrace::kindOf("Request SV Percent Presets Speakers"), "Request SV Percent");
    EXPECT_EQ(PeriodicTrace::kindOf(std::string(100, 'q')).size(), 32u);
    EXPECT_EQ(PeriodicTrace::kindOf("42 things"), "");
}

// What is held back is printed when asked (at the program's end), each kind's last line with
// its count.
TEST(PeriodicTrace, WhatIsHeldBackIsPrintedAtTheEnd)
{
    PeriodicTrace trace(1000ms);
    testing::internal::CaptureStdout();
    trace.trace("a", "a 1", at(0ms));
    trace.trace("a", "a 2", at(10ms));
    trace.trace("a", "a 3", at(20ms));
    trace.trace("b", "b 1", at(20ms));
    trace.flushHeld();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a 1\nb 1\na 3 (2 more since the last line)\n");
    testing::internal::CaptureStdout();
    trace.flushHeld();
    PeriodicTrace::flushAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The end of a program through a signal: the same lines, written without taking memory.
    trace.trace("a", "a 4", at(30ms));
    testing::internal::CaptureStdout();
    trace.trace("a", "a 5", at(40ms));
    trace.trace("c", "c 1", at(40ms));
    trace.trace("c", "c 2", at(50ms));
    for (int i = 0; i < 12; ++i)
        trace.trace("c", "c 3", at(60ms));
    PeriodicTrace::flushAll();
    PeriodicTrace::flushAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "c 1\na 5 (2 more since the last line)\nc 3 (13 more since the last line)\n");
}
