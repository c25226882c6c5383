#include "framework/core/ZynDataType.h"

#include "framework/core/VornException.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vorn;

TEST(DataType, FromDoubleRoundsHalfAwayAndWrapsWithoutClamping)
{
    unsigned char ub = 0;
    signed char b = 0;
    short w = 0;
    unsigned short uw = 0;
    unsigned int ul = 0;
    fromDouble(2.5, ub);
    EXPECT_EQ(ub, 3);
    fromDouble(-2.5, b);
    EXPECT_EQ(b, -3);
    fromDouble(-0.4, w);
    EXPECT_EQ(w, 0);
    fromDouble(300.0, ub);
    EXPECT_EQ(ub, 44);
    fromDouble(200.0, b);
    EXPECT_EQ(b, -56);
    fromDouble(70000.0, uw);
    EXPECT_EQ(uw, 4464);
    fromDouble(2.9, ul);
    EXPECT_EQ(ul, 3u);
    ZynError e;
    fromDouble(2.9, e);
    EXPECT_EQ(e.code, 2u);
    long long l64 = 0;
    fromDouble(-1e10, l64);
    EXPECT_EQ(l64, -10000000000LL);
}

TEST(DataType, FromDoubleOutOfRangeAndNaNAreDefined)
{
    int l = 5;
    fromDouble(1e300, l);
    EXPECT_EQ(l, 2147483647);
    fromDouble(std::nan(""), l);
    EXPECT_EQ(l, 0);
    unsigned long long u = 5;
    fromDouble(1e300, u);
    EXPECT_EQ(u, ~0ULL);
    ZynError e;
    fromDouble(-3.0, e);
    EXPECT_EQ(e.code, 0u);
}

TEST(DataType, RoundAndDecibels)
{
    EXPECT_EQ(Vorn::round(2.5), 3.0);
    EXPECT_EQ(Vorn::round(-2.5), -3.0);
    EXPECT_EQ(Vorn::round(2.4999), 2.0);
    EXPECT_TRUE(std::signbit(Vorn::round(0.0)));
    EXPECT_DOUBLE_EQ(toDbs(10.0), 20.0);
    EXPECT_DOUBLE_EQ(fromDbs(20.0), 10.0);
    EXPECT_DOUBLE_EQ(fromDbs(toDbs(0.37)), 0.37);
}

TEST(DataType, NonNumericTypesIgnoreDoubles)
{
    ZynString s("abc");
    ZynBlock blk = ZynBlock::fromString("xy");
    ZynBigBlock big;
    big.push_back(1);
    EXPECT_EQ(toDouble(s), 0.0);
    EXPECT_EQ(toDouble(blk), 0.0);
    EXPECT_EQ(toDouble(big), 0.0);
    fromDouble(5.0, s);
    fromDouble(5.0, blk);
    fromDouble(5.0, big);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(blk.size(), 2u);
    EXPECT_EQ(big.size(), 1u);
    const char* p = "x";
    EXPECT_EQ(getZynDataType(p), STRING);
}

TEST(DataType, NumericalColumnAndIds)
{
    EXPECT_FALSE(isNumericalType(0LL));
    EXPECT_FALSE(isNumericalType(0ULL));
    EXPECT_TRUE(isNumericalType(ZynUnits()));
    EXPECT_TRUE(isNumericalType(ZynPercent()));
    EXPECT_TRUE(isNumericalType(ZynError()));
    EXPECT_TRUE(isNumericalType(1.0f));
    EXPECT_FALSE(isNumericalType(ZynString()));
    EXPECT_EQ(getZynDataType(ZynBigBlock()), BIGBLOCK);
    EXPECT_EQ(getZynDataType(ZynBlock()), BLOCK);
    EXPECT_EQ(getZynDataType((unsigned short)1), UWORD);
    EXPECT_EQ(zynDataTypeOf<float>(), FLOAT32);
}

TEST(DataType, Names)
{
    EXPECT_STREQ(getDataTypeName(UNITS), "Units");
    EXPECT_STREQ(getDataTypeName(BIGBLOCK), "BigBlock");
    EXPECT_STREQ(getDataTypeName(static_cast<ZynDataType>(13)), "UNKNOWN");
    EXPECT_STREQ(getDataTypeName(static_cast<ZynDataType>(200)), "UNKNOWN");
    EXPECT_TRUE(isValidDataType(127));
    EXPECT_FALSE(isValidDataType(124));
    EXPECT_FALSE(isValidDataType(128));
}

TEST(DataType, StartupRunsServicesInOrderAndShutdownInItsOwnOrder)
{
    std::string log;
    setFrameworkService(FrameworkService::VDFactory, [&] { log += "V"; }, [&] { log += "v"; });
    setFrameworkService(FrameworkService::ScriptManager, [&] { log += "S"; }, [&] { log += "s"; });
    setFrameworkService(FrameworkService::ControlLawFactory, [&] { log += "C"; }, [&] { log += "c"; });
    startup();
    shutdown();
    EXPECT_EQ(log, "SCVcvs");
    for (auto s : { FrameworkService::VDFactory, FrameworkService::ScriptManager, FrameworkService::ControlLawFactory })
        setFrameworkService(s, nullptr, nullptr);
}
