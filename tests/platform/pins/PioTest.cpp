#include "platform/interrupt/Interrupt.h"
#include "platform/pins/Pio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace pio = platform::pio;
namespace interrupt = platform::interrupt;
using namespace std::chrono_literals;

namespace {

class Pio : public ::testing::Test {
protected:
    void SetUp() override { pio::reset(); }
    void TearDown() override { pio::reset(); }
};

}

TEST_F(Pio, PowerUpLevelsAndOutputs)
{
    pio::Window c = pio::map(pio::windowAddress(pio::C), pio::kWindowSize);
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.read(pio::kPinData), 0xFFFFFFFFu);
    c.write(pio::kClearOutput, 0x2000);
    EXPECT_EQ(c.read(pio::kPinData), 0xFFFFDFFFu);
    c.write(pio::kSetOutput, 0x2000);
    EXPECT_EQ(pio::levels(pio::C), 0xFFFFFFFFu);

    pio::pressResetButton(true);
    pio::pressSystemButton(true);
    EXPECT_EQ(pio::levels(pio::C) & 0x10, 0u);
    EXPECT_EQ(pio::levels(pio::A) & 0x10000, 0u);
}

TEST_F(Pio, OnlyTheFourWindowsMap)
{
    EXPECT_FALSE(pio::map(0xFFFFF400 + 0x200 * 4, pio::kWindowSize).valid());
    EXPECT_FALSE(pio::map(0xFFFFF410, pio::kWindowSize).valid());
    EXPECT_FALSE(pio::map(0xFFFFF400, pio::kWindowSize + 1).valid());
    pio::setMapFailure(true);
    pio::Window failed = pio::map(pio::windowAddress(pio::A), pio::kWindowSize);
    EXPECT_FALSE(failed.valid());
    EXPECT_EQ(failed.read(pio::kPinData), 0u);
}

TEST_F(Pio, FallingEdgeModeRaisesTheSharedLineUntilStatusIsRead)
{
    int id = interrupt::attachEvent(interrupt::kPioAB, 0);
    ASSERT_GE(id, 0);
    pio::Window a = pio::map(pio::windowAddress(pio::A), pio::kWindowSize);
    const std::uint32_t line = 0x4;
    a.write(pio::kInterruptDisable, 0xFFFFFFFF);
    a.write(pio::kAdditionalModesEnable, line);
    a.write(pio::kEdgeSelect, line);
    a.write(pio::kFallingLowSelect, line);
    a.write(pio::kInterruptEnable, line);
    a.read(pio::kInterruptStatus);

    // A rising edge is not an event in falling-edge mode.
    pio::setInput(pio::A, line, false);
    pio::setInput(pio::A, line, true);
    a.read(pio::kInterruptStatus);
    interrupt::unmask(id);
    interrupt::wait(id, 10ms);   // drop the event of the falling edge above
    interrupt::unmask(id);
    EXPECT_EQ(interrupt::wait(id, 10ms), interrupt::WaitResult::TimedOut);

    pio::setInput(pio::A, line, false);
    EXPECT_EQ(interrupt::wait(id, 1s), interrupt::WaitResult::Event);
    EXPECT_EQ(a.read(pio::kInterruptStatus), line);
    EXPECT_EQ(a.read(pio::kInterruptStatus), 0u);   // reading cleared it
    interrupt::unmask(id);
    EXPECT_EQ(interrupt::wait(id, 10ms), interrupt::WaitResult::TimedOut);

    // A glitch on a low line is one more falling edge; the level stays low.
    pio::glitch(pio::A, line);
    EXPECT_EQ(pio::pendingEvents(pio::A), line);
    EXPECT_EQ(pio::levels(pio::A) & line, 0u);
    EXPECT_EQ(interrupt::wait(id, 1s), interrupt::WaitResult::Event);
    interrupt::detach(id);
}

TEST_F(Pio, DisabledPinsRecordButDoNotRaise)
{
    int id = interrupt::attachEvent(interrupt::kPioAB, 0);
    pio::setInput(pio::B, 0x1, false);
    EXPECT_EQ(pio::pendingEvents(pio::B), 0x1u);
    EXPECT_EQ(interrupt::wait(id, 10ms), interrupt::WaitResult::TimedOut);
    interrupt::detach(id);
}

TEST_F(Pio, ObserversSeeOutputChanges)
{
    std::vector<std::uint32_t> seen;
    int id = pio::addObserver([&](int controller, std::uint32_t changed, std::uint32_t) {
        if (controller == pio::A)
            seen.push_back(changed);
    });
    pio::Window a = pio::map(pio::windowAddress(pio::A), pio::kWindowSize);
    a.write(pio::kClearOutput, 0x80000);
    a.write(pio::kClearOutput, 0x80000);   // no change, no call
    a.write(pio::kSetOutput, 0x80000);
    pio::removeObserver(id);
    a.write(pio::kClearOutput, 0x80000);
    EXPECT_EQ(seen, (std::vector<std::uint32_t> {0x80000, 0x80000}));
}

TEST_F(Pio, ASignalIsAFallingEdgeOnlyOnceTheLastOneWasRead)
{
    const std::uint32_t line = 0x8000;
    pio::Window a = pio::map(pio::windowAddress(pio::A), pio::kWindowSize);
    a.write(pio::kAdditionalModesEnable, line);
    a.write(pio::kFallingLowSelect, line);
    std::vector<std::uint32_t> seen;
    int id = pio::addObserver([&](int controller, std::uint32_t changed, std::uint32_t) {
        if (controller == pio::A)
            seen.push_back(changed);
    });

    // A line still high is driven low, and observers see it.
    EXPECT_TRUE(pio::signalUnlessPending(pio::A, line));
    EXPECT_EQ(a.read(pio::kPinData) & line, 0u);
    EXPECT_EQ(seen, std::vector<std::uint32_t> {line});
    // That edge is not read yet: the next signal changes nothing.
    EXPECT_FALSE(pio::signalUnlessPending(pio::A, line));
    EXPECT_EQ(a.read(pio::kInterruptStatus), line);
    // Once read, a low line glitches: one more falling edge, the level stays low.
    EXPECT_TRUE(pio::signalUnlessPending(pio::A, line));
    EXPECT_EQ(pio::pendingEvents(pio::A), line);
    EXPECT_EQ(pio::levels(pio::A) & line, 0u);
    EXPECT_EQ(seen.size(), 1u);
    pio::removeObserver(id);
}
