#include "framework/core/PeriodicTrace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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
    PeriodicTrace trace(1000ms, stdout, 1);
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
    PeriodicTrace trace(1000ms, stdout, 1);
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
    // Every count fits in the period's total.
    PeriodicTrace trace(1000ms, stdout, 1, 100000);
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
    PeriodicTrace trace(1000ms, stdout, 1);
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

// What is held back is printed when asked (at the program's end), each kind's last line with
// its count.
TEST(PeriodicTrace, WhatIsHeldBackIsPrintedAtTheEnd)
{
    PeriodicTrace trace(1000ms, stdout, 1);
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

// Each kind prints a burst a period before it is held; the next period's first line carries
// the count, and starts a new burst.
TEST(PeriodicTrace, AKindPrintsABurstAPeriodThenIsHeld)
{
    PeriodicTrace trace(1000ms);
    std::string out;
    for (int i = 0; i < 25; ++i)
        out += traced(trace, "a", std::chrono::milliseconds(i * 10));
    std::string burst;
    for (unsigned int i = 0; i < PeriodicTrace::BURST; ++i)
        burst += "a line\n";
    EXPECT_EQ(out, burst);
    EXPECT_EQ(traced(trace, "a", 1000ms), "a line (15 more since the last line)\n");
    out.clear();
    for (int i = 0; i < 20; ++i)
        out += traced(trace, "a", 1500ms);
    EXPECT_EQ(out, std::string(burst).substr(0, 7 * (PeriodicTrace::BURST - 1)));
}

// A time older than one the trace has seen (read by a thread before another thread's line)
// counts as the latest: a busy kind is neither let go nor printed again.
TEST(PeriodicTrace, ATimeOlderThanTheLatestDoesNotLetABusyKindGo)
{
    PeriodicTrace trace(1000ms, stdout, 1);
    EXPECT_EQ(traced(trace, "a", 5000ms), "a line\n");
    EXPECT_EQ(traced(trace, "a", 5001ms), "");
    EXPECT_EQ(traced(trace, "a", 4999ms), "");
    EXPECT_EQ(traced(trace, "b", 4000ms), "b line\n");
    EXPECT_EQ(traced(trace, "b", 5500ms), "");
    EXPECT_EQ(traced(trace, "a", 6000ms), "a line (2 more since the last line)\n");
}

// Eight threads trace one kind each and share more kinds than the table holds, every line
// with its own value, each thread reading its clock before it traces (as a caller that
// passes its time does) or leaving the time to the trace: within a period, each kind prints
// its burst and the overflow one line, however the threads interleave.
TEST(PeriodicTrace, EightThreadsPrintNoMoreThanTheBurstOfEachKind)
{
    for (const bool givenTime : { true, false }) {
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        {
            PeriodicTrace trace(std::chrono::minutes(1), sink);
            std::atomic<long> clock { 0 };
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t) {
                threads.emplace_back([&, t] {
                    for (int i = 0; i < 4000; ++i) {
                        const std::string value = std::to_string(t) + "/" + std::to_string(i);
                        const std::string kind = i % 2 ? "busy" + std::to_string(t) : "many" + std::to_string(i % 600);
                        if (givenTime)
                            trace.trace(kind, "line " + value, at(std::chrono::milliseconds(clock.fetch_add(1) / 100)));
                        else
                            trace.trace(kind, "line " + value);
                    }
                });
            }
            for (std::thread& thread : threads)
                thread.join();
            trace.forget();
        }
        std::fseek(sink, 0, SEEK_SET);
        int lines = 0;
        std::vector<int> busy(8, 0);
        char text[400];
        while (std::fgets(text, sizeof text, sink)) {
            ++lines;
            int thread = 0;
            int i = 0;
            if (std::sscanf(text, "line %d/%d", &thread, &i) == 2 && i % 2 && thread >= 0 && thread < 8)
                ++busy[static_cast<std::size_t>(thread)];
        }
        std::fclose(sink);
        for (int count : busy)
            EXPECT_LE(count, static_cast<int>(PeriodicTrace::BURST)) << givenTime;
        EXPECT_LE(lines, static_cast<int>(PeriodicTrace::MAX_KINDS * PeriodicTrace::BURST + 1)) << givenTime;
    }
}

namespace {

// What a trace printed: each call's time and the bytes it wrote.
struct Printed {
    std::vector<std::pair<long, std::size_t>> writes; // ms, bytes
    std::string text;
};

// The counts printed with held lines, summed.
unsigned long countsIn(const std::string& text)
{
    unsigned long sum = 0;
    for (std::size_t at = text.find(" more "); at != std::string::npos; at = text.find(" more ", at + 1)) {
        std::size_t open = text.rfind('(', at);
        if (open != std::string::npos && open + 1 < at)
            sum += std::stoul(text.substr(open + 1, at - open - 1));
    }
    return sum;
}

} // namespace

// The trace's total bound as honest output sees it beside floods. The unit's boot (a dozen
// kinds) and its first three configuration switches (some 75 lines of 30 kinds each, 2 kB)
// come first; then families of floods run for five minutes: one kind at any rate, the 56
// kinds of the panel's LEDs, more kinds than the table holds, long lines, bursts timed on
// the period's edges, with random phases over many seeds. Whatever the flood, the boot and
// the first switches print in full, no 60 s prints more than the total (whichever minute is
// looked at) and the overflow's lines, and every line is printed or counted.
TEST(PeriodicTrace, TheTotalOfAllKindsIsBoundedWhileTheBootAndFirstSwitchesPrintInFull)
{
    struct Flood {
        const char* name;
        int kinds;
        int perSecond;
        std::size_t length;
        bool onEdges; // all of a second's lines at the period's turn
    };
    const Flood floods[] = {
        { "one kind", 1, 300, 40, false },        { "LEDs", 56, 20, 60, false },
        { "past the table", 400, 50, 80, false },  { "long lines", 30, 10, 5000, false },
        { "on the edges", 56, 200, 60, true },     { "slow", 5, 1, 60, false },
    };
    for (const Flood& flood : floods) {
        for (unsigned int seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(flood.name) + " seed " + std::to_string(seed));
            std::FILE* sink = std::tmpfile();
            ASSERT_NE(sink, nullptr);
            PeriodicTrace trace(std::chrono::minutes(1), sink);
            Printed printed;
            unsigned long traced = 0, fresh = 0;
            auto say = [&](const std::string& kind, const std::string& line, long ms) {
                const long before = std::ftell(sink);
                fresh += trace.trace(kind, line, at(std::chrono::milliseconds(ms)));
                ++traced;
                const long after = std::ftell(sink);
                if (after > before)
                    printed.writes.emplace_back(ms, static_cast<std::size_t>(after - before));
            };
            std::vector<std::string> honest;
            const long start = 1000 + 37 * seed;
            for (int i = 0; i < 14; ++i) {
                honest.push_back("boot step " + std::to_string(i) + " done");
                say("boot" + std::to_string(i % 12), honest.back(), start + i);
            }
            for (int s = 0; s < 3; ++s) {
                for (int i = 0; i < 75; ++i) {
                    honest.push_back("switch " + std::to_string(s) + ": object " + std::to_string(i) + " set");
                    say("switch" + std::to_string(i % 30), honest.back(), start + 2000 + 1500 * s + i);
                }
            }
            // The floods, from 10 s on, for five minutes.
            std::uint32_t state = seed * 2654435761u;
            auto next = [&] { return state = state * 1664525u + 1013904223u; };
            const long phase = static_cast<long>(next() % 60000);
            for (long second = 10; second < 310; ++second) {
                for (int i = 0; i < flood.perSecond; ++i) {
                    long ms = second * 1000 + (flood.onEdges ? 0 : i * 1000 / flood.perSecond);
                    if (flood.onEdges)
                        ms = start + ((second * 1000 + phase - start) / 60000) * 60000 + (i % 2 ? -1 : 0) + 60000;
                    const int kind = static_cast<int>(next() % static_cast<std::uint32_t>(flood.kinds));
                    say("flood" + std::to_string(kind), std::string(flood.length, 'f') + std::to_string(i), ms);
                }
            }
            trace.flushHeld();
            std::fflush(sink);
            std::fseek(sink, 0, SEEK_SET);
            char chunk[4096];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, sink)) > 0)
                printed.text.append(chunk, got);
            std::fclose(sink);

            for (const std::string& line : honest)
                ASSERT_NE(printed.text.find(line + "\n"), std::string::npos) << line;
            // The overflow's line comes once a period, outside the total: a minute may hold two.
            std::size_t windowBound = PeriodicTrace::TOTAL_BYTES + 2 * (PeriodicTrace::MAX_LINE_BYTES + 80);
            for (std::size_t i = 0, j = 0, bytes = 0; j < printed.writes.size(); ++j) {
                bytes += printed.writes[j].second;
                while (printed.writes[j].first - printed.writes[i].first >= 60000)
                    bytes -= printed.writes[i++].second;
                ASSERT_LE(bytes, windowBound) << "in the minute to " << printed.writes[j].first << " ms";
            }
            // Each line held back is in exactly one count.
            EXPECT_EQ(traced - fresh, countsIn(printed.text));
        }
    }
}

// The end of the program from a signal while other threads trace without pause: their trace
// is busy at that moment nearly always, and its counts are printed all the same (the end waits
// for the line being recorded). Each of 10 ends, in a process of its own.
TEST(PeriodicTrace, TheEndPrintsTheCountsOfATraceBusyOnOtherThreads)
{
    for (int run = 0; run < 10; ++run) {
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* trace = new PeriodicTrace(std::chrono::minutes(1), sink);
            std::atomic<bool> go { false };
            std::atomic<int> held { 0 };
            for (int t = 0; t < 4; ++t)
                std::thread([&, t] {
                    while (!go) {
                    }
                    for (;;)
                        if (!trace->trace("busy" + std::to_string(t), "busy line " + std::to_string(t)))
                            ++held;
                }).detach();
            go = true;
            // Lines held back, and tracing on meanwhile (a loaded host is slow to get there).
            for (int wait = 0; wait < 1000 && held < 1000; ++wait)
                std::this_thread::sleep_for(10ms);
            std::fflush(sink);
            PeriodicTrace::flushAll();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::fseek(sink, 0, SEEK_SET);
        std::string out;
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, sink)) > 0)
            out.append(chunk, got);
        std::fclose(sink);
        EXPECT_NE(out.find("more since the last line)"), std::string::npos) << "run " << run << ":\n" << out;
    }
}

namespace {

// The state letter of a thread of this process ('R' running, 'S' asleep...).
char threadState(pid_t tid)
{
    std::FILE* stat = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/stat").c_str(), "r");
    if (!stat)
        return '?';
    char text[512] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    const std::string line(text, got);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

template <class Done>
bool waitFor(Done done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

// The end of the program on one processor while a thread of a higher real-time priority
// traces: the tracing thread waits for the end's flush asleep, so the flushing thread, of a
// lower priority, runs and ends. The flush is held in a write to a full pipe until the other
// thread traces.
TEST(PeriodicTrace, TheEndEndsBesideAThreadOfAHigherPriorityThatTraces)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::FILE* slow = ::fdopen(pipeEnds[1], "w");
    ASSERT_NE(slow, nullptr);
    auto* full = new PeriodicTrace(std::chrono::minutes(1), slow, 1);
    full->trace("kind", "printed", at(1000ms));
    full->trace("kind", "held back", at(1001ms));
    const int flags = ::fcntl(pipeEnds[1], F_GETFL);
    ::fcntl(pipeEnds[1], F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipeEnds[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipeEnds[1], F_SETFL, flags);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    auto* other = new PeriodicTrace(std::chrono::minutes(1), sink);

    // Both threads on this processor; this one elsewhere, when there is another.
    const int processor = ::sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    cpu_set_t before;
    ::sched_getaffinity(0, sizeof before, &before);
    cpu_set_t rest = before;
    CPU_CLR(processor, &rest);
    if (CPU_COUNT(&rest) > 0)
        ::sched_setaffinity(0, sizeof rest, &rest);
    std::atomic<bool> refused { false };
    auto placeAt = [&](int priority) {
        sched_param param {};
        param.sched_priority = priority;
        if (::pthread_setaffinity_np(::pthread_self(), sizeof one, &one) != 0
            || ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) != 0)
            refused = true;
    };

    std::atomic<pid_t> flusherId { 0 };
    std::atomic<bool> flushed { false };
    std::thread flusher([&] {
        placeAt(10);
        flusherId = static_cast<pid_t>(::gettid());
        PeriodicTrace::flushAll();
        flushed = true;
    });
    EXPECT_TRUE(waitFor([&] { return flusherId != 0 && threadState(flusherId) == 'S'; }, 5000ms));
    std::atomic<bool> tracing { false };
    std::atomic<bool> traced { false };
    std::thread tracer([&] {
        placeAt(20);
        tracing = true;
        other->trace("kind", "line");
        traced = true;
    });
    EXPECT_TRUE(waitFor([&] { return tracing.load(); }, 5000ms));
    std::thread reader([&] {
        char chunk[4096];
        while (::read(pipeEnds[0], chunk, sizeof chunk) > 0) {
        }
    });
    const bool ended = waitFor([&] { return flushed && traced; }, 5000ms);
    if (!ended) {
        // Let them end all the same, at normal priority.
        sched_param normal {};
        ::pthread_setschedparam(tracer.native_handle(), SCHED_OTHER, &normal);
        ::pthread_setschedparam(flusher.native_handle(), SCHED_OTHER, &normal);
    }
    tracer.join();
    flusher.join();
    ::sched_setaffinity(0, sizeof before, &before);
    delete full;
    std::fclose(slow);
    reader.join();
    ::close(pipeEnds[0]);
    delete other;
    std::fclose(sink);
    if (refused)
        GTEST_SKIP() << "no real-time priority on this host";
    EXPECT_TRUE(ended) << "the end's flush did not end beside the tracing thread";
}
