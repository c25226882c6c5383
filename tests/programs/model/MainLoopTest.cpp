// The main loop's handling of escaping exceptions, and the MAC address file's text.
#include "framework/core/Dispatcher.h"
#include "framework/core/PeriodicTrace.h"
#include "framework/core/VornException.h"
#include "programs/model/ModelMain.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(MainLoopTest, AfterANormalBootEscapingExceptionsArePrintedAndTheLoopGoesOn)
{
    Vorn::outputTrace().forget();
    Vorn::DispatcherBase dispatcher;
    bool running = true;
    int ran = 0;
    dispatcher.postFunction([] { throw Vorn::VornException("bad value"); });
    dispatcher.postFunction([] { throw std::runtime_error("out of range"); });
    dispatcher.postFunction([] { throw 42; });
    dispatcher.postFunction([&] {
        ++ran;
        running = false;
    });
    testing::internal::CaptureStdout();
    model::runMainLoop(dispatcher, [&] { return running; }, true);
    EXPECT_EQ("Dispatched open architecture exception: bad value\n"
              "Dispatched std::exception: out of range\n"
              "Dispatched unknown exception\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, ran);
}

// A peer's messages can make handlers fail without end: each kind of report prints a burst a
// minute, and what it held back is printed at the end with its count.
TEST(MainLoopTest, EscapingExceptionsWithoutEndPrintABurstOfEachKind)
{
    Vorn::outputTrace().forget();
    Vorn::DispatcherBase dispatcher;
    bool running = true;
    for (int i = 0; i < 500; ++i)
        dispatcher.postFunction([] { throw 42; });
    dispatcher.postFunction([&] { running = false; });
    testing::internal::CaptureStdout();
    model::runMainLoop(dispatcher, [&] { return running; }, true);
    Vorn::PeriodicTrace::flushAll();
    std::string expected;
    for (unsigned int i = 0; i < Vorn::PeriodicTrace::BURST; ++i)
        expected += "Dispatched unknown exception\n";
    expected += "Dispatched unknown exception (" + std::to_string(500 - Vorn::PeriodicTrace::BURST) + " more since the last line)\n";
    EXPECT_EQ(expected, testing::internal::GetCapturedStdout());
}

TEST(MainLoopTest, WithoutALocalConsoleAnEscapingExceptionLeavesTheLoop)
{
    Vorn::DispatcherBase dispatcher;
    dispatcher.postFunction([] { throw std::runtime_error("fault"); });
    EXPECT_THROW(model::runMainLoop(dispatcher, [] { return true; }, false), std::runtime_error);
}

TEST(MainLoopTest, TheMacAddressFileIsWrittenInFullWithOrWithoutAnAddress)
{
    const unsigned char mac[6] = { 0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xef };
    EXPECT_EQ("MAC:00:1A:2B:C3:D4:EF\n", model::macAddressLine(mac));
    EXPECT_EQ("MAC:00:00:00:00:00:00\n", model::macAddressLine(nullptr));
}
