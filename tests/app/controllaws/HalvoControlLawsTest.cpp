// The Halvo byte laws and the Halvo table: counts, repeated ids and names, and a sample
// of rows with their ranges and labels.
#include <typeinfo>

#include "app/controllaws/HalvoControlLaws.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "tests/app/controllaws/RegistryFixture.h"

using namespace Vorn;

namespace {

const ControlLawStringFormat lawFormat;

ZynString unitOf(const ControlLawBase& law)
{
    return law.getUnitsFormatter().format(UnitsFormatter::NORMAL, false);
}

// A law that reports its destruction.
struct WatchedHalvoLaw : HalvoGainControlLaw {
    explicit WatchedHalvoLaw(bool& gone) : gone(gone) {}
    ~WatchedHalvoLaw() override { gone = true; }
    bool& gone;
};

class HalvoTableTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        addHalvoControlLaws();
    }
};

} // namespace

TEST(HalvoControlLaw, DefaultsToZeroTo240WithoutOutValues)
{
    const HalvoControlLaw plain(dBFormatter);
    EXPECT_EQ(0, plain.getMin());
    EXPECT_EQ(240, plain.getMax());
    EXPECT_FALSE(plain.hasMinOut());
    EXPECT_FALSE(plain.hasMaxOut());
    EXPECT_EQ(nullptr, plain.getValidator());

    const HalvoGainControlLaw gain;
    const HalvoGainReductionControlLaw reduction;
    for (const HalvoControlLaw* law : {static_cast<const HalvoControlLaw*>(&gain), static_cast<const HalvoControlLaw*>(&reduction)}) {
        EXPECT_EQ(0, law->getMin());
        EXPECT_EQ(240, law->getMax());
        EXPECT_TRUE(law->getEnums().empty());
        EXPECT_FALSE(law->hasMinOut() || law->hasMaxOut());
        // The unit bounds come from the identity mapping, not from the dB coding.
        EXPECT_EQ(0.0, law->getMinUnits());
        EXPECT_EQ(240.0, law->getMaxUnits());
    }
    EXPECT_EQ("dB", unitOf(gain));
    EXPECT_EQ("dBFS", unitOf(reduction));
}

TEST(HalvoControlLaw, NarrowRangeBehavesAsTheCoreByteLaw)
{
    const HalvoControlLaw halvo(noUnits, 1, 3);
    const ControlLaw<unsigned char> core(noUnits, 1, 3, OutValue<unsigned char>(), OutValue<unsigned char>());
    for (unsigned char v = 0; v < 6; ++v) {
        EXPECT_EQ(core.toUnits(v), halvo.toUnits(v));
        EXPECT_EQ(core.toNormalized(v, 1, 3), halvo.toNormalized(v, 1, 3));
        EXPECT_EQ(core.toString(v, 1, 3, false, false, lawFormat), halvo.toString(v, 1, 3, false, false, lawFormat));
        unsigned char a = v;
        unsigned char b = v;
        EXPECT_EQ(core.rangeCheckValue(1, 3, false, false, a), halvo.rangeCheckValue(1, 3, false, false, b));
        EXPECT_EQ(a, b);
    }
    for (double u : {-4.0, 0.5, 1.5, 2.49, 2.5, 9.0})
        EXPECT_EQ(core.fromUnits(u), halvo.fromUnits(u)) << u;
    const HalvoControlLaw bit(noUnits, 0, 1);
    EXPECT_EQ(1.0, bit.toUnits(1));
    EXPECT_EQ(1, bit.fromUnits(1.0));
}

TEST(HalvoGainControlLaw, CountsHalfDecibelsFromMinusHundred)
{
    const HalvoGainControlLaw gain;
    const HalvoGainReductionControlLaw reduction;
    const struct {
        unsigned char value;
        double dB;
    } toUnits[] = {{0, -100.0}, {1, -99.5}, {200, 0.0}, {240, 20.0}, {255, 27.5}};
    for (const auto& c : toUnits) {
        EXPECT_EQ(c.dB, gain.toUnits(c.value)) << int(c.value);
        EXPECT_EQ(c.dB, reduction.toUnits(c.value)) << int(c.value);
    }
    const struct {
        double dB;
        unsigned char value;
    } fromUnits[] = {{-150.0, 0}, {-100.0, 0}, {-99.9, 0}, {-0.2, 199}, {0.0, 200}, {20.0, 240},
                     {25.0, 250}, {27.4, 254}, {27.5, 255}, {30.0, 255},  {NAN, 0},   {INFINITY, 255}};
    for (const auto& c : fromUnits) {
        EXPECT_EQ(c.value, gain.fromUnits(c.dB)) << c.dB;
        EXPECT_EQ(c.value, reduction.fromUnits(c.dB)) << c.dB;
    }

    unsigned char v = 200;
    gain.step(1, 0, 240, false, false, v);
    EXPECT_EQ(202, v);
    EXPECT_EQ("-3dB", gain.toString(194, 0, 240, false, false, lawFormat));
    EXPECT_EQ("-3dBFS", reduction.toString(194, 0, 240, false, false, lawFormat));
    EXPECT_EQ(194, gain.fromString("-3 dB"));
    EXPECT_DOUBLE_EQ(0.5, gain.toNormalized(120, 0, 240));
}

TEST(HalvoControlLaw, DestroyedThroughTheBaseClass)
{
    bool gone = false;
    ControlLawBase* law = new WatchedHalvoLaw(gone);
    delete law;
    EXPECT_TRUE(gone);
}

TEST_F(HalvoTableTest, Registers181IdsUnder185Names)
{
    EXPECT_EQ(181u, ControlLawFactory::getIDMap().size());
    EXPECT_EQ(185u, ControlLawFactory::getNameMap().size());
    for (const auto& entry : ControlLawFactory::getIDMap()) {
        const uint16_t id = entry.first;
        const bool replacesPelmor = id == 901 || id == 904 || id == 907 || id == 908;
        EXPECT_TRUE(replacesPelmor || (id >= 512 && id <= 1091)) << id;
        EXPECT_TRUE(entry.second->isOutTextWholeMatch()) << id;
    }
}

TEST_F(HalvoTableTest, RepeatedIdsKeepTheLastLawAndEveryName)
{
    for (const char* name : {"SVCompressorAttackTime", "SVCompressorReleaseTime", "SVCompressorMakeupGain",
                             "SVGenericFloat"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(733, ControlLawFactory::getSVClassID(name));
        const auto& law = lawAs<ControlLaw<float>>(name);
        EXPECT_EQ(-3.4e38f, law.getMin());
        EXPECT_EQ(3.4e38f, law.getMax());
        EXPECT_TRUE(law.getEnums().empty());
    }
    const std::vector<ZynString> status = {"Disabled", "Below Knee", "In Knee", "Above Knee"};
    for (const char* name : {"SVGenericLevelSensorByte", "SVCompressorSignalStatus"}) {
        const auto& law = lawAs<HalvoControlLaw>(name);
        EXPECT_EQ(3, law.getMax()) << name;
        EXPECT_EQ(status, law.getEnums()) << name;
    }
    EXPECT_EQ((std::vector<ZynString>{"White Noise", "Pink Noise", "Sinewave"}), lawAs<HalvoControlLaw>(737).getEnums());

    EXPECT_EQ(660, ControlLawFactory::getSVClassID("SVSwitchedOutputChannel"));
    EXPECT_EQ(8, lawAs<HalvoControlLaw>("SVSwitchedOutputChannel").getMax());
    EXPECT_EQ(9u, lawAs<HalvoControlLaw>("SVSwitchedOutputChannel").getEnums().size());
    EXPECT_EQ(4, lawAs<HalvoControlLaw>(650).getMax());
    EXPECT_EQ(5u, lawAs<HalvoControlLaw>(650).getEnums().size());

    const auto& talker = lawAs<HalvoControlLaw>("SVAvbTalkerState");
    const auto& listener = lawAs<HalvoControlLaw>("SVAvbListenerState");
    EXPECT_NE(&talker, &listener);
    EXPECT_EQ(talker.getEnums(), listener.getEnums());
}

TEST_F(HalvoTableTest, SampleRows)
{
    const struct {
        uint16_t id;
        const char* name;
        const std::type_info& type;
        double min, max;
        const char* unit;
    } rows[] = {
        {907, "HalvoFloat", typeid(ControlLaw<float>), -3.4e38f, 3.4e38f, ""},
        {901, "HalvoByte", typeid(ControlLaw<unsigned char>), 0, 255, ""},
        {904, "HalvoWord", typeid(ControlLaw<unsigned short>), 0, 65535, ""},
        {581, "HalvoGain", typeid(HalvoGainControlLaw), 0, 240, "dB"},
        {692, "HalvoLevel", typeid(HalvoGainControlLaw), 0, 240, "dB"},
        {546, "SVDigitalInputFader", typeid(HalvoGainControlLaw), 0, 240, "dB"},
        {646, "SVGainReduction", typeid(HalvoGainReductionControlLaw), 0, 240, "dBFS"},
        {513, "SVStereoMono", typeid(HalvoControlLaw), 1, 3, ""},
        {522, "SCClassLineVoltageCompressThreshold", typeid(ControlLaw<float>), 0, 277.8f, ""},
        {532, "SVGenericLevelSensordB1", typeid(ControlLaw<unsigned char>), 176, 0, "dB"},
        {685, "SVFilterGainKMw", typeid(ControlLaw<unsigned char>), 241, 15, "dB"},
        {609, "SVGenericLevelControlDWord", typeid(ControlLaw<unsigned int>), 0, 4294967295.0, ""},
        {1051, "SVAvbPresentationOffset", typeid(ControlLaw<unsigned int>), 500000, 2000000, ""},
        {1091, "SVDacLevel", typeid(ControlLaw<unsigned short>), 0, 1022, ""},
        {588, "SVQ", typeid(ControlLaw<float>), 0.1f, 35, ""},
        {812, "SVAmpModel", typeid(HalvoControlLaw), 0, 9, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.id, ControlLawFactory::getSVClassID(row.name));
        const ControlLawBase* law = ControlLawFactory::getControlLaw(row.id);
        EXPECT_EQ(row.type, typeid(*law));
        EXPECT_EQ(row.min, law->getMinAsZynValue().toDouble());
        EXPECT_EQ(row.max, law->getMaxAsZynValue().toDouble());
        EXPECT_EQ(row.unit, unitOf(*law));
        EXPECT_FALSE(law->hasMinOut() || law->hasMaxOut());
    }
    EXPECT_EQ(10u, lawAs<HalvoControlLaw>("SVAmpModel").getEnums().size());

    for (const char* name : {"HalvoString", "SVString32", "SVString18", "SVAvbConfiguration", "SVAvbPtpGrandMasterId"})
        EXPECT_EQ("", lawAs<ControlLaw<ZynString>>(name).getMin()) << name;
    for (const char* name : {"SVPresetBlob", "SVBlob"})
        EXPECT_TRUE(lawAs<ControlLaw<ZynBlock>>(name).getMax().empty()) << name;
}

TEST_F(HalvoTableTest, LabelsAndNumberedRuns)
{
    const auto text = [](const char* name, unsigned char value) {
        const auto& law = lawAs<HalvoControlLaw>(name);
        return law.toString(value, law.getMin(), law.getMax(), false, false, lawFormat);
    };
    for (const char* name : {"SVFilterType45A", "SVFilterType45B"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(46u, lawAs<HalvoControlLaw>(name).getEnums().size());
        EXPECT_EQ("HighPass Be2", text(name, 14));
        EXPECT_EQ("HighPass Be2", text(name, 15));
        EXPECT_EQ("LowPass B3", text(name, 16));
        EXPECT_EQ("HighPass Be8", text(name, 44));
    }
    EXPECT_EQ(15u, lawAs<HalvoControlLaw>("SVFilterType").getEnums().size());

    const auto& dp = lawAs<HalvoControlLaw>("SVSwitchedOutputChannelNrDp");
    EXPECT_EQ((std::vector<ZynString>{"No Output", "Analog InputAmplifier Output 1", "Amplifier Output 2",
                                      "Amplifier Output 3"}),
              dp.getEnums());
    EXPECT_EQ("4", text("SVSwitchedOutputChannelNrDp", 4));

    EXPECT_EQ("Bridge-Mono", text("SVStereoMono", 1));
    EXPECT_EQ("Parallel-Mono", text("SVStereoMono", 2));
    EXPECT_EQ("3", text("SVStereoMono", 3));
    EXPECT_EQ("70 Volt", lawAs<HalvoControlLaw>("SVOutputMode").getEnums()[0]);
    EXPECT_EQ("1.0", text("SVThermalLimiterStepSize", 1));

    const std::vector<ZynString>& cnet = lawAs<HalvoControlLaw>("SVCobranetCnetInput").getEnums();
    ASSERT_EQ(33u, cnet.size());
    EXPECT_EQ("A1", cnet[1]);
    EXPECT_EQ("A8", cnet[8]);
    EXPECT_EQ("B1", cnet[9]);
    EXPECT_EQ("D8", cnet[32]);

    const std::vector<ZynString>& lp = lawAs<HalvoControlLaw>("SVFilterTypeLP").getEnums();
    ASSERT_EQ(18u, lp.size());
    EXPECT_EQ("LowPass B1", lp[7]);
    EXPECT_EQ("LowPass B8", lp[14]);
    EXPECT_EQ("LowPass LR8", lp[17]);

    const std::vector<ZynString>& priority = lawAs<HalvoControlLaw>("SVPriorityInputSource").getEnums();
    ASSERT_EQ(25u, priority.size());
    EXPECT_EQ("Analog Inputs 7 + 8", priority[12]);
    EXPECT_EQ("Network Input 1", priority[13]);
    EXPECT_EQ("Network Inputs 7 + 8", priority[24]);

    const std::vector<ZynString>& info = lawAs<HalvoControlLaw>("SVCobraNetChannelInfo").getEnums();
    ASSERT_EQ(19u, info.size());
    EXPECT_EQ("0_0_0", info[0]);
    EXPECT_EQ("48_16_133", info[1]);
    EXPECT_EQ("48_20_133", info[4]);
    EXPECT_EQ("96_24_533", info[18]);
}
