#include "diag/CommandLog.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(Logger, WritesWholeLinesWithContextAndCounts)
{
    std::ostringstream out;
    {
        Logger log(out);
        log.Write("abc");
        log.Write("abc\n");
        log.Write("");
        log.SetContext("dsp1");
        log.Warning("w");
        log.SetContext("dsp1 ");
        log.Error("e");
        log.SetContext("");
        log.Warning("v");
        EXPECT_EQ(out.str(), "abc\nabc\n\ndsp1 warning: w\ndsp1 error: e\nwarning: v\n");
        out.str("");
    }
    // The summary: warnings first, then errors.
    EXPECT_EQ(out.str(), "2 warnings.\n1 error.\n");

    std::ostringstream quiet;
    { Logger log(quiet); }
    EXPECT_EQ(quiet.str(), "");
}

TEST(OneEntryLog, FirstEntryWinsWithItsReturnCode)
{
    OneEntryLog reply;
    reply.putReturnCode = true;
    reply.Write("5");
    reply.Error("x");
    reply.Warning("w");
    EXPECT_EQ(reply.entryText.str(), "00: 5\n");

    reply.Reset();
    EXPECT_FALSE(reply.written);
    reply.Error("a\nb");
    EXPECT_EQ(reply.entryText.str(), "a\nb\n");

    reply.Reset();
    reply.putReturnCode = true;
    reply.Error("bad");
    EXPECT_EQ(reply.entryText.str(), "80: bad\n");
}

TEST(OneEntryLog, VerboseCopiesToStandardErrorWithoutChangingTheEntry)
{
    OneEntryLog reply;
    reply.verbose = true;
    reply.Write("ok");
    testing::internal::CaptureStderr();
    reply.Error("x");
    reply.Warning("w");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: x\nwarning: w\n");
    EXPECT_EQ(reply.entryText.str(), "ok\n");
}
