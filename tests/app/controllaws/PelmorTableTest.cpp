// The Pelmor law table on its own: its counts, a sample of its rows, repeated names and
// the text forms of the rows with out values.
#include <set>
#include <typeinfo>

#include "app/controllaws/PelmorControlLaws.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "tests/app/controllaws/RegistryFixture.h"

using namespace Vorn;

namespace {

const int kFullMin = -2147483647;
const int kFullMax = 2147483647;

class PelmorTableTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        addPelmorControlLaws();
    }
};

ZynString unitOf(const ControlLawBase& law)
{
    return law.getUnitsFormatter().format(UnitsFormatter::NORMAL, false);
}

} // namespace

TEST_F(PelmorTableTest, RegistersFiftySixLawsUnderFiftyTwoNames)
{
    EXPECT_EQ(56u, ControlLawFactory::getIDMap().size());
    EXPECT_EQ(52u, ControlLawFactory::getNameMap().size());
    for (const auto& entry : ControlLawFactory::getIDMap()) {
        const bool inFirstBlock = entry.first >= 105 && entry.first <= 140;
        const bool inSecondBlock = entry.first >= 900 && entry.first <= 920;
        EXPECT_TRUE(inFirstBlock || inSecondBlock) << entry.first;
    }
    EXPECT_FALSE(ControlLawFactory::hasControlLaw(uint16_t(108)));
}

TEST_F(PelmorTableTest, SampleRows)
{
    const struct {
        uint16_t id;
        const char* name;
        const std::type_info& type;
        int min, max;
        const char* unit;
    } rows[] = {
        {105, "PelmorDiscrete", typeid(PelmorControlLaw), kFullMin, kFullMax, ""},
        {106, "PelmorGain", typeid(PelmorGainControlLaw), -800000, 300000, "dB"},
        {109, "PelmorDecibelsOut", typeid(PelmorScalarControlLaw), kFullMin, kFullMax, "dB"},
        {111, "PelmorMute", typeid(PelmorControlLaw), 0, 1, ""},
        {115, "PelmorOnline", typeid(PelmorControlLaw), 0, 2, ""},
        {117, "PelmorDelay", typeid(PelmorDelayControlLaw), 0, kFullMax, "s"},
        {118, "PelmorCompressorThreshold", typeid(PelmorScalarControlLaw), kFullMin, 200000, "dBu"},
        {119, "PelmorRatio", typeid(PelmorRatioControlLaw), kFullMin, 200000, ":1"},
        {121, "PelmorFrequency", typeid(PelmorLogControlLaw), kFullMin, kFullMax, "Hz"},
        {122, "PelmorPercentage", typeid(PelmorPercentControlLaw), kFullMin, kFullMax, "%"},
        {125, "PelmorFilterWidth", typeid(PelmorScalarControlLaw), kFullMin, kFullMax, "Oct"},
        {126, "PelmorNotch", typeid(PelmorScalarControlLaw), -150000, 150000, "dB"},
        {127, "PelmorPhase", typeid(PelmorScalarControlLaw), kFullMin, kFullMax, "Degrees"},
        {131, "PelmorSpeed", typeid(PelmorSpeedControlLaw), kFullMin, kFullMax, "s"},
        {134, "PelmorPan", typeid(PelmorPanControlLaw), 0, 10000, ""},
        {136, "PelmorIPAddress", typeid(PelmorIPAddressControlLaw), 0, -1, ""},
        {137, "PelmorRealTimeClock", typeid(PelmorRealTimeClockControlLaw), 0, -1, ""},
        {138, "PelmorCardInputGain", typeid(PelmorInputGainControlLaw), 0, kFullMax, ""},
        {900, "PelmorSeconds", typeid(PelmorControlLaw), kFullMin, kFullMax, "s"},
        {902, "PelmorSignedByte", typeid(PelmorControlLaw), kFullMin, kFullMax, ""},
        {901, "PelmorByte", typeid(PelmorUnsignedControlLaw), 0, -1, ""},
        {906, "PelmorUnsignedLong", typeid(PelmorUnsignedControlLaw), 0, -1, ""},
        {909, "PelmorHex", typeid(PelmorHexControlLaw), 0, -1, ""},
        {913, "PelmorTimeSpan", typeid(PelmorTimeSpanControlLaw), 0, -1, ""},
        {916, "PelmorLevelPerSec", typeid(PelmorLevelPerSecControlLaw), kFullMin, kFullMax, "dB/s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.id, ControlLawFactory::getSVClassID(row.name));
        const ControlLawBase* base = ControlLawFactory::getControlLaw(row.id);
        EXPECT_EQ(row.type, typeid(*base));
        const auto& law = lawAs<ControlLaw<int>>(row.id);
        EXPECT_EQ(row.min, law.getMin());
        EXPECT_EQ(row.max, law.getMax());
        EXPECT_EQ(row.unit, unitOf(law));
        EXPECT_TRUE(law.isOutTextWholeMatch());
    }
    EXPECT_EQ(8u, lawAs<PelmorHexControlLaw>("PelmorHex8").getDigits());

    for (const char* name : {"PelmorString", "PelmorSignalNaming", "PelmorNamingOverride", "PelmorChannelSignalName"}) {
        const auto& text = lawAs<ControlLaw<ZynString>>(name);
        EXPECT_EQ("", text.getMin()) << name;
        EXPECT_FALSE(text.hasMinOut()) << name;
    }
}

TEST_F(PelmorTableTest, FreeMemoryNameLeadsToTheLastOfFiveDistinctLaws)
{
    EXPECT_EQ(917, ControlLawFactory::getSVClassID("PelmorFreeMemory"));
    std::set<const ControlLawBase*> laws;
    for (uint16_t id : {139, 140, 907, 912, 917}) {
        const auto& law = lawAs<PelmorControlLaw>(id);
        EXPECT_EQ(kFullMin, law.getMin()) << id;
        laws.insert(&law);
    }
    EXPECT_EQ(5u, laws.size());
}

TEST_F(PelmorTableTest, EnumLabelsNameTheirValues)
{
    const auto& mute = lawAs<PelmorControlLaw>(111);
    ASSERT_EQ(2u, mute.getEnums().size());
    EXPECT_EQ("Unmuted", mute.getEnums()[0]);
    EXPECT_EQ("Muted", mute.toString(1, 0, 1, false, false, ControlLawStringFormat()));
    const auto& online = lawAs<PelmorControlLaw>("PelmorOnline");
    EXPECT_EQ((std::vector<ZynString>{"Offline", "Pending", "Online"}), online.getEnums());
    EXPECT_EQ((std::vector<ZynString>{"Normal", "Inverted"}), lawAs<PelmorControlLaw>(112).getEnums());
    EXPECT_EQ((std::vector<ZynString>{"No", "Yes"}), lawAs<PelmorControlLaw>(116).getEnums());
}

TEST_F(PelmorTableTest, OutValuesShowAndReadBack)
{
    const ControlLawStringFormat f;
    const auto& gain = lawAs<PelmorGainControlLaw>(106);
    EXPECT_EQ("-inf", gain.toString(-280617, -280617, 300000, true, false, f));
    EXPECT_EQ("-80dB", gain.toString(-280617, -280617, 300000, false, false, f));
    EXPECT_EQ(-280617, gain.fromString("-inf"));
    EXPECT_EQ(-65000, gain.fromString("-6.5 dB"));

    const auto& notch = lawAs<PelmorScalarControlLaw>(126);
    EXPECT_EQ("Notch", notch.toString(-150001, -150000, 150000, true, false, f));
    EXPECT_EQ("-15dB", notch.toString(-150001, -150000, 150000, false, false, f));
    EXPECT_EQ(-150001, notch.fromString(" Notch "));
    EXPECT_EQ(-30000, notch.fromString("-3 dB"));

    const auto& decibelsOut = lawAs<PelmorScalarControlLaw>(109);
    EXPECT_EQ("out", decibelsOut.toString(-50000, -10000, 10000, true, false, f));
    EXPECT_DOUBLE_EQ(0.0, decibelsOut.toNormalized(0, -10000, 10000));
    int v = -50000;
    EXPECT_TRUE(decibelsOut.rangeCheckValue(-10000, 10000, true, false, v));
    EXPECT_EQ(0, v);
    // Only the whole text "out" is the out value.
    EXPECT_EQ(0, decibelsOut.fromString("out"));
    EXPECT_EQ(15000, decibelsOut.fromString("1.5 dB out of range"));

    const auto& threshold = lawAs<PelmorScalarControlLaw>(118);
    EXPECT_EQ("inf", threshold.toString(200000, kFullMin, 200000, false, true, f));

    EXPECT_EQ("0x1f", lawAs<PelmorHexControlLaw>(909).toString(31, 0, -1, false, false, f));
    EXPECT_EQ("0x0000001f", lawAs<PelmorHexControlLaw>(910).toString(31, 0, -1, false, false, f));
    EXPECT_EQ("Centre", lawAs<PelmorPanControlLaw>("PelmorPan").toString(5000, 0, 10000, true, true, f));
}
