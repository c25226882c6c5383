#include "platform/net/Ethernet.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(Ethernet, MissingAdapterFailsAndLeavesOutputsUntouched)
{
    unsigned char mac[6] = { 1, 2, 3, 4, 5, 6 };
    EXPECT_FALSE(platform::macAddress("no-such-nic9", mac));
    EXPECT_EQ(0, std::memcmp(mac, "\x01\x02\x03\x04\x05\x06", 6));

    std::string address = "unchanged";
    EXPECT_FALSE(platform::ipv4Address("no-such-nic9", address));
    EXPECT_EQ("unchanged", address);

    EXPECT_FALSE(platform::linkActive("no-such-nic9"));
    EXPECT_FALSE(platform::linkActive(""));
    EXPECT_FALSE(platform::linkActive(std::string(64, 'x')));
}

TEST(Ethernet, LoopbackAddresses)
{
    std::string address;
    ASSERT_TRUE(platform::ipv4Address("lo", address));
    EXPECT_EQ("127.0.0.1", address);

    unsigned char mac[6] = { 9, 9, 9, 9, 9, 9 };
    if (platform::macAddress("lo", mac)) {
        EXPECT_EQ(0, std::memcmp(mac, "\0\0\0\0\0\0", 6));
    }
}

TEST(Ethernet, IpTextBufferKeepsItsShape)
{
    char text[16];
    std::memset(text, '#', sizeof text);
    ethernet_ipaddr(text);
    // Always a NUL-terminated text within the 16 bytes, whatever the adapters are.
    EXPECT_NE(nullptr, std::memchr(text, '\0', sizeof text));
    EXPECT_EQ('\0', text[15]);
}

}
