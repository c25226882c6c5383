// The digital audio bus object and the analog output routing on the simulated FPGA: the
// register writes and routing pairs each state variable makes.
#include "app/products/Trevane.h"
#include "drivers/FPGA.h"
#include "framework/objects/SVBase.h"
#include "tests/app/products/ProductRig.h"

#include <gtest/gtest.h>

using producttest::ProductRig;
using Writes = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
using Routes = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

namespace {

struct BusAndAnalogTest : ::testing::Test {
    BusAndAnalogTest()
    {
        // The bus registers start cleared, whatever earlier tests left in the driver.
        for (std::uint8_t reg = 14; reg <= 31; ++reg)
            FPGA::getFPGAInstance()->WriteFPGA(reg, 0);
        FPGA::getFPGAInstance()->WriteFPGA(3, 0);
        rig.fpga.clear();
    }

    // Sets a state variable by id, through the full change road.
    void set(const char* object, unsigned short id, double units)
    {
        rig.object(object).findSV(id, Vorn::Admin)->setValueFromUnits(units, Vorn::Admin, true);
    }
    Writes writes()
    {
        Writes w = rig.fpga.writes();
        rig.fpga.clear();
        return w;
    }

    ProductRig rig {1};
};

// Every bus register write is framed by the bus mute bit of register 3.
Writes muted(std::uint8_t reg, std::uint32_t value)
{
    return {{3, 0x01}, {reg, value}, {3, 0x00}};
}

}

TEST_F(BusAndAnalogTest, OnRampSourcesAndEnables)
{
    struct Case {
        unsigned short id;
        double value;
        Writes expected;
    };
    const Case cases[] = {
        {232, 5, muted(16, 0x00000004)},   // slot 0 carries local channel 4
        {233, 9, muted(16, 0x00000804)},   // slot 1, beside slot 0
        {280, 1, muted(28, 0x00000000)},   // slot 48
        {25, 256, muted(28, 0x0000FF00)},  // slot 49 carries channel 255
        {39, 3, muted(31, 0x02000000)},    // slot 63
        {488, 1, muted(14, 0x00000001)},   // on-ramp channel 0 on
        {536, 1, muted(15, 0x00010000)},   // channel 48
        {281, 1, muted(15, 0x00030000)},   // channel 49
        {488, 0, muted(14, 0x00000000)},   // channel 0 off again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        set("TrevaneOutput", c.id, c.value);
        EXPECT_EQ(c.expected, writes());
    }
    // The same value again still writes the FPGA.
    set("TrevaneOutput", 232, 5);
    EXPECT_EQ(muted(16, 0x00000804), writes());
}

TEST_F(BusAndAnalogTest, SlotsTheBusLacksWriteNothing)
{
    Trevane& bus = dynamic_cast<Trevane&>(rig.object("TrevaneOutput"));
    bus.setNewOnRampSource(1, 64);
    bus.setNewOnRampSource(1, 231 - 232);
    bus.enableOnRamp(64, true);
    bus.enableOnRamp(200, true);
    EXPECT_TRUE(writes().empty());
    bus.setNewOnRampSource(7, 256 + 2);   // slots count modulo 256
    EXPECT_EQ(muted(16, 0x00060000), writes());
}

TEST_F(BusAndAnalogTest, CableAndMasterSensorsOnlyInTheBusObject)
{
    rig.fpga.setCables(true, false);
    rig.fpga.setBusSlave(false);
    auto read = [&](const char* object, unsigned short id) {
        Vorn::ZynObject& o = rig.object(object);
        o.startSensorRead(*o.findSV(id, Vorn::Admin));
        return o.findSV(id, Vorn::Admin)->getValueAsUnits(Vorn::Admin, false);
    };
    testing::internal::CaptureStdout();
    const double values[3] = {read("QuillfarthTrevane", 1000), read("QuillfarthTrevane", 1001),
                              read("QuillfarthTrevane", 1002)};
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Trevane Sensor read: InputCablePresent\nTrevane Sensor read: OutputCablePresent\n"
              "Trevane Sensor read: BusMaster\n");
    EXPECT_EQ(0, values[0]);
    EXPECT_EQ(1, values[1]);
    EXPECT_EQ(1, values[2]);
    rig.fpga.setBusSlave(true);
    EXPECT_EQ(0, read("QuillfarthTrevane", 1002));

    // Another instance of a bus class reads nothing and prints nothing.
    rig.fpga.clear();
    rig.fpga.setCables(true, true);
    testing::internal::CaptureStdout();
    const double other = read("TrevaneInput", 1000);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, other);
    EXPECT_TRUE(rig.fpga.transactions().empty());
}

TEST_F(BusAndAnalogTest, AnalogOutputs)
{
    struct Case {
        unsigned short id;
        double value;
        Routes expected;
    };
    const Case cases[] = {
        {0, 1, {{195, 64}}},    // DSP output 0 (first of DSP 1) to analog output 0
        {5, 7, {{198, 72}}},    // the first output of DSP 2 to analog output 5
        {23, 24, {{212, 93}}},  // the last output of DSP 4 to the last analog output
        {5, 7, {{198, 72}}},    // the same value writes the route again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        set("AnalogOutput", c.id, c.value);
        EXPECT_EQ(c.expected, rig.fpga.routes());
        rig.fpga.clear();
    }
}
