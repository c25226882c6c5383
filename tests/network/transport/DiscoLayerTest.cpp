#include "network/transport/DiscoLayer.h"

#include <gtest/gtest.h>

using namespace zynbuslibrary;

namespace {

DiscoLayer::Entry ip(const char* name, const char* address, const char* mask)
{
    DiscoLayer::Entry e;
    e.name = name;
    e.address = address;
    e.mask = mask;
    return e;
}

DiscoLayer::Entry link(const char* name, unsigned char last)
{
    DiscoLayer::Entry e;
    e.name = name;
    e.link = true;
    const unsigned char mac[6] = {0, 0x11, 0x22, 0x33, 0x44, last};
    std::copy(mac, mac + 6, e.mac);
    return e;
}

std::string text(const Vorn::ZynString& s)
{
    return s.c_str();
}

TEST(DiscoLayerTest, GatewaysOfTheScan)
{
    DiscoLayer layer;
    const std::vector<DiscoLayer::Entry> entries = {ip("lo0", "127.0.0.1", "255.0.0.0"), link("emac0", 0x55),
                                                    ip("emac0", "192.168.1.20", "255.255.255.0"),
                                                    ip("emac0", "169.254.7.9", "255.255.0.0")};
    layer.buildAdaptors(entries, "0.0.0.0");
    const auto& a = layer.getAdaptors();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(text(a[0].gateway), "127.0.0.1");
    EXPECT_EQ(text(a[1].gateway), "127.1.1.1") << "derived from the first IPv4 entry";
    EXPECT_EQ(text(a[2].gateway), "0.0.0.0");
    EXPECT_EQ(text(a[0].serialNumber), "0 0 0 0 0 0 ") << "lo0 has no link entry";
    EXPECT_EQ(text(a[1].serialNumber), "0 17 34 51 68 85 ");
    EXPECT_EQ(text(a[2].serialNumber), "0 17 34 51 68 85 ") << "the hardware address of its own interface";
    layer.buildAdaptors({ip("eth1", "10.0.5.7", "255.0.0.0"), link("emac0", 0x55)}, "0.0.0.0");
    EXPECT_EQ(text(layer.getAdaptors()[0].serialNumber), "0 0 0 0 0 0 ") << "not another interface's";

    layer.buildAdaptors(entries, "192.168.1.1");
    EXPECT_EQ(text(layer.getAdaptors()[0].gateway), "127.0.0.1");
    EXPECT_EQ(text(layer.getAdaptors()[1].gateway), "192.168.1.1");

    layer.buildAdaptors({ip("eth1", "10.0.5.7", "255.0.0.0")}, "0.0.0.0");
    layer.buildAdaptors({ip("eth1", "10.0.5.7", "255.0.0.0"), ip("eth2", "10.0.5.8", "255.0.0.0")}, "0.0.0.0");
    EXPECT_EQ(text(layer.getAdaptors()[1].gateway), "10.1.1.1");
}

TEST(DiscoLayerTest, GatewayFromTheRouteTable)
{
    EXPECT_EQ(DiscoLayer::gatewayFromRouteText("10.9.0.0  0.0.0.0  255.255.255.0  eth0\n"
                                               "default  192.168.1.1  0.0.0.0  eth0\n"),
              "192.168.1.1");
    EXPECT_EQ(DiscoLayer::gatewayFromRouteText("10.9.0.0  0.0.0.0  255.255.255.0  eth0\n"), "0.0.0.0");
    EXPECT_EQ(DiscoLayer::gatewayFromRouteText(""), "0.0.0.0");
}

TEST(DiscoLayerTest, Selection)
{
    DiscoLayer layer;
    layer.buildAdaptors({ip("emac0", "169.254.7.9", "255.255.0.0"), ip("emac0", "192.168.1.20", "255.255.255.0")},
                        "0.0.0.0");
    EXPECT_EQ(text(layer.getSelectedAdaptor(Vorn::ZynString("emac0"))->ipAddress), "192.168.1.20");
    layer.buildAdaptors({ip("emac0", "192.168.1.20", "255.255.255.0"), ip("emac0", "169.254.7.9", "255.255.0.0")},
                        "0.0.0.0");
    EXPECT_EQ(text(layer.getSelectedAdaptor(Vorn::ZynString("emac0"))->ipAddress), "192.168.1.20");
    EXPECT_EQ(text(layer.getSelectedAdaptor(Vorn::ZynString("169.254.7.9"))->ipAddress), "169.254.7.9");
    EXPECT_EQ(layer.getSelectedAdaptor(Vorn::ZynString("eth9")), nullptr);
    EXPECT_EQ(layer.getSelectedAdaptor(Vorn::ZynString("")), nullptr);
    EXPECT_EQ(layer.listAdaptors().size(), 2u);
}

TEST(DiscoLayerTest, RecordEquality)
{
    const unsigned char mac[6] = {1, 2, 3, 4, 5, 6};
    const unsigned char other[6] = {1, 2, 3, 4, 5, 7};
    using S = Vorn::ZynString;
    EthernetAdaptor a(S("emac0"), S("10.0.0.1"), S("10.0.0.5"), S("255.0.0.0"), mac);
    EthernetAdaptor b = a;
    b.dhcp = 1;
    b.serialNumber = S("x");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == EthernetAdaptor(S("emac0"), S("10.0.0.1"), S("10.0.0.5"), S("255.0.0.0"), other));
    EXPECT_FALSE(a == EthernetAdaptor(S("Emac0"), S("10.0.0.1"), S("10.0.0.5"), S("255.0.0.0"), mac));
}

TEST(DiscoLayerTest, AddressChecks)
{
    EXPECT_FALSE(DiscoLayer::isReachable(0, 0, 0));
    EXPECT_TRUE(DiscoLayer::isReachable(0xC0A80114, 0xC0A801FE, 0xFFFFFF00));
    EXPECT_FALSE(DiscoLayer::isReachable(0xC0A80114, 0xC0A802FE, 0xFFFFFF00));
    for (const char* good : {"0.0.0.0", "192.168.1.20", "255.255.255.255"})
        EXPECT_TRUE(isDottedQuad(good)) << good;
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4; rm -rf /", "a.b.c.d", " 1.2.3.4"})
        EXPECT_FALSE(isDottedQuad(bad)) << bad;
}

TEST(DiscoLayerTest, SettingTheAddress)
{
    using S = Vorn::ZynString;
    const unsigned char mac[6] = {};
    // The test's own namespace: its loopback carries 10.9.0.1/24.
    EthernetAdaptor lo(S("lo"), S("10.9.0.254"), S("10.9.0.1"), S("255.255.255.0"), mac);
    EXPECT_FALSE(lo.setNetworkIP(S("10.9.0.1"), S("255.255.255.0"), S("10.9.0.254"), false)) << "nothing to do";
    EXPECT_FALSE(lo.setNetworkIP(S("10.9.0.1;reboot"), S("255.255.255.0"), S(""), false));
    EXPECT_FALSE(lo.setNetworkIP(S("10.9.0.2"), S("255.255.255.0"), S("gateway"), false));
    EthernetAdaptor missing(S("nosuch0"), S("10.9.0.254"), S("10.9.0.1"), S("255.255.255.0"), mac);
    EXPECT_FALSE(missing.setNetworkIP(S("10.9.0.2"), S("255.255.255.0"), S(""), false));
}

} // namespace
