// The device's answers to peers: locate (timed locates end on the main thread), reset,
// store and recall of scenes and venues.
#include "framework/core/Dispatcher.h"
#include "framework/objects/Node.h"
#include "framework/objects/VenueTable.h"
#include "platform/process/Commands.h"
#include "tests/app/manager/NodeUnit.h"

#include <gtest/gtest.h>

using managertest::NodeUnit;
using Vorn::Admin;

namespace {

struct VantleZynbusDeviceTest : ::testing::Test {
    VantleZynbusDeviceTest() { unit.device.setTimerContext(io, &dispatcher); }
    ~VantleZynbusDeviceTest() override { platform::setCommandRecorder(nullptr); }

    // Runs the I/O service until the next timer completion, then the handlers it posted.
    void nextTimer()
    {
        io.restart();
        io.run_one();
        while (dispatcher.runOne()) {
        }
    }

    boost::asio::io_context io;
    Vorn::DispatcherBase dispatcher;
    NodeUnit unit;
};

}

TEST_F(VantleZynbusDeviceTest, LocateOnUntilOffStartsNoTimer)
{
    unit.device.doLocate(0xFFFF);
    EXPECT_EQ(1, unit.sv("Locate"));
    unit.device.doLocate(0);
    EXPECT_EQ(0, unit.sv("Locate"));
    io.restart();
    EXPECT_EQ(0u, io.poll());
}

TEST_F(VantleZynbusDeviceTest, ATimedLocateEndsOnTheDispatcherAndALaterOneReplacesIt)
{
    unit.device.doLocate(60000);
    EXPECT_EQ(1, unit.sv("Locate"));
    unit.device.doLocate(5);
    nextTimer(); // the replaced wait ends cancelled
    EXPECT_EQ(1, unit.sv("Locate"));
    nextTimer();
    EXPECT_EQ(0, unit.sv("Locate"));

    // An end already posted is void once a new timed locate began.
    unit.device.doLocate(5);
    io.restart();
    io.run_one();
    unit.device.doLocate(60000);
    while (dispatcher.runOne()) {
    }
    EXPECT_EQ(1, unit.sv("Locate"));

    // On until switched off: the pending timed locate still ends it.
    unit.device.doLocate(5);
    unit.device.doLocate(0xFFFF);
    nextTimer();
    nextTimer();
    EXPECT_EQ(0, unit.sv("Locate"));
}

TEST_F(VantleZynbusDeviceTest, StoreAndRecallSetThePresetControlsAndVenuesRecallTheirScenes)
{
    unit.device.storeAction(7, Vorn::LocalAction::SCENE);
    EXPECT_EQ(7, unit.presets().findSV(1, Admin)->getValueAsUnits(Admin, false));

    Vorn::VenueTable& venues = unit.device.getNode()->getVenueTable();
    Vorn::LocalAction scene(1, "", 0, Vorn::LocalAction::SCENE);
    Vorn::LocalAction subscriptions(4, "", 0, Vorn::LocalAction::SUBSCRIPTIONS_ONLY);
    venues.addLocalAction(3, scene);
    venues.addLocalAction(3, subscriptions);
    unit.device.recallAction(3, Vorn::LocalAction::VENUE);
    EXPECT_EQ(1, unit.presets().findSV(2, Admin)->getValueAsUnits(Admin, false));
    unit.device.recallAction(9, Vorn::LocalAction::VENUE);
    EXPECT_EQ(1, unit.presets().findSV(2, Admin)->getValueAsUnits(Admin, false));
}

TEST_F(VantleZynbusDeviceTest, ResetRebootsThroughThePlatform)
{
    std::vector<std::string> calls;
    platform::setCommandRecorder([&](const platform::Command& command) {
        calls.push_back(command.argv.front());
        return 0;
    });
    unit.device.doReset();
    EXPECT_EQ((std::vector<std::string> { "reboot" }), calls);
}
