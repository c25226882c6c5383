// The signal generator in each of the six configurations, with stand-in strips and bass
// manager whose state variables have the unit's data types (float levels and gains, a
// signed 32-bit mute, a signed 8-bit low-frequency flag).
#include "framework/core/VornException.h"
#include "tests/app/products/ProductRig.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using producttest::ProductRig;
using producttest::RigOptions;
using Routes = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
using namespace std::chrono_literals;

namespace {

struct Layout {
    unsigned int configuration;
    std::vector<std::string> strips;   // in the generator's order
    unsigned int inputMixes;
    unsigned int mainMixes;
};

std::vector<std::string> names(std::initializer_list<std::pair<const char*, int>> groups)
{
    std::vector<std::string> list;
    for (auto& group : groups)
        for (int n = 1; n <= group.second; ++n)
            list.push_back(group.first + std::to_string(n));
    return list;
}

const Layout layouts[] = {
    {1, names({{"Mono_Strip_", 20}, {"Sub_Strip_", 4}}), 24, 20},
    {2, names({{"Mono_Strip_", 20}, {"Sub_Strip_", 2}}), 23, 20},
    {3, names({{"Biamp_Strip_", 3}, {"Mono_Strip_", 14}, {"Sub_Strip_", 4}}), 24, 17},
    {4, names({{"Biamp_Strip_", 3}, {"Mono_Strip_", 14}, {"Sub_Strip_", 2}}), 23, 17},
    {5, names({{"Biamp_Strip_", 10}, {"Sub_Strip_", 4}}), 24, 10},
    {6, names({{"Biamp_Strip_", 10}, {"Sub_Strip_", 2}}), 23, 10},
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << "configuration " << layout.configuration;
}

bool isSub(const std::string& strip) { return strip.rfind("Sub_", 0) == 0; }

struct SignalGeneratorTest : ::testing::TestWithParam<Layout> {
};

}

TEST_P(SignalGeneratorTest, SwitchesOnAndOffCleanly)
{
    const Layout& layout = GetParam();
    ProductRig rig(layout.configuration);
    SignalGenerator& generator = rig.generator();
    EXPECT_EQ(layout.strips.size(), generator.getNumChannels());

    // Settings of the user's own, each different, for the switch-off to bring back.
    for (std::size_t s = 0; s < layout.strips.size(); ++s) {
        for (int n = 1; n <= 24; ++n)
            rig.set(layout.strips[s], "Input_" + std::to_string(n) + "_MixLevel", -20.0 - n - static_cast<double>(s));
        if (isSub(layout.strips[s]))
            rig.set(layout.strips[s], "Main_3_MixLevel", -33.0);
    }
    rig.set(layout.strips[1], "SpeakerLevelMute", 1);
    for (int n = 1; n <= 24; ++n)
        rig.set("BassManager", "Input_" + std::to_string(n) + "_Gain", -n);
    rig.fpga.clear();

    rig.set("SignalGenerator", "SignalGeneratorEnable", 1);
    EXPECT_TRUE(generator.isEnabled());
    EXPECT_EQ(rig.bassSwitches, (std::vector<bool> {false, true}));
    EXPECT_EQ(0, rig.dspMute());
    // The generator's channel into the first input slot of every DSP.
    EXPECT_EQ(rig.fpga.routes(), (Routes {{64, 70}, {88, 70}, {112, 70}, {136, 70}}));
    EXPECT_EQ(0.0, rig.sv("BassManager", "Input_1_Gain"));
    for (int n = 2; n <= 24; ++n)
        EXPECT_EQ(-120.0, rig.sv("BassManager", "Input_" + std::to_string(n) + "_Gain")) << n;
    EXPECT_EQ(1, rig.sv("BassManager", "Input_1_IsLFE"));
    for (std::size_t s = 0; s < layout.strips.size(); ++s) {
        SCOPED_TRACE(layout.strips[s]);
        EXPECT_EQ(0.0, rig.sv(layout.strips[s], "Input_1_MixLevel"));
        EXPECT_EQ(s == 0 ? 0 : 1, rig.sv(layout.strips[s], "SpeakerLevelMute"));
    }
    // Saved: every saved mix level of every strip, the main levels of the subs, the mutes
    // and the bass manager's current settings (23 input gains, two LFE flags and the seven
    // master and calibration settings; not input 24's gain, not its sensor).
    std::size_t subs = 0;
    for (const std::string& strip : layout.strips)
        subs += isSub(strip);
    EXPECT_EQ(layout.strips.size() * (layout.inputMixes + 1) + subs * layout.mainMixes + 23 + 2 + 7,
              generator.getScene().size());

    // Switching on twice switches once.
    rig.set("SignalGenerator", "SignalGeneratorEnable", 1);
    generator.EnableSignalGenerator(true);
    EXPECT_EQ(2u, rig.bassSwitches.size());

    rig.fpga.clear();
    rig.pauses.clear();
    rig.set("SignalGenerator", "SignalGeneratorEnable", 0);
    EXPECT_FALSE(generator.isEnabled());
    EXPECT_EQ(rig.bassSwitches, (std::vector<bool> {false, true, false, true}));
    EXPECT_EQ(rig.pauses, (std::vector<std::chrono::milliseconds> {100ms}));
    EXPECT_EQ(0, rig.dspMute());
    for (std::size_t s = 0; s < layout.strips.size(); ++s) {
        SCOPED_TRACE(layout.strips[s]);
        EXPECT_EQ(-21.0 - static_cast<double>(s), rig.sv(layout.strips[s], "Input_1_MixLevel"));
        EXPECT_EQ(0, rig.sv(layout.strips[s], "SpeakerLevelMute"));   // the muted strip too
        if (isSub(layout.strips[s])) {
            EXPECT_EQ(-33.0, rig.sv(layout.strips[s], "Main_3_MixLevel"));
        }
    }
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(-n, rig.sv("BassManager", "Input_" + std::to_string(n) + "_Gain")) << n;
    EXPECT_EQ(-120.0, rig.sv("BassManager", "Input_24_Gain"));
    EXPECT_EQ(0, rig.sv("BassManager", "Input_1_IsLFE"));
    // All 24 input routes again, four DSPs each.
    EXPECT_EQ(96u, rig.fpga.routes().size());

    // Off when already off does nothing.
    generator.EnableSignalGenerator(false);
    EXPECT_EQ(4u, rig.bassSwitches.size());
}

INSTANTIATE_TEST_SUITE_P(EveryConfiguration, SignalGeneratorTest, ::testing::ValuesIn(layouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return "Configuration" + std::to_string(info.param.configuration);
                         });

TEST(SignalGeneratorEdges, ConfigurationNumbers)
{
    ProductRig rig(3);
    SignalGenerator& generator = rig.generator();
    testing::internal::CaptureStdout();
    generator.setConfiguration(7);
    generator.setConfiguration(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "void SignalGenerator::setConfiguration(Vorn::VDID):7\n"
              "void SignalGenerator::setConfiguration(Vorn::VDID):0\n");
    EXPECT_EQ(3, generator.getConfiguration());
    EXPECT_EQ(21u, generator.getNumChannels());

    // Before any configuration the switch changes only the state variable.
    SignalGenerator fresh(1928);
    EXPECT_EQ(0u, fresh.getNumChannels());
    fresh.EnableSignalGenerator(true);
    EXPECT_FALSE(fresh.isEnabled());
}

TEST(SignalGeneratorEdges, FailureSwitchingOnReleasesEverything)
{
    RigOptions options;
    options.bassManagerWithoutLfeFlag = true;
    ProductRig rig(1, options);
    SignalGenerator& generator = rig.generator();
    EXPECT_THROW(generator.EnableSignalGenerator(true), Vorn::SVException);
    EXPECT_FALSE(generator.isEnabled());
    EXPECT_EQ(rig.bassSwitches, (std::vector<bool> {false, true}));
    EXPECT_EQ(0, rig.dspMute());
}

TEST(SignalGeneratorEdges, FailureSwitchingOffReleasesEverything)
{
    ProductRig rig(2);
    rig.generator().EnableSignalGenerator(true);
    // The I/O manager is gone from the configuration.
    rig.vd().removeChildPO(rig.object("IOManager").getObjectId());
    EXPECT_THROW(rig.generator().EnableSignalGenerator(false), Vorn::BadObjectException);
    EXPECT_TRUE(rig.generator().isEnabled());
    EXPECT_EQ(rig.bassSwitches, (std::vector<bool> {false, true, false, true}));
    EXPECT_EQ(0, rig.dspMute());
}
