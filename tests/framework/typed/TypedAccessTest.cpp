#include "FakeOwner.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace typedtest;

namespace {

// An object holding a UWORD, a FLOAT32 and a STRING state variable and two attributes.
struct Product {
    Product()
    {
        unsigned int counter = 1;
        for (SVDefinitionBase* d : std::vector<SVDefinitionBase*> { &uword, &float32, &text })
            d->initializeDefinitions(&owner, counter, CURRENT_STREAM_VERSION);
        owner.addSV(uword.createSV(1, "U", ""));
        owner.addSV(float32.createSV(2, "F", ""));
        owner.addSV(text.createSV(3, "T", ""));
        owner.addAttribute(new Attribute<unsigned char>(20, "Byte", 0, 200, 5));
        owner.addAttribute(new Attribute<ZynString>(21, "Name", "", "", "old"));
        owner.clear();
    }
    FakeOwner owner;
    SVDefinition<unsigned short> uword { 1, 0, "U", "", 0x10000, 1, 0, 1000, 0 };
    SVDefinition<float> float32 { 2, 0, "F", "", 0x10000, 1, 0.0f, 100.0f, 0.0f };
    SVDefinition<ZynString> text { 3, 0, "T", "", 0x10000, 1, "", "", "" };
};

}

TEST(TypedAccess, StateVariables)
{
    Product p;
    testing::internal::CaptureStdout();
    p.owner.setSVValue<unsigned short>(1, 300);
    EXPECT_EQ(p.owner.getSVValue<unsigned short>(1), 300);
    p.owner.setSVValue<int>(2, 42);
    p.owner.setSVValue<ZynString>(3, "hello");
    EXPECT_EQ(p.owner.getSVValue<ZynString>(3), "hello");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a converted set prints nothing";
    EXPECT_EQ(static_cast<SV<float>*>(p.owner.findSV(2, Admin))->peekStoredValue(), 42.0f);
    ASSERT_EQ(p.owner.changes.size(), 3u);
    EXPECT_EQ(p.owner.changes[1].svId, 2);
    EXPECT_EQ(p.owner.changes[1].userId, 1);

    testing::internal::CaptureStdout();
    EXPECT_THROW(p.owner.getSVValue<unsigned short>(2), BadSVTypeException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad Sv Type, Should be 6\n");

    testing::internal::CaptureStdout();
    EXPECT_THROW(p.owner.setSVValue<unsigned short>(9, 1), BadSVException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TypedAccess, Attributes)
{
    Product p;
    EXPECT_EQ(p.owner.getAttributeValue<unsigned char>(20), 5);
    testing::internal::CaptureStdout();
    EXPECT_THROW(p.owner.getAttributeValue<unsigned char>(21), BadAttributeTypeException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    p.owner.setAttributeValue<ZynString>(21, "new");
    EXPECT_EQ(p.owner.getAttributeValue<ZynString>(21), "new");
    p.owner.setAttributeValue<unsigned int>(20, 250);
    EXPECT_EQ(p.owner.getAttributeValue<unsigned char>(20), 200);
    EXPECT_EQ(p.owner.attributeChanges,
              (std::vector<std::pair<unsigned short, unsigned short>> { { 21, 1 }, { 20, 1 } }));
    EXPECT_THROW(p.owner.getAttributeValue<unsigned char>(99), BadAttributeException);
}
