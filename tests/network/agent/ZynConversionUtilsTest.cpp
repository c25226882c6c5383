// Object-model values in their wire form, and the venue table as the protocol carries it.
#include "network/agent/ZynConversionUtils.h"

#include "framework/core/VornException.h"
#include "framework/core/ZynBlock.h"
#include "framework/objects/VenueTable.h"
#include "network/messages/VenueTable.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zynbuslibrary;

namespace {

constexpr DataType UNTOUCHED = static_cast<DataType>(99);

struct IntCase {
    const char* what;
    Vorn::ZynValue value;
    DataType code;      // convertVornDataType
    int number;         // convertZynValue (int)
    DataType typeAfter; // the type it leaves
};

} // namespace

TEST(ZynConversionUtilsTest, NumbersTravelInTheirWidthWithTheirCode)
{
    const std::vector<IntCase> cases = {
        {"LONG -3", Vorn::ZynValue(-3), DT_LONG, static_cast<int>(0xFFFFFFFDu), DT_LONG},
        {"WORD -5", Vorn::ZynValue(static_cast<short>(-5)), DT_WORD, -5, DT_WORD},
        {"ULONG top", Vorn::ZynValue(4294967295u), DT_ULONG, static_cast<int>(0xFFFFFFFFu), DT_ULONG},
        {"UBYTE", Vorn::ZynValue(static_cast<unsigned char>(200)), DT_UBYTE, 200, DT_UBYTE},
        {"FLOAT32 2.9", Vorn::ZynValue(2.9f), DT_FLOAT32, 2, UNTOUCHED},
        {"FLOAT64 -2.9", Vorn::ZynValue(-2.9), DT_FLOAT64, -2, UNTOUCHED},
        // A percent travels as a UWORD number; its own code is the conversion's 13.
        {"percent", Vorn::ZynValue(Vorn::ZynPercent(40)), static_cast<DataType>(13), 40, DT_UWORD},
        {"units", Vorn::ZynValue(Vorn::UNITS), DT_ULONG, 0, UNTOUCHED},
        {"error", Vorn::ZynValue(Vorn::ERROR), DT_ULONG, 0, UNTOUCHED},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.code, ZynConversionUtils::convertVornDataType(c.value));
        DataType type = UNTOUCHED;
        int number = 0;
        ZynConversionUtils::convertZynValue(c.value, type, number);
        EXPECT_EQ(c.number, number);
        EXPECT_EQ(c.typeAfter, type);
    }
}

TEST(ZynConversionUtilsTest, EachConverterTouchesOnlyWhatItHandles)
{
    // 64-bit numbers exactly, all 64 bits; a 32-bit value writes nothing.
    DataType type = UNTOUCHED;
    long long wide = 7;
    ZynConversionUtils::convertZynValue(Vorn::ZynValue(std::numeric_limits<unsigned long long>::max()), type, wide);
    EXPECT_EQ(DT_ULONG64, type);
    EXPECT_EQ(-1LL, wide);
    type = UNTOUCHED;
    wide = 7;
    ZynConversionUtils::convertZynValue(Vorn::ZynValue(5), type, wide);
    EXPECT_EQ(UNTOUCHED, type);
    EXPECT_EQ(7, wide);

    // The float and text forms of any value, the type only for their own.
    double real = 0;
    ZynConversionUtils::convertFloat(Vorn::ZynValue(12), type, real);
    EXPECT_EQ(12.0, real);
    EXPECT_EQ(UNTOUCHED, type);
    STRING text;
    ZynConversionUtils::convertString(Vorn::ZynValue(12), type, text);
    EXPECT_EQ(STRING("12"), text);
    EXPECT_EQ(UNTOUCHED, type);
    ZynConversionUtils::convertString(Vorn::ZynValue(Vorn::ZynString("desk")), type, text);
    EXPECT_EQ(STRING("desk"), text);
    EXPECT_EQ(DT_STRING, type);

    // Blocks only from blocks.
    std::vector<unsigned char> bytes;
    type = UNTOUCHED;
    EXPECT_THROW(ZynConversionUtils::convertBlock(Vorn::ZynValue(3), type, bytes), Vorn::ZynValueTypeException);
    EXPECT_EQ(UNTOUCHED, type);
    EXPECT_TRUE(bytes.empty());
    ZynConversionUtils::convertBlock(Vorn::ZynValue(Vorn::ZynBlock(Vorn::ByteString {1, 2, 3})), type, bytes);
    EXPECT_EQ((std::vector<unsigned char> {1, 2, 3}), bytes);
    EXPECT_EQ(DT_BLOCK, type);
}

TEST(ZynConversionUtilsTest, VenueTablesKeepTheirKindOfRecallId)
{
    // An empty table of texts, and of numbers.
    Vorn::VenueTable empty(Vorn::STRING);
    VenueTable converted;
    ZynConversionUtils::convertVenueTable(empty, converted);
    EXPECT_EQ(DT_STRING, converted.getRecallDataType());
    EXPECT_TRUE(converted.getVenueRecallMap().empty());

    // A numeric table loses the texts of its actions; one action listed twice arrives once.
    Vorn::VenueTable numeric(Vorn::UWORD);
    Vorn::LocalAction scene(12, Vorn::ZynString("ignored"), 3, Vorn::LocalAction::SCENE);
    Vorn::LocalAction again(12, Vorn::ZynString("other"), 3, Vorn::LocalAction::SCENE);
    numeric.addLocalAction(7, scene);
    numeric.addLocalAction(7, again);
    VenueTable numbers;
    ZynConversionUtils::convertVenueTable(numeric, numbers);
    EXPECT_EQ(DT_UWORD, numbers.getRecallDataType());
    ASSERT_EQ(1u, numbers.getVenueRecallMap().count(7));
    const std::vector<LocalAction>& actions = numbers.getVenueRecallMap().at(7);
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(LocalAction(12, STRING(), 3, LOCAL_ACTION_SCENE), actions[0]);

    // A text table loses the numeric ids.
    Vorn::VenueTable texts(Vorn::STRING);
    Vorn::LocalAction preset(9, Vorn::ZynString("Evening"), 4, Vorn::LocalAction::PRESET);
    texts.addLocalAction(2, preset);
    VenueTable named;
    ZynConversionUtils::convertVenueTable(texts, named);
    EXPECT_EQ(DT_STRING, named.getRecallDataType());
    ASSERT_EQ(1u, named.getVenueRecallMap().at(2).size());
    EXPECT_EQ(LocalAction(0, STRING("Evening"), 4, LOCAL_ACTION_PRESET), named.getVenueRecallMap().at(2)[0]);
}
