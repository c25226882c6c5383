#include "framework/core/Address.h"
#include "framework/core/ZynMemoryStream.h"

#include "tests/framework/core/Bytes.h"

#include <gtest/gtest.h>

using namespace Vorn;
using coretest::fill;
using coretest::hex;

namespace {
class VersionStream : public ZynMemoryStream {
public:
    explicit VersionStream(unsigned int version)
        : version(version)
    {
    }
    unsigned int getProperty(unsigned int id) override { return id == 0 ? version : ZynMemoryStream::getProperty(id); }
    unsigned int version;
};
}

TEST(Address, LocalAddressesPackAndOrder)
{
    LocalObjectAddress packed(5u * (1u << 24) + 10u);
    EXPECT_EQ(packed.vd, 5);
    EXPECT_EQ(packed.object, 10u);
    EXPECT_EQ(LocalObjectAddress(5, (1u << 24) + 1).object, (1u << 24) + 1);
    EXPECT_TRUE(LocalObjectAddress(1, (1u << 24) - 1) < LocalObjectAddress(2, 0));
    EXPECT_TRUE(LocalObjectAddress(2, 3) < LocalObjectAddress(2, 4));
    EXPECT_TRUE(LocalSVAddress(1, 2, 3) < LocalSVAddress(1, 2, 4));
    EXPECT_FALSE(LocalSVAddress(1, 2, 4) < LocalSVAddress(1, 2, 3));
    EXPECT_TRUE(LocalSVAddress(LocalObjectAddress(1, 2), 3) == LocalSVAddress(1, 2, 3));
    EXPECT_TRUE(LocalAttributeAddress(0, 9, 1) < LocalAttributeAddress(1, 0, 0));
    EXPECT_TRUE(LocalDeviceAbstractionAddress(1, 1, 7) < LocalDeviceAbstractionAddress(1, 1, 8));
    EXPECT_TRUE(NodeManagerAddress == LocalObjectAddress());
}

TEST(Address, StreamForms)
{
    struct Case {
        std::function<void(ZynStream&)> write;
        const char* bytes;
    } cases[] = {
        { [](ZynStream& s) { s << LocalObjectAddress(1, 2); }, "01 00 00 00 02" },
        { [](ZynStream& s) { s << LocalSVAddress(1, 2, 3); }, "00 03 01 00 00 00 02" },
        { [](ZynStream& s) { s << LocalAttributeAddress(1, 2, 3); }, "00 03 01 00 00 00 02" },
        { [](ZynStream& s) { s << LocalDeviceAbstractionAddress(1, 2, 3); }, "00 00 00 03 01 00 00 00 02" },
        { [](ZynStream& s) { s << DAParameterIndex(1, 2); }, "00 00 00 01 00 00 00 02" },
        { [](ZynStream& s) {
             NetObjectAddress a(0x0102, 3, 4);
             a.session.userId = 5;
             s << a;
         },
          "00 05 01 02 03 00 00 00 04" },
    };
    for (const auto& c : cases) {
        ZynMemoryStream s;
        c.write(s);
        EXPECT_EQ(hex(s), c.bytes);
    }
    ZynMemoryStream s;
    fill(s, "00 03 01 00 00 00 02");
    LocalSVAddress sv;
    s >> sv;
    EXPECT_TRUE(sv == LocalSVAddress(1, 2, 3));
}

TEST(Address, SessionIsReadOnlyFromVersionEight)
{
    for (unsigned int version : { 7u, 8u }) {
        VersionStream s(version);
        fill(s, "00 05 01 02 03 00 00 00 04 EE EE");
        NetObjectAddress a;
        a.session.userId = 9;
        s >> a;
        if (version == 7) {
            EXPECT_EQ(s.getReadPosition(), 7u);
            EXPECT_EQ(a.session.userId, 9);
            EXPECT_EQ(a.device, 5);
        } else {
            EXPECT_EQ(s.getReadPosition(), 9u);
            // The field is read past: a decoded address carries no user.
            EXPECT_EQ(a.session.userId, 0);
            EXPECT_EQ(a.device, 0x0102);
            EXPECT_EQ(a.object, 4u);
        }
    }
}

TEST(Address, GlobalAddressEquality)
{
    NetObjectAddress a(1, 2, 3);
    NetObjectAddress b(1, 2, 3);
    b.session.userId = 7;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.equals(NetObjectAddress(1, 2, 4)));
    InternalAddress user0(0);
    InternalAddress user1;
    EXPECT_EQ(user1.session.userId, 1);
    EXPECT_TRUE(user0 == user1);
    EXPECT_TRUE(user0.equals(user1));
    EXPECT_FALSE(a.equals(user1));
    EXPECT_FALSE(user1.equals(a));
    EXPECT_EQ(Admin.session.userId, 1);
    EXPECT_EQ(NoUser.session.userId, 0);
    EXPECT_EQ(Admin.getProtocol(), 2);
    EXPECT_EQ(a.getProtocol(), 0);
    NetObjectAddress fromPacked(9, (3u << 24) | 77u);
    EXPECT_TRUE(fromPacked.getLocalObjectAddress() == LocalObjectAddress(3, 77));
}
