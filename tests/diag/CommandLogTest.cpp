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

TEST(OneEntryLog, FirstSuccessWinsAndAFailureTakesItsPlace)
{
    OneEntryLog reply;
    std::stringstream log;
    reply.commandLog = &log;
    reply.putReturnCode = true;
    reply.Write("5");
    reply.Write("6");
    reply.Warning("w");
    EXPECT_EQ(reply.entryText.str(), "00: 5\n");
    log << "logged after the entry\n";
    reply.Error("x");
    reply.Error("y");
    reply.Write("7");
    EXPECT_EQ(reply.entryText.str(), "80: x\n");
    EXPECT_TRUE(reply.failed);
    EXPECT_EQ(log.str(), "");
    EXPECT_FALSE(reply.Supersede());
    EXPECT_EQ(reply.entryText.str(), "80: x\n");

    // A success dropped by a change: the next entry is the answer.
    reply.Reset();
    reply.Write("-4");
    log << "logged after the entry\n";
    EXPECT_TRUE(reply.Supersede());
    EXPECT_FALSE(reply.written);
    reply.Write("-5");
    EXPECT_EQ(reply.entryText.str(), "-5\n");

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
    reply.Error("x");
    testing::internal::CaptureStderr();
    reply.Error("y");
    reply.Write("ok");
    reply.Warning("w");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: y\nok\nwarning: w\n");
    EXPECT_EQ(reply.entryText.str(), "x\n");
}
