// Framing and request dispatch of the connection.
#include "tests/programs/tethermux/BridgeFixture.h"

#include <condition_variable>

namespace {

using sim::FrameBuilder;
using tethermuxtest::Bridge;
namespace msg = sim::msg;

std::vector<uint8_t> frameBytes(uint16_t type, const FrameBuilder& payload)
{
    FrameBuilder f;
    f.u16(type).u32(static_cast<uint32_t>(payload.data().size())).bytes(payload.data().data(), payload.data().size());
    return f.data();
}

TEST_F(Bridge, TwoRequestsInOneChunkAreBothAnsweredInOrder)
{
    auto a = frameBytes(msg::WhoAmIRequest, FrameBuilder().u32(11));
    auto b = frameBytes(msg::GetPropertyRequest, FrameBuilder().u32(12).path({}).u16(6));
    a.insert(a.end(), b.begin(), b.end());
    ASSERT_TRUE(tool_.sendBytes(a.data(), a.size()));
    auto first = tool_.receiveFrame();
    auto second = tool_.receiveFrame();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(msg::WhoAmIResponse, first->type);
    EXPECT_EQ(11u, sim::FrameReader(first->payload).u32());
    EXPECT_EQ(msg::GetPropertyResponse, second->type);
    EXPECT_EQ(12u, sim::FrameReader(second->payload).u32());
}

TEST_F(Bridge, ARequestArrivingByteByByteIsHandledOnce)
{
    auto bytes = frameBytes(msg::WhoAmIRequest, FrameBuilder().u32(5));
    for (uint8_t byte : bytes) {
        ASSERT_TRUE(tool_.sendBytes(&byte, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto reply = tool_.receiveFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(msg::WhoAmIResponse, reply->type);
    EXPECT_FALSE(tool_.receiveFrame(100));
}

TEST_F(Bridge, UnknownRequestsAreRefusedWithTheirId)
{
    for (uint16_t type : { 6, 31, 1, 0x8000, 0xFFFF }) {
        SCOPED_TRACE(type);
        auto reply = tool_.request(type);
        ASSERT_TRUE(reply);
        EXPECT_EQ("An unknown request was received.", failureOf(reply));
        EXPECT_TRUE(console_.waitFor("An unknown request was received " + std::to_string(type) + "\n"));
    }
    // Without even a request id the refusal carries id 0.
    ASSERT_TRUE(tool_.sendFrame(40, {}));
    auto bare = tool_.receiveFrame();
    ASSERT_TRUE(bare);
    EXPECT_EQ(msg::FailureResponse, bare->type);
    EXPECT_EQ(0u, sim::FrameReader(bare->payload).u32());
}

TEST_F(Bridge, IssueCommandGetsNoReply)
{
    tool_.post(msg::IssueCommandRequest, FrameBuilder().u16(3).u64(9));
    auto who = tool_.whoAmI();
    ASSERT_TRUE(who);
    EXPECT_EQ(msg::WhoAmIResponse, who->type());
    EXPECT_FALSE(tool_.receiveFrame(100));
}

TEST_F(Bridge, RequestsRunningPastTheirFrameAreRefused)
{
    const std::string refused = "The request runs past the end of its message.";
    struct Case {
        const char* name;
        uint16_t type;
        FrameBuilder fields;
    };
    const Case cases[] = {
        { "string longer than the frame", msg::FolderContentsRequest, FrameBuilder().u32(100).bytes("abc", 3) },
        { "missing bool", msg::EntryInfoRequest, FrameBuilder() },
        { "write data short of its count", msg::FileWriteRequest, FrameBuilder().u64(3).u32(10).bytes("12345", 5) },
        { "short handle", msg::FileReadRequest, FrameBuilder().u32(7) },
        { "path elements missing", msg::GetPropertiesRequest, FrameBuilder().u8(3).u16(1) },
        { "path count read unsigned", msg::GetPropertyRequest, FrameBuilder().u8(0x80).u16(6) },
        { "missing property id", msg::GetPropertyRequest, FrameBuilder().u8(0) },
        { "launch arguments missing", msg::ProcessLaunchRequest,
          FrameBuilder().string("/bin/true").u32(0x7FFFFFFF).string("a") },
        { "set value missing", msg::SetPropertyRequest, FrameBuilder().u8(0).u16(0x8001).u32(4) },
        { "seek origin missing", msg::FileSeekRequest, FrameBuilder().u64(3).u64(0) },
        { "command argument missing", msg::IssueCommandRequest, FrameBuilder().u16(1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refused, failureOf(tool_.request(c.type, c.fields)));
    }
    // A frame too short for its request id is refused with id 0, and no shutdown starts.
    ASSERT_TRUE(tool_.sendFrame(msg::EndPointDisconnectRequest, { 1, 2 }));
    auto bare = tool_.receiveFrame();
    ASSERT_TRUE(bare);
    EXPECT_EQ(msg::FailureResponse, bare->type);
    sim::FrameReader r(bare->payload);
    EXPECT_EQ(0u, r.u32());
    EXPECT_EQ(refused, r.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(std::string::npos, console_.text().find("shutting down"));
}

TEST_F(Bridge, AStringWithANegativeCountReadsAsEmpty)
{
    root_.write("/mnt/sdfs/a", "x");
    // The path's count has its sign bit set: the path is "" and only its 4 bytes are taken.
    auto reply = tool_.request(msg::FolderContentsRequest, FrameBuilder().u32(0x80000001));
    EXPECT_EQ("The folder does not exist.", failureOf(reply));
}

TEST_F(Bridge, AnOversizedHeaderIsDumped)
{
    FrameBuilder header;
    header.u16(msg::WhoAmIRequest).u32(8187);
    ASSERT_TRUE(tool_.sendBytes(header.data().data(), header.data().size()));
    ASSERT_TRUE(console_.waitFor("invalid size read - 8187\nInvalid header - dumping message\n"));
    auto who = tool_.whoAmI();
    ASSERT_TRUE(who);
    EXPECT_EQ(msg::WhoAmIResponse, who->type());
}

TEST_F(Bridge, AHalfReceivedFrameIsDiscardedWhenTheHostComesBack)
{
    auto bytes = frameBytes(msg::WhoAmIRequest, FrameBuilder().u32(5));
    ASSERT_TRUE(tool_.sendBytes(bytes.data(), 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tool_.disconnect();
    ASSERT_TRUE(console_.waitFor("USB Removed\n"));
    ASSERT_TRUE(tool_.connect(link_.hostSocketPath()));
    auto who = tool_.whoAmI();
    ASSERT_TRUE(who);
    EXPECT_EQ(msg::WhoAmIResponse, who->type());
    EXPECT_EQ("USB Inserted\nUSB Removed\nUSB Inserted\n",
              console_.text().substr(console_.text().find("USB Inserted")));
}

// A link whose writes wait until the test lets them go.
class HeldLink : public platform::RilboxDriver {
public:
    int Start() override { return 0; }
    void Stop() override {}
    int Write(const unsigned char* data, unsigned long len) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        frames_.emplace_back(data, data + len);
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return 0;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool waitForFrames(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(3), [&] { return frames_.size() >= n; });
    }
    size_t frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<unsigned char>> frames_;
    bool released_ = false;
};

TEST(Connection, AFifthFrameFindsNoFreeStreamWhileTheRequestThreadIsHeld)
{
    tethermuxtest::ConsoleCapture console;
    HeldLink link;
    {
        tethermux::AmbervaultConnection connection;
        connection.SetPort(&link);
        for (uint32_t id = 1; id <= 5; ++id) {
            auto bytes = frameBytes(msg::WhoAmIRequest, FrameBuilder().u32(id));
            connection.OnDataReceived(bytes.data(), bytes.size());
            if (id == 1) {
                ASSERT_TRUE(link.waitForFrames(1)); // the first reply holds the request thread
            }
        }
        EXPECT_NE(std::string::npos, console.text().find("out of input buffers, dumping data!\n"));
        link.release();
        ASSERT_TRUE(link.waitForFrames(4));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(4u, link.frames());
    }
}

}
