// The registry of laws by id and name, and the built-in laws it starts with.
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "framework/controllaw/ControlLawFactory.h"
#include "framework/controllaw/DefaultControlLaws.h"
#include "framework/controllaw/LogControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"
#include "framework/core/VornException.h"

using Vorn::ControlLaw;
using Vorn::ControlLawBase;
using Vorn::ControlLawFactory;
using Vorn::OutValue;
using Vorn::ZynString;

namespace {

// A law that counts its deletions.
struct CountedLaw : ControlLaw<int> {
    explicit CountedLaw(int& deletions)
        : ControlLaw<int>(Vorn::noUnits, 0, 1, OutValue<int>(), OutValue<int>()), deletions(deletions)
    {
    }
    ~CountedLaw() override { ++deletions; }
    int& deletions;
};

class ControlLawFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { ControlLawFactory::shutdown(); }
    void TearDown() override { ControlLawFactory::shutdown(); }
};

template <typename T>
const ControlLaw<T>& typed(uint16_t id)
{
    const ControlLaw<T>* law = dynamic_cast<const ControlLaw<T>*>(ControlLawFactory::getControlLaw(id));
    if (!law)
        throw std::runtime_error("law of another type");
    return *law;
}

std::string message(uint16_t id)
{
    try {
        ControlLawFactory::getControlLaw(id);
    } catch (const Vorn::BadSVTypeException& e) {
        return e.what();
    }
    return "no exception";
}

std::string message(const ZynString& name)
{
    try {
        ControlLawFactory::getSVClassID(name);
    } catch (const Vorn::BadSVTypeException& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace

TEST_F(ControlLawFactoryTest, UnknownIdsAndNamesThrow)
{
    EXPECT_FALSE(ControlLawFactory::hasControlLaw(1500));
    EXPECT_FALSE(ControlLawFactory::hasControlLaw(ZynString("FLOAT32")));
    EXPECT_EQ("SV type missmatch. SV id = 1500", message(1500));
    EXPECT_EQ("SV type missmatch. SV className = ", message(ZynString("")));
    EXPECT_EQ("SV type missmatch. SV className = Gain", message(ZynString("Gain")));
    EXPECT_THROW(ControlLawFactory::getControlLaw(ZynString("Gain")), Vorn::BadSVTypeException);
    EXPECT_TRUE(ControlLawFactory::getIDMap().empty());
    EXPECT_TRUE(ControlLawFactory::getNameMap().empty());
}

TEST_F(ControlLawFactoryTest, ReplacingAnIdDeletesTheOldLawOnce)
{
    int deletionsA = 0, deletionsB = 0;
    auto* a = new CountedLaw(deletionsA);
    auto* b = new CountedLaw(deletionsB);
    ControlLawFactory::addControlLaw(733, a, "Gain1");
    ControlLawFactory::addControlLaw(733, b, "Gain2");
    EXPECT_EQ(1, deletionsA);
    EXPECT_EQ(b, ControlLawFactory::getControlLaw(ZynString("Gain1")));
    EXPECT_EQ(b, ControlLawFactory::getControlLaw(ZynString("Gain2")));
    EXPECT_EQ(b, ControlLawFactory::getControlLaw(733));
    EXPECT_EQ(733, ControlLawFactory::getSVClassID("Gain1"));

    // Registering the stored law again keeps it alive.
    ControlLawFactory::addControlLaw(733, b);
    EXPECT_EQ(0, deletionsB);

    ControlLawFactory::shutdown();
    EXPECT_EQ(1, deletionsA);
    EXPECT_EQ(1, deletionsB);
    EXPECT_FALSE(ControlLawFactory::hasControlLaw(733));
    EXPECT_FALSE(ControlLawFactory::hasControlLaw(ZynString("Gain1")));
    ControlLawFactory::shutdown();
    EXPECT_EQ(1, deletionsB);
}

TEST_F(ControlLawFactoryTest, NamesMoveToTheLatestIdAndAreCaseSensitive)
{
    int deletions = 0;
    auto* ten = new CountedLaw(deletions);
    auto* eleven = new CountedLaw(deletions);
    ControlLawFactory::addControlLaw(10, ten, "Gain1");
    ControlLawFactory::addControlLaw(11, eleven, "Gain1");
    EXPECT_EQ(11, ControlLawFactory::getSVClassID("Gain1"));
    EXPECT_EQ(ten, ControlLawFactory::getControlLaw(10));
    EXPECT_EQ(0, deletions);
    EXPECT_FALSE(ControlLawFactory::hasControlLaw(ZynString("gain1")));

    // A law without a name, and a null law.
    ControlLawFactory::addControlLaw(12, nullptr);
    EXPECT_TRUE(ControlLawFactory::hasControlLaw(12));
    EXPECT_EQ(nullptr, ControlLawFactory::getControlLaw(12));
    ControlLawFactory::addControlLaw(12, new CountedLaw(deletions));
    EXPECT_EQ(0, deletions);
    ControlLawFactory::addControlLaw(13, nullptr, "Nothing");
    EXPECT_EQ(nullptr, ControlLawFactory::getControlLaw(ZynString("Nothing")));
    ControlLawFactory::shutdown();
    EXPECT_EQ(3, deletions);
}

TEST_F(ControlLawFactoryTest, BuiltInLawsByIdAndName)
{
    ControlLawFactory::startup();
    struct Case {
        uint16_t id;
        const char* name;
        Vorn::ZynDataType type;
    };
    const Case cases[] = {
        {1500, "BYTE", Vorn::BYTE},         {1501, "UBYTE", Vorn::UBYTE},
        {1502, "WORD", Vorn::WORD},         {1503, "UWORD", Vorn::UWORD},
        {1504, "LONG", Vorn::LONG},         {1505, "ULONG", Vorn::ULONG},
        {1506, "FLOAT32", Vorn::FLOAT32},   {1507, "FLOAT64", Vorn::FLOAT64},
        {1508, "BLOCK", Vorn::BLOCK},       {1509, "STRING", Vorn::STRING},
        {1510, "LONG64", Vorn::LONG64},     {1511, "ULONG64", Vorn::ULONG64},
        {1512, "BIGBLOCK", Vorn::BIGBLOCK}, {1513, "UNITS", Vorn::UNITS},
        {1514, "PERCENT", Vorn::PERCENT},   {1515, "ERROR", Vorn::ERROR},
        {1600, "OnOff", Vorn::BYTE},        {1601, "FloatFrequency", Vorn::FLOAT32},
        {1604, "Time", Vorn::FLOAT32},      {1606, "LinearGain", Vorn::FLOAT32},
        {1610, "LinearPercent", Vorn::FLOAT32}, {1611, "LinearFloatFrequency", Vorn::FLOAT32},
        {1612, "LineardBu", Vorn::FLOAT32}, {1613, "TempCelsius", Vorn::FLOAT32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, ControlLawFactory::getSVClassID(c.name)) << c.name;
        const ControlLawBase* law = ControlLawFactory::getControlLaw(c.id);
        ASSERT_NE(nullptr, law) << c.name;
        EXPECT_EQ(law, ControlLawFactory::getControlLaw(ZynString(c.name)));
        EXPECT_EQ(c.type, law->getZynDataType()) << c.name;
    }
    EXPECT_EQ(24u, ControlLawFactory::getIDMap().size());
    for (uint16_t absent : {1602, 1603, 1605, 1607, 1608, 1609, 1516, 1499, 1614})
        EXPECT_FALSE(ControlLawFactory::hasControlLaw(absent)) << absent;
    EXPECT_THROW(ControlLawFactory::getSVClassID("Float32"), Vorn::BadSVTypeException);

    // startup after shutdown registers everything again.
    ControlLawFactory::shutdown();
    ControlLawFactory::startup();
    EXPECT_TRUE(ControlLawFactory::hasControlLaw(1613));
}

TEST_F(ControlLawFactoryTest, BuiltInRangesAndSettings)
{
    ControlLawFactory::startup();
    EXPECT_EQ(-128, typed<signed char>(1500).getMin());
    EXPECT_EQ(65535, typed<unsigned short>(1503).getMax());
    EXPECT_EQ(std::numeric_limits<int>::lowest(), typed<int>(1504).getMin());
    EXPECT_EQ(4294967295u, typed<unsigned int>(1505).getMax());
    EXPECT_EQ(std::numeric_limits<unsigned long long>::max(), typed<unsigned long long>(1511).getMax());
    EXPECT_EQ(3.4e38f, typed<float>(1506).getMax());
    EXPECT_NE(std::numeric_limits<float>::max(), typed<float>(1506).getMax());
    EXPECT_EQ(-3.4e38f, typed<float>(1506).getMin());
    EXPECT_EQ(1.7e308, typed<double>(1507).getMax());
    EXPECT_EQ(-1.7e308, typed<Vorn::ZynUnits>(1513).getMin().value);
    EXPECT_EQ(1.7e308, typed<Vorn::ZynPercent>(1514).getMax().value);
    EXPECT_EQ(0u, typed<Vorn::ZynError>(1515).getMin().code);
    EXPECT_EQ(0u, typed<Vorn::ZynError>(1515).getMax().code);
    EXPECT_TRUE(typed<ZynString>(1509).getMax().empty());

    for (const auto& entry : ControlLawFactory::getIDMap()) {
        const ControlLawBase& law = *entry.second;
        EXPECT_FALSE(law.hasMinOut()) << entry.first;
        EXPECT_FALSE(law.hasMaxOut()) << entry.first;
        EXPECT_EQ(1.0, law.getScale()) << entry.first;
        EXPECT_EQ(0.0, law.getOffset()) << entry.first;
    }

    const ControlLaw<signed char>& onOff = typed<signed char>(1600);
    ASSERT_EQ(2u, onOff.getEnums().size());
    EXPECT_EQ("Off", onOff.getEnums()[0]);
    EXPECT_EQ("On", onOff.getEnums()[1]);
    EXPECT_EQ(0, onOff.getMin());
    EXPECT_EQ(1, onOff.getMax());

    const ControlLaw<float>& gain = typed<float>(1606);
    const float gainMarks[] = {0, -50, 50, -20, 20, -10, 10};
    ASSERT_EQ(7u, gain.getSuggestedScaleMarks().size());
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(gainMarks[i], gain.getSuggestedScaleMarks()[i].get<float>());
    EXPECT_EQ(".1fU[A]", Vorn::ControlLawStringFormat(gain.getFormat()).toString());
    EXPECT_EQ(7u, typed<float>(1612).getSuggestedScaleMarks().size());
    EXPECT_EQ(3u, typed<float>(1613).getSuggestedScaleMarks().size());
    EXPECT_EQ(10u, typed<float>(1611).getSuggestedScaleMarks().size());
    EXPECT_EQ(200.0f, typed<float>(1611).getSuggestedScaleMarks()[9].get<float>());
    EXPECT_NE(nullptr, dynamic_cast<const Vorn::LogControlLaw<float>*>(&typed<float>(1601)));
    EXPECT_EQ(nullptr, dynamic_cast<const Vorn::LogControlLaw<float>*>(&typed<float>(1611)));
    EXPECT_EQ(".6fZU[A]", Vorn::ControlLawStringFormat(typed<float>(1604).getFormat()).toString());

    // The texts users see and type through the built-in laws.
    const Vorn::ControlLawStringFormat asLaw;
    struct Text {
        uint16_t id;
        float value;
        const char* text;
    };
    const Text texts[] = {
        {1606, -3, "-3.0dB"},  {1606, 0, "0.0dB"},   {1611, 1500, "1.5kHz"}, {1601, 20000, "20kHz"},
        {1604, 0.5f, "500ms"}, {1612, 4, "4.0dBu"}, {1613, 21.5f, "21.5C"},  {1610, 12.5f, "12.5%"},
    };
    for (const Text& t : texts) {
        const ControlLaw<float>& law = typed<float>(t.id);
        EXPECT_EQ(t.text, law.toString(t.value, law.getMin(), law.getMax(), false, false, asLaw)) << t.text;
        EXPECT_FLOAT_EQ(t.value, law.fromString(t.text)) << t.text;
    }
    EXPECT_EQ("On", onOff.toString(1, 0, 1, false, false, asLaw));
}

TEST(DefaultControlLaws, MatchTheRegisteredLawsExceptUnitsAndPercent)
{
    std::unique_ptr<ControlLaw<Vorn::ZynUnits>> units(Vorn::makeDefaultControlLaw<Vorn::ZynUnits>());
    EXPECT_EQ(0.0, units->getMin().value);
    EXPECT_EQ(0.0, units->getMax().value);
    std::unique_ptr<ControlLaw<Vorn::ZynPercent>> percent(Vorn::makeDefaultControlLaw<Vorn::ZynPercent>());
    EXPECT_EQ(0.0, percent->getMax().value);
    std::unique_ptr<ControlLaw<unsigned char>> ubyte(Vorn::makeDefaultControlLaw<unsigned char>());
    EXPECT_EQ(255.0, ubyte->toUnits(static_cast<unsigned char>(255)));
    EXPECT_FALSE(ubyte->hasMinOut());
    EXPECT_FALSE(ubyte->hasMaxOut());
    EXPECT_FALSE(ubyte->getUnitsFormatter().supportsType(Vorn::UnitsFormatter::NORMAL));
    std::unique_ptr<ControlLaw<float>> f32(Vorn::makeDefaultControlLaw<float>());
    EXPECT_EQ(3.4e38f, f32->getMax());
    std::unique_ptr<ControlLaw<ZynString>> text(Vorn::makeDefaultControlLaw<ZynString>());
    EXPECT_EQ(Vorn::STRING, text->getZynDataType());
}
