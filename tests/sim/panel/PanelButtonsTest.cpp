// The panel's buttons follow their file under the root while the program runs.
#include "platform/pins/Pio.h"
#include "sim/panel/PanelButtons.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pio = platform::pio;

namespace {

bool ResetHeld()
{
    return (pio::levels(pio::C) & 0x10) == 0;
}

bool SystemHeld()
{
    return (pio::levels(pio::A) & 0x10000) == 0;
}

// Waits (bounded) until the pins show the wanted levels; woken by every pin change.
class PinWaiter {
public:
    PinWaiter()
        : id(pio::addObserver([this](int, std::uint32_t, std::uint32_t) {
            std::lock_guard<std::mutex> lock(mutex);
            changed.notify_all();
        }))
    {
    }
    ~PinWaiter() { pio::removeObserver(id); }

    bool WaitFor(bool reset, bool system)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return ResetHeld() == reset && SystemHeld() == system; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int id;
};

}

TEST(PanelButtons, FollowTheirFileFromStartToStop)
{
    pio::reset();
    testsupport::TempRoot root;
    root.write("/sim/held-buttons", "reset\n");
    PinWaiter pins;
    sim::PanelButtons buttons("/sim/held-buttons");
    buttons.start();
    EXPECT_TRUE(ResetHeld());
    EXPECT_FALSE(SystemHeld());

    root.write("/sim/held-buttons", "reset\nsystem\n");
    EXPECT_TRUE(pins.WaitFor(true, true));
    root.write("/sim/held-buttons", "");
    EXPECT_TRUE(pins.WaitFor(false, false));

    buttons.stop();
    root.write("/sim/held-buttons", "system\n");
    buttons.apply();
    EXPECT_TRUE(SystemHeld());
    pio::reset();
}

TEST(PanelButtons, MissingFileReleasesBoth)
{
    pio::reset();
    testsupport::TempRoot root;
    pio::pressSystemButton(true);
    sim::PanelButtons buttons("/sim/held-buttons");
    buttons.start();
    EXPECT_FALSE(SystemHeld());
    EXPECT_FALSE(ResetHeld());
}
