#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/ObjectSecurity.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace Vorn;

namespace {

std::string hex(ZynMemoryStream& s)
{
    std::ostringstream out;
    const auto& data = s.getData();
    for (std::size_t i = 0; i < data.size(); ++i) {
        static const char digits[] = "0123456789ABCDEF";
        out << (i ? " " : "") << digits[data[i] >> 4] << digits[data[i] & 0xF];
    }
    return out.str();
}

}

TEST(ObjectSecurity, NewObjectGrantsOnlyTheBuiltInUser)
{
    ObjectSecurity security;
    EXPECT_EQ(security.getUserPermissions(0, 0xFFFFFFFF), 0u);
    EXPECT_EQ(security.getUserPermissions(1, 0x30003), 0x30003u);
    EXPECT_EQ(security.getUserPermissions(7, 0xFFFFFFFF), 0u);
    EXPECT_EQ(security.getSVUserPermissions(0, 3, 0x30000), 0u);
    EXPECT_EQ(security.getSVUserPermissions(1, 3, 0x30000), 0x30000u);
    EXPECT_EQ(security.getSVUserPermissions(7, 3, 0x30000), 0u);

    ZynMemoryStream s;
    security.serialize(s);
    EXPECT_EQ(hex(s), "00 00 00 02 00 00 00 00 FF FF FF FF 00 00 00 00");
}

TEST(ObjectSecurity, StateVariableMasksAddToTheObjectMaskInAnyLookupOrder)
{
    // The answers must not depend on what the one-entry cache held before.
    using Lookup = std::pair<unsigned short, unsigned int>; // SV id, expected answer
    const std::vector<std::vector<Lookup>> orders = {
        { { 10, 0x30000 }, { 11, 0x10000 }, { 10, 0x30000 } },
        { { 11, 0x10000 }, { 10, 0x30000 }, { 11, 0x10000 } },
        { { 10, 0x30000 }, { 10, 0x30000 }, { 11, 0x10000 }, { 11, 0x10000 } },
    };
    for (const auto& order : orders) {
        ObjectSecurity security;
        security.setUserPermissions(2, 0x10000);
        security.setSVUserPermissions(2, 10, 0x20000);
        for (const auto& lookup : order)
            EXPECT_EQ(security.getSVUserPermissions(2, lookup.first, 0x30000), lookup.second) << lookup.first;
    }
}

TEST(ObjectSecurity, EveryChangeIsSeenByTheNextLookup)
{
    ObjectSecurity security;
    const std::vector<std::pair<std::function<void(ObjectSecurity&)>, unsigned int>> steps = {
        { [](ObjectSecurity& s) { s.setUserPermissions(4, 0x10000); }, 0x10000 },
        { [](ObjectSecurity& s) { s.setSVUserPermissions(4, 9, 0x20000); }, 0x30000 },
        { [](ObjectSecurity& s) { s.modifyUserPermissions(4, 0x1, 0x10000); }, 0x20000 },
        { [](ObjectSecurity& s) { s.modifySVUserPermissions(4, 9, 0x10000, 0x20000); }, 0x10000 },
        { [](ObjectSecurity& s) { s.deleteUser(4); }, 0 },
        { [](ObjectSecurity& s) { s.modifySVUserPermissions(4, 9, 0x20000, 0); }, 0x20000 },
        { [](ObjectSecurity& s) {
             ObjectSecurity fresh;
             ZynMemoryStream stream;
             fresh.serialize(stream);
             s.deserialize(stream);
         },
          0 },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Fill the cache, change, look again.
        security.getSVUserPermissions(4, 9, 0x30000);
        steps[i].first(security);
        EXPECT_EQ(security.getSVUserPermissions(4, 9, 0x30000), steps[i].second) << "step " << i;
    }
}

TEST(ObjectSecurity, ModifyGrowsTheTableAndDeleteUserClearsOnlyThatUser)
{
    ObjectSecurity security;
    security.modifyUserPermissions(5, 0x3, 0x2);
    EXPECT_EQ(security.getUserMasks(), (std::vector<unsigned int> { 0, 0xFFFFFFFF, 0, 0, 0, 0x1 }));
    security.setSVUserPermissions(5, 1, 0x10000);
    security.setSVUserPermissions(5, 2, 0x20000);
    security.setSVUserPermissions(6, 1, 0x30000);
    security.deleteUser(5);
    EXPECT_EQ(security.getUserPermissions(5, 0xFFFFFFFF), 0u);
    ASSERT_EQ(security.getSVMasks().size(), 1u);
    EXPECT_EQ(security.getSVMasks().begin()->first, SVUser(1, 6));
    // A user beyond the table: nothing to clear, nothing grows.
    security.deleteUser(300);
    EXPECT_EQ(security.getUserMasks().size(), 6u);
}

TEST(ObjectSecurity, StreamsInUserThenStateVariableOrderAndReadsBackEqual)
{
    ObjectSecurity security;
    security.setUserPermissions(2, 0x10001);
    security.setSVUserPermissions(3, 1, 0x20000);
    security.setSVUserPermissions(2, 7, 0x10000);
    security.setSVUserPermissions(2, 5, 0x30000);
    ZynMemoryStream s;
    security.serialize(s);
    EXPECT_EQ(hex(s), "00 00 00 03 00 00 00 00 FF FF FF FF 00 01 00 01 "
                      "00 00 00 03 "
                      "00 05 00 02 00 03 00 00 "
                      "00 07 00 02 00 01 00 00 "
                      "00 01 00 03 00 02 00 00");
    ObjectSecurity back;
    back.setUserPermissions(9, 1);
    back.setSVUserPermissions(9, 9, 1);
    back.deserialize(s);
    EXPECT_TRUE(back == security);
    EXPECT_EQ(back.getSVUserPermissions(2, 5, 0x30000), 0x30000u);

    // A repeated (SV, user) pair keeps the last mask.
    ZynMemoryStream repeated;
    for (unsigned int word : { 0u, 2u })
        repeated.writeZynULong(word);
    for (unsigned int mask : { 0x10000u, 0x20000u }) {
        repeated.writeZynUWord(4);
        repeated.writeZynUWord(2);
        repeated.writeZynULong(mask);
    }
    back.deserialize(repeated);
    EXPECT_TRUE(back.getUserMasks().empty());
    EXPECT_EQ(back.getSVUserPermissions(2, 4, 0x30000), 0x20000u);
}

TEST(ObjectSecurity, ShortOrOversizedStreamsLeaveTheTablesAsTheyWere)
{
    ObjectSecurity security;
    security.setUserPermissions(3, 0x1);
    ObjectSecurity before = security;
    ZynMemoryStream shortStream;
    shortStream.writeZynULong(2);
    shortStream.writeZynULong(0);
    EXPECT_THROW(security.deserialize(shortStream), ZynStreamReadException);
    EXPECT_TRUE(security == before);

    ZynMemoryStream huge;
    huge.writeZynULong(0x10001);
    EXPECT_THROW(security.deserialize(huge), ZynStreamReadException);
    EXPECT_TRUE(security == before);
}
