// Identity, network addresses, properties and shutdown through the simulated desktop tool.
#include "tests/programs/tethermux/BridgeFixture.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using sim::FrameBuilder;
using tethermuxtest::Bridge;
namespace msg = sim::msg;

TEST_F(Bridge, WhoAmIAnswersTheUnitsIdentity)
{
    uint32_t id = tool_.post(msg::WhoAmIRequest);
    auto frame = tool_.receiveFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(msg::WhoAmIResponse, frame->type);
    EXPECT_EQ(53u, frame->payload.size());
    sim::FrameReader r(frame->payload);
    EXPECT_EQ(id, r.u32());
    EXPECT_EQ(93, r.u16());
    EXPECT_EQ(3, r.u16());
    EXPECT_EQ(1, r.u16());
    EXPECT_EQ(4096, r.u16());
    EXPECT_EQ("No GUIDs for Quillfarth", r.string());
    EXPECT_EQ("Quillfarth", r.string());
    EXPECT_EQ(0u, r.remaining());
}

TEST_F(Bridge, PropertyTableAfterStartUp)
{
    auto reply = tool_.getProperties();
    ASSERT_TRUE(reply);
    ASSERT_EQ(msg::GetPropertiesResponse, reply->type());
    auto r = reply->fields();
    std::vector<std::pair<uint16_t, int32_t>> ints;
    for (uint16_t n = r.u16(); n > 0; --n) {
        uint16_t id = r.u16();
        ints.emplace_back(id, r.i32());
    }
    std::vector<std::pair<uint16_t, std::string>> strings;
    for (uint16_t n = r.u16(); n > 0; --n) {
        uint16_t id = r.u16();
        strings.emplace_back(id, r.string());
    }
    EXPECT_FALSE(r.failed());
    std::vector<std::pair<uint16_t, int32_t>> expectedInts = { { 1, 93 }, { 2, 3 },     { 3, 1 }, { 4, 4096 },
                                                                { 5, 0 },  { 6, 44100 }, { 7, 2 }, { 8, 16 },
                                                                { 16, 0 }, { 17, 0 } };
    std::vector<std::pair<uint16_t, std::string>> expectedStrings = {
        { 0x8007, "/mnt/nandfs/usr/" },
        { 0x8008, "/dev/shmem/" },
        { 0x800B, "/mnt/nandfs/RilboxStereo/" },
        { 0x800C, "/mnt/sdfs/RilboxStereo/" },
        { 0x800D, "/" },
    };
    EXPECT_EQ(expectedInts, ints);
    EXPECT_EQ(expectedStrings, strings);

    // No other path holds properties.
    auto other = tool_.getProperties({ 1 });
    ASSERT_TRUE(other);
    ASSERT_EQ(msg::GetPropertiesResponse, other->type());
    auto o = other->fields();
    EXPECT_EQ(0, o.u16());
    EXPECT_EQ(0, o.u16());
}

TEST_F(Bridge, SinglePropertyRequests)
{
    auto six = tool_.getProperty(6);
    ASSERT_TRUE(six);
    ASSERT_EQ(msg::GetPropertyResponse, six->type());
    auto r = six->fields();
    EXPECT_EQ(6, r.u16());
    EXPECT_EQ(44100, r.i32());

    auto text = tool_.getProperty(0x8007);
    ASSERT_TRUE(text);
    ASSERT_EQ(msg::GetPropertyResponse, text->type());
    auto t = text->fields();
    EXPECT_EQ(0x8007, t.u16());
    EXPECT_EQ("/mnt/nandfs/usr/", t.string());

    EXPECT_EQ("invalid property id", failureOf(tool_.getProperty(0)));
    EXPECT_EQ("invalid property id", failureOf(tool_.getProperty(0x8009)));
    EXPECT_EQ("no properties exist for the given path", failureOf(tool_.getProperty(6, { 2 })));
}

TEST_F(Bridge, TheHostCannotSetProperties)
{
    auto set = [&](std::vector<uint16_t> path, uint16_t id, bool text) {
        FrameBuilder f;
        f.path(path).u16(id);
        if (text)
            f.string("/tmp/");
        else
            f.u32(7);
        return failureOf(tool_.request(msg::SetPropertyRequest, f));
    };
    EXPECT_EQ("unable to set property", set({}, 5, false));
    EXPECT_EQ("unable to set property", set({}, 0x8007, true));
    EXPECT_EQ("unsupported property path", set({ 3 }, 5, false));
    auto five = tool_.getProperty(5);
    ASSERT_TRUE(five);
    auto r = five->fields();
    r.u16();
    EXPECT_EQ(0, r.i32());
}

TEST_F(Bridge, PropertyChangesAreAnnouncedOnce)
{
    using tethermux::PropertyIDs::PropertyID;
    EXPECT_EQ(0, connection_->SetIntProperty(5, 0, false)); // unchanged: nothing sent
    EXPECT_EQ(0, connection_->SetIntProperty(5, 0, true));
    EXPECT_EQ(0, connection_->SetStringProperty(0x8010, "/mnt/sdfs/", false));
    EXPECT_EQ(-1, connection_->SetIntProperty(18, 1, false));
    EXPECT_EQ(-1, connection_->SetStringProperty(0x8019, "x", false));
    EXPECT_EQ(-1, connection_->SetStringProperty(0x7FFF, "x", false));

    auto first = tool_.nextNotification();
    ASSERT_TRUE(first);
    EXPECT_EQ(msg::PropertyChangedNotification, first->type);
    sim::FrameReader a(first->payload);
    EXPECT_EQ(0, a.u8()); // empty path
    EXPECT_EQ(5, a.u16());
    EXPECT_EQ(0, a.i32());
    EXPECT_EQ(0u, a.remaining());

    auto second = tool_.nextNotification();
    ASSERT_TRUE(second);
    sim::FrameReader b(second->payload);
    EXPECT_EQ(0, b.u8());
    EXPECT_EQ(0x8010, b.u16());
    EXPECT_EQ("/mnt/sdfs/", b.string());

    EXPECT_FALSE(tool_.nextNotification(100));
    EXPECT_EQ("invalid property id", failureOf(tool_.getProperty(18)));
}

TEST_F(Bridge, NetworkAddresses)
{
    auto mac = tool_.request(msg::GetMacAddressRequest);
    ASSERT_TRUE(mac);
    ASSERT_EQ(msg::GetMacAddressResponse, mac->type());
    EXPECT_EQ(std::string("00:1A:2B:3C:4D:5E\0", 18), mac->fields().bytes(18));
    EXPECT_EQ(22u, mac->frame.payload.size());

    auto ip = tool_.request(msg::GetIPAddressRequest);
    ASSERT_TRUE(ip);
    ASSERT_EQ(msg::GetIPAddressResponse, ip->type());
    EXPECT_EQ(std::string("10.0.0.5\0xx.xxx\0", 16), ip->fields().bytes(16));
    EXPECT_EQ(20u, ip->frame.payload.size());
}

TEST_F(Bridge, UnreadableNetworkAddressesAreAnsweredWithFailures)
{
    network_->macKnown = false;
    network_->linkActive = false; // cable unplugged
    EXPECT_EQ("The MAC address could not be read.", failureOf(tool_.request(msg::GetMacAddressRequest)));
    EXPECT_EQ("The IP address could not be read.", failureOf(tool_.request(msg::GetIPAddressRequest)));
    network_->ip.clear();
    EXPECT_EQ("The IP address could not be read.", failureOf(tool_.request(msg::GetIPAddressRequest)));
}

TEST_F(Bridge, EndPointDisconnectAnswersAndStartsTheShutdownScriptAfterTheCountdown)
{
    std::string marker = root_.dir() + "/shutdown-ran";
    root_.write("/mnt/nandfs/boot/shutdown",
                "#!/bin/sh\necho \"$0 $#\" > '" + marker + ".new' && mv '" + marker + ".new' '" + marker + "'\n");
    ::chmod(platform::hostPath("/mnt/nandfs/boot/shutdown").c_str(), 0755);

    auto start = std::chrono::steady_clock::now();
    auto reply = tool_.request(msg::EndPointDisconnectRequest);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isSuccess());
    // The bridge goes on answering during the countdown.
    auto who = tool_.whoAmI();
    ASSERT_TRUE(who);
    EXPECT_EQ(msg::WhoAmIResponse, who->type());
    EXPECT_FALSE(std::filesystem::exists(marker));

    ASSERT_TRUE(console_.waitFor("\nshutdown\n"));
    for (int i = 0; i < 300 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    // The script runs with no arguments besides its own path.
    EXPECT_EQ(platform::hostPath("/mnt/nandfs/boot/shutdown") + " 0\n", root_.read("/shutdown-ran"));
    EXPECT_NE(std::string::npos, console_.text().find("\nshutting down in 3 2 1 \nshutdown\n"));
}

TEST(ConnectionListener, PrintsEachChangeOfTheHostsPresenceOnce)
{
    tethermuxtest::ConsoleCapture console;
    tethermux::ConnectionListener listener;
    listener.OnConnectionEnded();
    listener.OnConnectionStarted();
    listener.OnConnectionStarted();
    listener.OnConnectionEnded();
    listener.OnConnectionEnded();
    EXPECT_EQ("USB Inserted\nUSB Removed\n", console.text());
}

}
