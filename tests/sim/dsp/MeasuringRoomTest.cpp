// The simulated room behind the calibration's measuring modules: scripted results appear
// on the ticks after a command, in the meters and PEQ parameters the blocks read.
#include <gtest/gtest.h>

#include "sim/dsp/MeasuringRoom.h"
#include "sim/dsp/Wire.h"

using simdsp::MeasurementResult;
using simdsp::MeasuringRoom;
using simdsp::ModuleFramework;

namespace {

struct RoomRig {
    RoomRig() : room(framework, "Level", "Eq")
    {
        framework.AddModule("", "Level", "CLevelAssist");
        framework.AddModule("", "Eq", "CAutoEq");
    }
    float param(const std::string& path, int column = 0)
    {
        float value = -1.0f;
        EXPECT_TRUE(framework.GetParamValue(path, 0, column, &value)) << path;
        return value;
    }
    float meter(const std::string& path)
    {
        float value = -1.0f;
        EXPECT_TRUE(framework.GetMeterValue(path, 0, 0, &value)) << path;
        return value;
    }
    ModuleFramework framework;
    MeasuringRoom room;
};

}

TEST(MeasuringRoomTest, LevelResultAppearsAfterItsTicksAndOnlyForANewCommand)
{
    RoomRig rig;
    MeasurementResult first;
    first.ticks = 2;
    first.result = 3.0f;
    first.adjustAmount = -4.5f;
    rig.room.ScriptLevel(first);
    MeasurementResult second;
    second.result = 1.0f;
    rig.room.ScriptLevel(second);

    rig.room.Tick();  // no command yet: nothing taken
    EXPECT_EQ(rig.room.PendingScripts(), 2u);
    rig.framework.SetParamValue("Level/Level Assist Command", 0, 0, 1.0f);
    rig.room.Tick();  // command seen
    EXPECT_EQ(rig.room.PendingScripts(), 1u);
    rig.room.Tick();
    EXPECT_EQ(rig.room.PendingScripts(), 1u);
    EXPECT_FLOAT_EQ(rig.meter("Level/Result"), 0.0f);
    rig.room.Tick();  // second tick after the command: reported
    EXPECT_FLOAT_EQ(rig.meter("Level/Result"), 3.0f);
    EXPECT_FLOAT_EQ(rig.meter("Level/Adjust Amount"), -4.5f);
    rig.room.Tick();  // the same command again takes no further script
    EXPECT_EQ(rig.room.PendingScripts(), 1u);
    EXPECT_EQ(rig.room.LevelCommands(), std::vector<float>({1.0f}));
    EXPECT_TRUE(rig.room.AutoEqCommands().empty());
}

TEST(MeasuringRoomTest, AutoEqReportsTimeOfFlightLevelAndThePeqBands)
{
    RoomRig rig;
    MeasurementResult r;
    r.result = 1.0f;
    r.timeOfFlight = 2.5f;
    r.rmsLevel = -18.0f;
    for (int i = 0; i < 36; ++i)
        r.peq.push_back(100.0f + i);
    rig.room.ScriptAutoEq(r);

    rig.framework.SetParamValue("Eq/Auto EQ Command", 0, 0, 2.0f);
    rig.room.Tick();
    EXPECT_FLOAT_EQ(rig.param("Eq/Frequency", 0), 0.0f);  // not before its tick
    rig.room.Tick();
    for (int band = 0; band < 12; ++band) {
        EXPECT_FLOAT_EQ(rig.param("Eq/Frequency", band), 100.0f + 3 * band);
        EXPECT_FLOAT_EQ(rig.param("Eq/Gain", band), 101.0f + 3 * band);
        EXPECT_FLOAT_EQ(rig.param("Eq/Q", band), 102.0f + 3 * band);
    }
    EXPECT_FLOAT_EQ(rig.meter("Eq/Result"), 1.0f);
    EXPECT_FLOAT_EQ(rig.meter("Eq/Time of Flight"), 2.5f);
    EXPECT_FLOAT_EQ(rig.meter("Eq/Band Limited RMS Level"), -18.0f);
}

TEST(MeasuringRoomTest, ANewCommandReplacesTheRunningMeasurementAndZeroStopsIt)
{
    RoomRig rig;
    MeasurementResult slow;
    slow.ticks = 5;
    slow.peq.assign(36, 7.0f);
    rig.room.ScriptAutoEq(slow);
    rig.framework.SetParamValue("Eq/Auto EQ Command", 0, 0, 3.0f);
    rig.room.Tick();
    rig.framework.SetParamValue("Eq/Auto EQ Command", 0, 0, 0.0f);
    for (int i = 0; i < 10; ++i)
        rig.room.Tick();
    EXPECT_FLOAT_EQ(rig.param("Eq/Gain", 0), 0.0f);  // stopped: never reported
    EXPECT_FLOAT_EQ(rig.meter("Eq/Result"), 0.0f);
    EXPECT_EQ(rig.room.AutoEqCommands(), std::vector<float>({3.0f, 0.0f}));
}

TEST(MeasuringRoomTest, AScriptedRoomFindsItsModulesByClassAndTakesARepeatedCommand)
{
    ModuleFramework framework;
    MeasuringRoom room(framework);
    EXPECT_FALSE(room.LoadScript("level 8 adjust=1.5\nwhat 3\n"));
    EXPECT_FALSE(room.LoadScript("autoeq 7 tof=x\n"));
    EXPECT_EQ(room.PendingScripts(), 0u);
    ASSERT_TRUE(room.LoadScript("# the two measurements\n\nautoeq never\nautoeq 9 tof=12.5 rms=-3 peq=100,-2,1.5\n"));
    EXPECT_EQ(room.PendingScripts(), 2u);

    // No module yet: nothing happens until a design holds one.
    room.Tick();
    framework.AddModule("", "Design", "CAutoEq");
    // The module browser sets the command, then sets the same value again.
    auto setCommand = [&](float value) {
        simdsp::ByteWriter request;
        request.f32(value);
        request.u32(0);
        request.u32(0);
        request.address({});
        request.u8(0);
        framework.Handle(framework.ParamAddress("Design/Auto EQ Command"), 0x92, request.bytes.data(),
                         request.bytes.size());
    };
    setCommand(1.0f);
    room.Tick();  // "never": taken, no report
    room.Tick();
    room.Tick();
    float result = -1.0f;
    ASSERT_TRUE(framework.GetMeterValue("Design/Result", 0, 0, &result));
    EXPECT_FLOAT_EQ(result, 0.0f);
    setCommand(1.0f);
    room.Tick();
    room.Tick();
    ASSERT_TRUE(framework.GetMeterValue("Design/Result", 0, 0, &result));
    EXPECT_FLOAT_EQ(result, 9.0f);
    float value = 0.0f;
    ASSERT_TRUE(framework.GetMeterValue("Design/Time of Flight", 0, 0, &value));
    EXPECT_FLOAT_EQ(value, 12.5f);
    ASSERT_TRUE(framework.GetParamValue("Design/Q", 0, 0, &value));
    EXPECT_FLOAT_EQ(value, 1.5f);
    EXPECT_EQ(room.AutoEqCommands(), std::vector<float>({1.0f, 1.0f}));
}

TEST(MeasuringRoomTest, IdleAfterAutoEqResultsIsReadyToCalculateTheNextChannel)
{
    RoomRig rig;
    MeasurementResult results;
    results.result = 11.0f;
    rig.room.ScriptAutoEq(results);
    MeasurementResult measured;
    measured.result = 9.0f;
    rig.room.ScriptAutoEq(measured);

    auto command = [&](float value) {
        rig.framework.SetParamValue("Eq/Auto EQ Command", 0, 0, value);
        rig.room.Tick();
        rig.room.Tick();
    };
    command(5.0f);
    EXPECT_FLOAT_EQ(rig.meter("Eq/Result"), 11.0f);
    command(0.0f);
    EXPECT_FLOAT_EQ(rig.meter("Eq/Result"), 10.0f);
    // Idle after any other result leaves the meter alone.
    command(1.0f);
    EXPECT_FLOAT_EQ(rig.meter("Eq/Result"), 9.0f);
    command(0.0f);
    EXPECT_FLOAT_EQ(rig.meter("Eq/Result"), 9.0f);
}
