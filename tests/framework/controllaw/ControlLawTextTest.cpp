// Text conversion of the typed law: enumeration names, out texts, automatic scales
// with unit names, and parsing numbers with unit words.
#include <gtest/gtest.h>

#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"

using Vorn::ControlLaw;
using Vorn::ControlLawStringFormat;
using Vorn::OutValue;
using Vorn::UnitsFormatter;
using Vorn::ZynString;
using Vorn::ZynValue;

namespace {

ControlLaw<float> floatLaw(const UnitsFormatter& f, float min, float max, OutValue<float> minOut = OutValue<float>(),
                           OutValue<float> maxOut = OutValue<float>())
{
    return ControlLaw<float>(f, min, max, minOut, maxOut);
}

ControlLaw<double> doubleLaw(const UnitsFormatter& f, double min, double max)
{
    return ControlLaw<double>(f, min, max, OutValue<double>(), OutValue<double>());
}

ControlLawStringFormat format(int precision, bool strip, bool units, UnitsFormatter::UnitsType scale)
{
    ControlLawStringFormat f;
    f.precision = precision;
    f.flags = (strip ? ControlLawStringFormat::STRIP_ZEROS : 0u) | (units ? ControlLawStringFormat::APPEND_UNITS : 0u);
    f.unitsType = scale;
    return f;
}

template <typename T>
ZynString show(const ControlLaw<T>& law, T value, const ControlLawStringFormat& f)
{
    return law.toString(value, law.getMin(), law.getMax(), false, false, f);
}

} // namespace

TEST(ControlLawText, AutomaticScaleAndUnitNames)
{
    const ControlLaw<double> hz = doubleLaw(Vorn::hzFormatter, -1e7, 1e7);
    const ControlLaw<double> secs = doubleLaw(Vorn::secondsFormatter, 0, 100);
    const ControlLaw<double> dB = doubleLaw(Vorn::dBFormatter, -1e4, 1e4);
    const ControlLawStringFormat autoUnits = format(6, true, true, UnitsFormatter::AUTO);
    struct Case {
        const ControlLaw<double>* law;
        double value;
        ControlLawStringFormat format;
        const char* text;
    };
    const Case cases[] = {
        {&hz, 999, autoUnits, "999Hz"},
        {&hz, 1000, autoUnits, "1kHz"},
        {&hz, 2500000, autoUnits, "2.5MHz"},
        {&hz, -2500, autoUnits, "-2.5kHz"},
        {&hz, 0, autoUnits, "0Hz"},
        {&hz, 1500, ControlLawStringFormat(), "1.5kHz"},
        {&hz, 500, format(6, true, true, UnitsFormatter::KILO), "0.5kHz"},
        {&hz, 1500, format(6, true, false, UnitsFormatter::AUTO), "1.5"},
        {&hz, 1500, format(2, false, true, UnitsFormatter::NORMAL), "1500.00Hz"},
        {&secs, 0.5, autoUnits, "500ms"},
        {&secs, 0.0005, autoUnits, "500us"},
        {&secs, 0.001, autoUnits, "1ms"},
        {&secs, 0, autoUnits, "0s"},
        {&secs, 1, autoUnits, "1s"},
        {&dB, -3, format(1, false, true, UnitsFormatter::AUTO), "-3.0dB"},
        {&dB, 2500, autoUnits, "2500dB"},
        {&dB, 2500, format(6, true, true, UnitsFormatter::MEGA), "2500dB"},
        {&dB, 0.25, format(3, true, true, UnitsFormatter::AUTO), "0.25dB"},
        // The precision of a format built in code is held to 0..20 as well.
        {&dB, 1.5, format(500, false, false, UnitsFormatter::AUTO), "1.50000000000000000000"},
        {&dB, 1.5, format(-3, false, false, UnitsFormatter::AUTO), "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, show(*c.law, c.value, c.format)) << c.text;
}

TEST(ControlLawText, DefaultFlagTakesEverythingFromTheLawsFormat)
{
    ControlLaw<float> gain = floatLaw(Vorn::dBFormatter, -200, 200);
    gain.getFormat().precision = 1;
    gain.getFormat().flags &= ~ControlLawStringFormat::STRIP_ZEROS;
    ControlLawStringFormat asked = format(4, true, false, UnitsFormatter::KILO);
    asked.flags |= ControlLawStringFormat::USE_DEFAULT;
    EXPECT_EQ("-3.0dB", show(gain, -3.0f, asked));
    EXPECT_EQ("-3dB", show(gain, -3.0f, format(4, true, true, UnitsFormatter::AUTO)));
}

TEST(ControlLawText, EnumerationNamesComeFirst)
{
    ControlLaw<float> l = floatLaw(Vorn::dBFormatter, 0, 10, OutValue<float>(0, "min"), OutValue<float>(10, "max"));
    l.addEnum("Off");
    l.addEnum("On");
    const ControlLawStringFormat f = format(6, true, true, UnitsFormatter::AUTO);
    EXPECT_EQ("Off", l.toString(0.7f, 0, 10, true, true, f));
    EXPECT_EQ("Off", l.toString(0.0f, 0, 10, true, true, f));
    EXPECT_EQ("On", l.toString(1.0f, 0, 10, true, true, f));
    EXPECT_EQ("2dB", l.toString(2.0f, 0, 10, true, true, f));
    EXPECT_EQ("max", l.toString(10.0f, 0, 10, true, true, f));
    // An enumerated law does not look its names up when reading text.
    EXPECT_EQ(0.0f, l.fromString("On"));
}

TEST(ControlLawText, OutTexts)
{
    const ControlLaw<float> gain =
        floatLaw(Vorn::dBFormatter, -100, 20, OutValue<float>(-101, "-inf"), OutValue<float>(21, "+max"));
    const ControlLawStringFormat f = format(1, true, true, UnitsFormatter::AUTO);
    struct Case {
        float value, lo, hi;
        bool useMinOut, useMaxOut;
        const char* text;
    };
    const Case cases[] = {
        {-80, -80, 20, true, false, "-inf"},  {-90, -80, 20, true, false, "-inf"},
        {-79, -80, 20, true, false, "-79dB"}, {-90, -120, 20, true, false, "-90dB"},
        {-100, -120, 20, true, false, "-inf"}, {-100, -100, 20, false, false, "-100dB"},
        {20, -100, 20, false, true, "+max"},  {20, -100, 20, false, false, "20dB"},
        {-100, -100, -100, true, true, "-inf"}, // both ends met: the min text wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, gain.toString(c.value, c.lo, c.hi, c.useMinOut, c.useMaxOut, f)) << c.text << c.value;
}

TEST(ControlLawText, TypedValuesAndPlainTypes)
{
    const ControlLaw<float> l = floatLaw(Vorn::hzFormatter, 0, 96000);
    const ControlLawStringFormat f;
    EXPECT_EQ("1.5kHz", l.toString(ZynValue(1500.0f), 0, 96000, false, false, f));
    EXPECT_EQ("5", l.toString(ZynValue(5), 0, 96000, false, false, f));

    ControlLaw<long long> l64(Vorn::hzFormatter, 0, 100, OutValue<long long>(0, "x"), OutValue<long long>());
    l64.addEnum("zero");
    EXPECT_EQ("123456789012", l64.toString(123456789012LL, 0, 100, true, true, f));
    EXPECT_EQ("0", l64.toString(0LL, 0, 100, true, true, f));
    EXPECT_EQ(123456789012LL, l64.fromString("123456789012 kHz"));

    ControlLaw<ZynString> text(Vorn::noUnits, "", "", OutValue<ZynString>(), OutValue<ZynString>());
    EXPECT_EQ("1.5 kHz", text.toString(ZynString("1.5 kHz"), "", "", false, false, f));
    EXPECT_EQ("1.5 kHz", text.fromString("1.5 kHz"));

    ControlLaw<Vorn::ZynBlock> block(Vorn::noUnits, Vorn::ZynBlock(), Vorn::ZynBlock(), OutValue<Vorn::ZynBlock>(),
                                     OutValue<Vorn::ZynBlock>());
    const Vorn::ZynBlock bytes = block.fromString("1 2[2] 255");
    EXPECT_EQ(4u, bytes.size());
    EXPECT_EQ("1 2 2 255", block.toString(bytes, Vorn::ZynBlock(), Vorn::ZynBlock(), false, false, f));
}

TEST(ControlLawText, ReadsNumbersWithUnitWords)
{
    const ControlLaw<float> hz = floatLaw(Vorn::hzFormatter, 0, 96000);
    const ControlLaw<float> secs = floatLaw(Vorn::secondsFormatter, 0, 100);
    const ControlLaw<float> dB = floatLaw(Vorn::dBFormatter, -200, 200);
    struct Case {
        const ControlLaw<float>* law;
        const char* text;
        float value;
    };
    const Case cases[] = {
        {&hz, "1.5kHz", 1500},
        {&hz, "1.5 kHz", 1500},
        {&hz, "  1.5k", 1500},
        {&hz, "1.5 KHZ", 1.5f},   // not an alias: the plain number
        {&hz, "2 MHz", 96000},    // scaled, then clamped into the law
        {&hz, "20 Hz", 20},
        {&hz, "1e3", 1000},
        {&hz, "1d3", 1},          // the d starts an unknown word
        {&hz, "", 0},
        {&hz, "abc", 0},
        {&hz, "-5", 0},
        {&secs, "500ms", 0.5f},
        {&secs, "2 m", 0.002f},
        {&secs, "10us", 1e-5f},
        {&dB, "-3.0dB", -3},
        {&dB, "-3.0 dB trailing", -3},
        {&dB, "+12", 12},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.value, c.law->fromString(c.text)) << c.text;
}

TEST(ControlLawText, OutTextsWhenReading)
{
    const ControlLaw<float> gain =
        floatLaw(Vorn::hzFormatter, -100, 20000, OutValue<float>(-101, "-inf"), OutValue<float>(20001, "max"));
    EXPECT_EQ(-101.0f, gain.fromString("-inf"));
    EXPECT_EQ(-101.0f, gain.fromString("gain at -inf now"));
    EXPECT_EQ(20001.0f, gain.fromString("max"));
    EXPECT_EQ(1000.0f, gain.fromString("1k -inf"));  // a scaled number wins over the out text
    EXPECT_EQ(-50.0f, gain.fromString("-50"));

    // An empty out text is contained in every text.
    const ControlLaw<float> empty = floatLaw(Vorn::hzFormatter, 0, 20000, OutValue<float>(-1, ""));
    EXPECT_EQ(-1.0f, empty.fromString("12"));
    EXPECT_EQ(1000.0f, empty.fromString("1 kHz"));
}

TEST(ControlLawText, WholeMatchingOutTextsNeedTheWholeInput)
{
    ControlLaw<float> gain = floatLaw(Vorn::dBFormatter, -200, 0, OutValue<float>(), OutValue<float>(0, "-"));
    gain.setOutTextWholeMatch(true);
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"-", 0}, {"  -\t", 0}, {"-20 dB", -20}, {"-20", -20}, {"-3.5dB -", -3.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.value, gain.fromString(c.text)) << '"' << c.text << '"';

    ControlLaw<float> low = floatLaw(Vorn::dBFormatter, -100, 20, OutValue<float>(-101, "-inf"));
    low.setOutTextWholeMatch(true);
    EXPECT_EQ(-101.0f, low.fromString(" -inf "));
    EXPECT_EQ(0.0f, low.fromString("gain at -inf now"));
}

TEST(ControlLawText, UnitWordsLongerThanNineteenCharactersNeverMatch)
{
    const UnitsFormatter f("u", "abcdefghijklmnopqrs", "zyxwvutsrqponmlkjihg", "", "");
    const ControlLaw<double> l(f, 0, 1e9, OutValue<double>(), OutValue<double>());
    EXPECT_EQ(1000.0, l.fromString("1abcdefghijklmnopqrs"));
    EXPECT_EQ(1.0, l.fromString("1 zyxwvutsrqponmlkjihg"));
}

TEST(ControlLawText, IntegerLawsRoundParsedNumbers)
{
    const ControlLaw<int> l(Vorn::dBFormatter, -10, 10, Vorn::OutValue<int>(), Vorn::OutValue<int>());
    EXPECT_EQ(3, l.fromString("2.5 dB"));
    EXPECT_EQ(-3, l.fromString("-2.5"));
    EXPECT_EQ("-3dB", l.toString(-3, -10, 10, false, false, ControlLawStringFormat()));
}

TEST(ControlLawText, SuggestedScaleMarks)
{
    ControlLaw<float> l = floatLaw(Vorn::hzFormatter, 0, 96000);
    ControlLaw<float>::UnitsMarkStream(l) << 16 << 1000 << 100 << 200000 << -5;
    l.addSuggestedScaleMarkFromString("1.5k");
    const std::vector<ZynValue>& marks = l.getSuggestedScaleMarks();
    const float expected[] = {16, 1000, 100, 96000, 0, 1500};
    ASSERT_EQ(6u, marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(Vorn::FLOAT32, marks[i].getZynDataType());
        EXPECT_EQ(expected[i], marks[i].get<float>());
    }
}
