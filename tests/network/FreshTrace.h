#pragma once
// The process-wide trace of the lines that input from outside can make the unit repeat
// (each said once a minute) starts every test anew: what an earlier test of the same program
// said is said again, so no test depends on the tests run before it. Include it in a test
// file, and capture the output with captureOutput().
#include "network/messages/NetworkException.h"

#include <gtest/gtest.h>

namespace nettest {

// Forgets the repeated trace as each test starts.
class FreshTraceListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { zynbuslibrary::forgetRepeatedTraces(); }
};

inline const bool freshTraceListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshTraceListener);
    return true;
}();

// Captures the standard output from here on, with the repeated trace forgotten, so that the
// lines said before in this test are said again.
inline void captureOutput()
{
    zynbuslibrary::forgetRepeatedTraces();
    ::testing::internal::CaptureStdout();
}

}
