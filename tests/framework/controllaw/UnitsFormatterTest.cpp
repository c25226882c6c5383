#include <gtest/gtest.h>

#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/controllaw/StandardFormatters.h"
#include "framework/controllaw/UnitsFormatter.h"

using Vorn::ControlLawStringFormat;
using Vorn::UnitsFormatter;
using Vorn::ZynString;

namespace {

ZynString formatText(ControlLawStringFormat format)
{
    return format.toString();
}

} // namespace

TEST(UnitsFormatter, TokenisesCommaListsWithoutTrimming)
{
    UnitsFormatter hz("Hz,hz,hertz,Hertz");
    for (const char* alias : {"Hz", "hz", "hertz", "Hertz"}) {
        EXPECT_TRUE(hz.isUnits(alias)) << alias;
        EXPECT_EQ(UnitsFormatter::NORMAL, hz.getType(alias)) << alias;
    }
    EXPECT_EQ("Hz", hz.format(UnitsFormatter::NORMAL, false));
    EXPECT_EQ("", hz.format(UnitsFormatter::MILLI, false));

    UnitsFormatter octave("Oct,oct, Ocatave, octave");
    EXPECT_TRUE(octave.isUnits(" octave"));
    EXPECT_TRUE(octave.isUnits(" Ocatave"));
    EXPECT_FALSE(octave.isUnits("octave"));
    EXPECT_EQ("Oct", octave.format(UnitsFormatter::NORMAL, false));

    // Empty pieces are skipped and the first real piece names the scale.
    UnitsFormatter lone(",,dB,", "", "", "", "");
    EXPECT_TRUE(lone.isUnits("dB"));
    EXPECT_FALSE(lone.isUnits(""));
    EXPECT_EQ("dB", lone.format(UnitsFormatter::NORMAL, false));
}

TEST(UnitsFormatter, LaterListTakesASharedAliasButNeverRenamesAScale)
{
    UnitsFormatter f("x,m", "", "", "m,mm", "");
    EXPECT_EQ(UnitsFormatter::MILLI, f.getType("m"));
    EXPECT_EQ("x", f.format(UnitsFormatter::NORMAL, false));
    EXPECT_EQ("m", f.format(UnitsFormatter::MILLI, false));

    f.tokeniseUnits("y", UnitsFormatter::NORMAL);
    EXPECT_EQ("x", f.format(UnitsFormatter::NORMAL, false));
    EXPECT_EQ(UnitsFormatter::NORMAL, f.getType("y"));
}

TEST(UnitsFormatter, UnknownTextAndOutOfTableScales)
{
    EXPECT_EQ(UnitsFormatter::NORMAL, Vorn::hzFormatter.getType("HZ"));
    EXPECT_EQ(UnitsFormatter::NORMAL, Vorn::hzFormatter.getType(""));
    EXPECT_FALSE(Vorn::hzFormatter.isUnits(""));
    EXPECT_FALSE(Vorn::hzFormatter.supportsType(UnitsFormatter::AUTO));
    EXPECT_EQ("", Vorn::hzFormatter.format(UnitsFormatter::AUTO, false));
    // A scale outside the table answers as unnamed instead of reading past it.
    EXPECT_FALSE(Vorn::hzFormatter.supportsType(static_cast<UnitsFormatter::UnitsType>(9)));
    EXPECT_EQ("", Vorn::hzFormatter.format(static_cast<UnitsFormatter::UnitsType>(-1), false));
    UnitsFormatter copy(Vorn::hzFormatter);
    EXPECT_EQ("MHz", copy.format(UnitsFormatter::MEGA, false));
    EXPECT_EQ(UnitsFormatter::KILO, copy.getType("k"));
}

TEST(StandardFormatters, AliasesAndScales)
{
    struct Case {
        const UnitsFormatter* formatter;
        const char* text;
        UnitsFormatter::UnitsType type;
        bool alias;
    };
    const Case cases[] = {
        {&Vorn::hzFormatter, "k", UnitsFormatter::KILO, true},
        {&Vorn::hzFormatter, "K", UnitsFormatter::KILO, true},
        {&Vorn::hzFormatter, "m", UnitsFormatter::MEGA, true},
        {&Vorn::hzFormatter, "M", UnitsFormatter::MEGA, true},
        {&Vorn::hzFormatter, "Hertz", UnitsFormatter::NORMAL, true},
        {&Vorn::hzFormatter, "HZ", UnitsFormatter::NORMAL, false},
        {&Vorn::secondsFormatter, "m", UnitsFormatter::MILLI, true},
        {&Vorn::secondsFormatter, "u", UnitsFormatter::MICRO, true},
        {&Vorn::secondsFormatter, "secs", UnitsFormatter::NORMAL, true},
        {&Vorn::metresFormatter, "M", UnitsFormatter::NORMAL, true},
        {&Vorn::octaveFormatter, "oct", UnitsFormatter::NORMAL, true},
        {&Vorn::octaveFormatter, "octave", UnitsFormatter::NORMAL, false},
        {&Vorn::degreesFormatter, "degrees", UnitsFormatter::NORMAL, false},
        {&Vorn::degreesFormatter, " degrees", UnitsFormatter::NORMAL, true},
        {&Vorn::noUnits, "Hz", UnitsFormatter::NORMAL, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type, c.formatter->getType(c.text)) << c.text;
        EXPECT_EQ(c.alias, c.formatter->isUnits(c.text)) << c.text;
    }

    struct Names {
        const UnitsFormatter* formatter;
        const char* names[5]; // MEGA, KILO, NORMAL, MILLI, MICRO; "" = unsupported
    };
    const Names names[] = {
        {&Vorn::noUnits, {"", "", "", "", ""}},
        {&Vorn::hzFormatter, {"MHz", "kHz", "Hz", "", ""}},
        {&Vorn::secondsFormatter, {"", "", "s", "ms", "us"}},
        {&Vorn::metresFormatter, {"", "", "m", "", ""}},
        {&Vorn::dBFormatter, {"", "", "dB", "", ""}},
        {&Vorn::dBuFormatter, {"", "", "dBu", "", ""}},
        {&Vorn::ratioFormatter, {"", "", ":1", "", ""}},
        {&Vorn::percentFormatter, {"", "", "%", "", ""}},
        {&Vorn::feetFormatter, {"", "", "ft", "", ""}},
        {&Vorn::slopeFormatter, {"", "", "dB/Oct", "", ""}},
        {&Vorn::degreesFormatter, {"", "", "Degrees", "", ""}},
        {&Vorn::dbSpeedFormatter, {"", "", "dB/s", "", ""}},
        {&Vorn::dBFSFormatter, {"", "", "dBFS", "", ""}},
        {&Vorn::tempcFormatter, {"", "", "C", "", ""}},
        {&Vorn::octaveFormatter, {"", "", "Oct", "", ""}},
    };
    for (const Names& n : names) {
        for (int t = 0; t < 5; ++t) {
            const auto type = static_cast<UnitsFormatter::UnitsType>(t);
            EXPECT_EQ(n.names[t], n.formatter->format(type, false)) << n.names[2] << " scale " << t;
            EXPECT_EQ(n.names[t][0] != '\0', n.formatter->supportsType(type)) << n.names[2] << " scale " << t;
        }
        EXPECT_FALSE(n.formatter->supportsType(UnitsFormatter::AUTO));
    }
}

TEST(ControlLawStringFormat, DefaultTextAndFlags)
{
    ControlLawStringFormat format;
    EXPECT_EQ(6, format.precision);
    EXPECT_EQ(0x30001u, format.flags);
    EXPECT_EQ(UnitsFormatter::AUTO, format.unitsType);
    EXPECT_EQ(".6fZUD[A]", formatText(format));
}

TEST(ControlLawStringFormat, ReadsAndWritesText)
{
    struct Case {
        const char* text;
        UnitsFormatter::UnitsType startScale;
        int precision;
        unsigned int flags;
        UnitsFormatter::UnitsType scale;
        const char* written;
    };
    const Case cases[] = {
        {".2fU[K]", UnitsFormatter::AUTO, 2, 0x20000, UnitsFormatter::KILO, ".2fU[K]"},
        {".3e", UnitsFormatter::MILLI, 3, 0x2, UnitsFormatter::MILLI, ".3e[m]"},
        {".6f[Km]", UnitsFormatter::AUTO, 6, 0, UnitsFormatter::MILLI, ".6f[m]"},
        {".6f[x]", UnitsFormatter::NORMAL, 6, 0, UnitsFormatter::NORMAL, ".6f[N]"},
        {".6f[", UnitsFormatter::MICRO, 6, 0, UnitsFormatter::MICRO, ".6f[u]"},
        {" . 1 f Z U D [ M ]", UnitsFormatter::AUTO, 1, 0x30001, UnitsFormatter::MEGA, ".1fZUD[M]"},
        {".4fQ[A]", UnitsFormatter::KILO, 4, 0, UnitsFormatter::AUTO, ".4f[A]"},
        // Console users type these: the precision stays within 0..20.
        {".999999999fZ", UnitsFormatter::AUTO, 20, 0x1, UnitsFormatter::AUTO, ".20fZ[A]"},
        {".-5f", UnitsFormatter::AUTO, 0, 0, UnitsFormatter::AUTO, ".0f[A]"},
    };
    for (const Case& c : cases) {
        ControlLawStringFormat format;
        format.unitsType = c.startScale;
        format.fromString(c.text);
        EXPECT_EQ(c.precision, format.precision) << c.text;
        EXPECT_EQ(c.flags, format.flags) << c.text;
        EXPECT_EQ(c.scale, format.unitsType) << c.text;
        EXPECT_EQ(c.written, formatText(format)) << c.text;
    }
}

TEST(ControlLawStringFormat, OutOfTableScaleWritesNoBracket)
{
    ControlLawStringFormat format;
    format.unitsType = static_cast<UnitsFormatter::UnitsType>(7);
    EXPECT_EQ(".6fZUD", formatText(format));
}
