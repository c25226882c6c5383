#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dspbrowser/CTindershotAddress.h"
#include "dspbrowser/IModuleBrowser.h"

using Kelverstone::String;

namespace {
std::vector<unsigned> wire(const CTindershotAddress& a)
{
    char bytes[CTindershotAddress::kMaxBytes];
    unsigned n = a.Serialize(bytes);
    EXPECT_EQ(n, a.GetSize());
    std::vector<unsigned> out;
    for (unsigned i = 0; i < n; ++i)
        out.push_back(static_cast<unsigned char>(bytes[i]));
    return out;
}
}

TEST(Address, BytesTextAndBack)
{
    const char bytes[] = {0x01, 0x02};
    CTindershotAddress a(bytes, 2);
    EXPECT_STREQ(a.GetString().c_str(), "0102");
    EXPECT_EQ(wire(a), (std::vector<unsigned>{0x01, 0x02}));
    EXPECT_EQ(CTindershotAddress(String("0102")), a);
    EXPECT_EQ(CTindershotAddress(String("01023")), a);  // an odd last digit is ignored
    EXPECT_EQ(wire(CTindershotAddress(String("0A0b"))), (std::vector<unsigned>{0x0A, 0x0B}));
    EXPECT_EQ(wire(CTindershotAddress(String("zz01"))), (std::vector<unsigned>{0x00, 0x01}));
}

TEST(Address, EmptyAddressIsTheRoot)
{
    CTindershotAddress root;
    char out[10];
    EXPECT_STREQ(root.GetString().c_str(), "");
    EXPECT_EQ(root.Serialize(out), 0u);
    const char one[] = {0x00};
    EXPECT_TRUE(root < CTindershotAddress(one, 1));
    EXPECT_FALSE(root < root);
}

TEST(Address, OrderIsByCountThenBytes)
{
    const char two[] = {0x7F, 0x7F};
    const char three[] = {0x00, 0x00, 0x00};
    EXPECT_TRUE(CTindershotAddress(two, 2) < CTindershotAddress(three, 3));
    EXPECT_FALSE(CTindershotAddress(three, 3) < CTindershotAddress(two, 2));
    const char lo[] = {0x01, 0x7F};
    const char hi[] = {0x02, 0x00};
    EXPECT_TRUE(CTindershotAddress(lo, 2) < CTindershotAddress(hi, 2));
    EXPECT_FALSE(CTindershotAddress(hi, 2) < CTindershotAddress(lo, 2));
    EXPECT_NE(CTindershotAddress(lo, 2), CTindershotAddress(hi, 2));
}

TEST(Address, CarriesA32BitValueInFiveGroups)
{
    CTindershotAddress v300(300u);
    EXPECT_EQ(wire(v300), (std::vector<unsigned>{0, 0, 0, 0x02, 0x2C}));
    EXPECT_EQ(v300.GetUint(), 300u);
    EXPECT_EQ(wire(CTindershotAddress(0xFFFFFFFFu)), (std::vector<unsigned>{0x0F, 0x7F, 0x7F, 0x7F, 0x7F}));
    EXPECT_EQ(CTindershotAddress(0xFFFFFFFFu).GetUint(), 0xFFFFFFFFu);
    EXPECT_EQ(wire(CTindershotAddress(static_cast<const void*>(nullptr))), (std::vector<unsigned>(5, 0)));

    const char four[] = {1, 2, 3, 4};
    EXPECT_EQ(CTindershotAddress(four, 4).GetUint(), 0u);

    const char three[] = {0x11, 0x22, 0x33};
    CTindershotAddress appended(three, 3);
    appended += 300u;
    EXPECT_EQ(wire(appended), (std::vector<unsigned>{0x11, 0x22, 0x33, 0, 0, 0, 0x02, 0x2C}));
}

TEST(Address, HoldsAtMostTenBytes)
{
    const char twelve[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    CTindershotAddress a(twelve, 12);
    EXPECT_EQ(a.GetSize(), 10u);
    EXPECT_EQ(wire(a), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(CTindershotAddress(String("0102030405060708090a0b0c")).GetSize(), 10u);

    const char six[] = {1, 2, 3, 4, 5, 6};
    CTindershotAddress b(six, 6);
    b += 1u;
    EXPECT_EQ(b.GetSize(), 10u);
}

TEST(Address, ReportsBytesWithTheTopBitSet)
{
    const char bytes[] = {0x01, static_cast<char>(0x85)};
    testing::internal::CaptureStderr();
    CTindershotAddress a(bytes, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "InitFromBytes: 01, 85, \n");
    EXPECT_EQ(a.GetSize(), 2u);
    EXPECT_EQ(wire(a), (std::vector<unsigned>{0x01, 0x85}));
}

TEST(Address, CharsRequiredAndNibbles)
{
    EXPECT_EQ(CTindershotAddress::GetCharsRequired(1), 2u);
    EXPECT_EQ(CTindershotAddress::GetCharsRequired(4), 5u);
    EXPECT_EQ(CTindershotAddress::GetCharsRequired(8), 10u);
    EXPECT_EQ(CTindershotAddress::GetCharsRequired(9), 11u);
    EXPECT_EQ(NibbleToAscii(0x1B), 'b');
    EXPECT_EQ(AsciiToNibble('F'), 15);
    EXPECT_EQ(AsciiToNibble('g'), 0);
}

TEST(Address, IdKindsCompareAsAddressesButDoNotMix)
{
    const char bytes[] = {0x05, 0x06};
    IModuleBrowser::ParamID param{CTindershotAddress(bytes, 2)};
    IModuleBrowser::MeterID meter{CTindershotAddress(bytes, 2)};
    EXPECT_TRUE(static_cast<const CTindershotAddress&>(param) == meter);
    static_assert(!std::is_convertible<IModuleBrowser::ParamID, IModuleBrowser::MeterID>::value,
                  "ids of one kind do not stand for another");
    static_assert(!std::is_convertible<IModuleBrowser::MeterID, IModuleBrowser::ModuleID>::value,
                  "ids of one kind do not stand for another");
    static_assert(std::is_convertible<IModuleBrowser::ModuleID, CTindershotAddress>::value,
                  "an id is its address");
}

TEST(NullLogTest, DoesNothing)
{
    NullLog log;
    log.Write("a");
    log.Error("b");
    EXPECT_FALSE(log.IsVerbose());
}
