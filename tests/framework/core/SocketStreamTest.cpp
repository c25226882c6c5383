#include "framework/core/BoostIPC.h"
#include "framework/core/BoostSocket.h"
#include "framework/core/ZynSocketStream.h"

#include <boost/asio/connect.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <future>
#include <thread>

using namespace Vorn;
using namespace std::chrono_literals;

namespace {
// A transport that replays scripted receives and records every send.
class ScriptedSocket : public ZynSocket {
public:
    unsigned int blockingRead(signed char* buffer, unsigned int size) override
    {
        ++reads;
        if (receives.empty())
            throw SocketException();
        std::string next = receives.front();
        receives.pop_front();
        unsigned int n = std::min<unsigned int>(size, static_cast<unsigned int>(next.size()));
        std::memcpy(buffer, next.data(), n);
        if (n < next.size())
            receives.push_front(next.substr(n));
        return n;
    }
    void blockingWrite(signed char* buffer, unsigned int size) override
    {
        sends.emplace_back(reinterpret_cast<char*>(buffer), size);
    }
    std::deque<std::string> receives;
    std::vector<std::string> sends;
    int reads = 0;
};

// A transport that never stops sending the same byte.
class EndlessSocket : public ZynSocket {
public:
    unsigned int blockingRead(signed char* buffer, unsigned int size) override
    {
        std::memset(buffer, 'x', size);
        return size;
    }
    void blockingWrite(signed char*, unsigned int) override { }
};
}

TEST(SocketStream, WritesInBufferSizedPieces)
{
    ScriptedSocket socket;
    {
        ZynSocketStream s(socket, 2000, 4);
        char data[10] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
        s.write(data, 10);
        ASSERT_EQ(socket.sends.size(), 2u);
        EXPECT_EQ(socket.sends[0], std::string("\0\1\2\3", 4));
        s.flush();
        ASSERT_EQ(socket.sends.size(), 3u);
        EXPECT_EQ(socket.sends[2], std::string("\x08\x09", 2));
        s.flush();
        EXPECT_EQ(socket.sends.size(), 3u);
        s.write(data, 2);
        EXPECT_EQ(s.getWriteCounter(), 0u);
    }
    EXPECT_EQ(socket.sends.size(), 3u) << "destruction drops what was not flushed";
}

TEST(SocketStream, ReadsLinesFromOneReceive)
{
    ScriptedSocket socket;
    socket.receives = { "ab\ncd" };
    ZynSocketStream s(socket, 2000, 2000);
    std::string line;
    s.readLine(line, '\n');
    EXPECT_EQ(line, "ab\n");
    char two[2];
    s.read(two, 2);
    EXPECT_EQ(std::string(two, 2), "cd");
    EXPECT_EQ(socket.reads, 1);
    EXPECT_EQ(s.getReadCounter(), 0u);

    socket.receives = { "12", "34", "56" };
    unsigned int value = s.readZynULong();
    EXPECT_EQ(value, 0x31323334u);
    EXPECT_THROW(s.readZynULong(), SocketException) << "the transport's failure passes unchanged";

    ZynSocketStream tiny(socket, 0, 0);
    socket.receives = { "xy" };
    EXPECT_EQ(tiny.readZynUWord(), 0x7879);
}

TEST(SocketStream, LinesHaveALengthCap)
{
    EndlessSocket socket;
    ZynSocketStream s(socket, 2000, 2000);
    std::string line;
    EXPECT_THROW(s.readLine(line, '\n'), ZynStreamReadException);
    EXPECT_EQ(line.size(), ZynSocketStream::maxLineLength);
}

namespace {
struct TcpPair {
    TcpPair()
        : acceptor(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0))
    {
        auto* client = new boost::asio::ip::tcp::socket(io);
        client->connect(acceptor.local_endpoint());
        auto* server = new boost::asio::ip::tcp::socket(io);
        acceptor.accept(*server);
        near.reset(new BoostSocket(client));
        far.reset(new BoostSocket(server));
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor;
    std::unique_ptr<BoostSocket> near;
    std::unique_ptr<BoostSocket> far;
};
}

TEST(BoostSocket, ReadsWritesAndReportsTheEnd)
{
    TcpPair pair;
    signed char hello[] = { 'h', 'i' };
    pair.near->blockingWrite(hello, 2);
    signed char buf[8];
    EXPECT_EQ(pair.far->blockingRead(buf, 0), 0u);
    EXPECT_EQ(pair.far->blockingRead(buf, 8), 2u);
    EXPECT_TRUE(pair.near->isOpen());
    pair.near->close();
    EXPECT_FALSE(pair.near->isOpen());
    pair.near->close();
    try {
        pair.far->blockingRead(buf, 8);
        ADD_FAILURE() << "no end of stream";
    } catch (const SocketErrorException& e) {
        EXPECT_EQ(e.code(), boost::asio::error::eof);
        EXPECT_STREQ(e.operation(), "receive");
    }
}

TEST(BoostSocket, CloseFromAnotherThreadEndsABlockedRead)
{
    TcpPair pair;
    auto reader = std::async(std::launch::async, [&] {
        signed char buf[8];
        try {
            pair.far->blockingRead(buf, 8);
        } catch (const SocketException&) {
            return true;
        }
        return false;
    });
    // Whether the read has begun or not, it ends with end of stream.
    pair.far->close();
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(reader.get());
    EXPECT_FALSE(pair.far->isOpen());

    // The peer sees the end too; the descriptor stays the socket's until it is deleted.
    signed char buf[8];
    EXPECT_THROW(pair.near->blockingRead(buf, 8), SocketErrorException);
    pair.far.reset();
}

namespace {
std::string uniqueName()
{
    static std::atomic<int> n { 0 };
    return "vantle_test_" + std::to_string(getpid()) + "_" + std::to_string(n++);
}

std::string shmPath(const std::string& object) { return "/dev/shm/" + object; }
}

TEST(BoostIPC, ChunksOfTwoThousandBytes)
{
    std::string name = uniqueName();
    BoostIPC server(name, true);
    BoostIPC client(name, false);
    EXPECT_TRUE(server.isOpen());
    EXPECT_FALSE(client.isOpen());
    client.connect();
    ASSERT_TRUE(client.isOpen());

    std::vector<signed char> payload(5000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<signed char>(i);
    auto writer = std::async(std::launch::async, [&] { client.blockingWrite(payload.data(), 5000); });
    std::vector<unsigned int> sizes;
    std::vector<signed char> got;
    signed char buf[4096];
    while (got.size() < 5000) {
        unsigned int n = server.blockingRead(buf, sizeof buf);
        if (n) {
            sizes.push_back(n);
            got.insert(got.end(), buf, buf + n);
        }
    }
    writer.get();
    EXPECT_EQ(sizes, (std::vector<unsigned int> { 2000, 2000, 1000 }));
    EXPECT_EQ(got, payload);

    // The other direction, read in small pieces: the next chunk waits for the last piece.
    std::vector<signed char> reply(2001, 7);
    auto back = std::async(std::launch::async, [&] { server.blockingWrite(reply.data(), 2001); });
    unsigned int reads = 0, total = 0;
    while (total < 2000) {
        unsigned int n = client.blockingRead(buf, 100);
        if (n) {
            ++reads;
            total += n;
        }
    }
    EXPECT_EQ(reads, 20u);
    EXPECT_EQ(total, 2000u);
    unsigned int last = 0;
    while (last == 0)
        last = client.blockingRead(buf, 100);
    EXPECT_EQ(last, 1u);
    back.get();
}

TEST(BoostIPC, ObjectsAreOwnerOnly)
{
    std::string name = uniqueName();
    BoostIPC server(name, true);
    struct stat st {};
    ASSERT_EQ(::stat(shmPath(name + "_HVServerTXShared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(shmPath(name + "_HVClientTXShared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    server.close();
    EXPECT_NE(::stat(shmPath(name + "_HVServerTXShared").c_str(), &st), 0) << "close removes the names";
}

TEST(BoostIPC, ConnectFailuresAndClosedObjects)
{
    std::string name = uniqueName();
    BoostIPC lonely(name, false);
    testing::internal::CaptureStdout();
    lonely.connect();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IPC connect fail\n");
    EXPECT_FALSE(lonely.isOpen());
    signed char buf[4];
    testing::internal::CaptureStdout();
    EXPECT_THROW(lonely.blockingRead(buf, 4), SocketException);
    EXPECT_THROW(lonely.blockingWrite(buf, 4), SocketException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IPC Read fail\nIPC Write fail\n");

    BoostIPC server(name, true);
    server.connect();
    EXPECT_TRUE(server.isOpen());

    // A record of another size is refused.
    std::string odd = uniqueName();
    {
        namespace bip = boost::interprocess;
        bip::shared_memory_object shm(bip::create_only, (odd + "_HVServerTXShared").c_str(), bip::read_write);
        shm.truncate(16);
        bip::shared_memory_object shm2(bip::create_only, (odd + "_HVClientTXShared").c_str(), bip::read_write);
        shm2.truncate(16);
    }
    BoostIPC wrong(odd, false);
    testing::internal::CaptureStdout();
    wrong.connect();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IPC connect fail\n");
    boost::interprocess::shared_memory_object::remove((odd + "_HVServerTXShared").c_str());
    boost::interprocess::shared_memory_object::remove((odd + "_HVClientTXShared").c_str());
}

TEST(BoostIPC, WriteIntoAFullChannelTimesOut)
{
    std::string name = uniqueName();
    BoostIPC server(name, true);
    BoostIPC client(name, false);
    client.connect();
    client.setWriteTimeout(100);
    std::vector<signed char> data(2001, 1);
    testing::internal::CaptureStdout();
    EXPECT_THROW(client.blockingWrite(data.data(), 2001), SocketException);
    EXPECT_FALSE(client.isOpen());
    EXPECT_TRUE(client.hasFailed());
    signed char buf[4];
    EXPECT_THROW(client.blockingRead(buf, 4), SocketException);
    EXPECT_THROW(client.blockingWrite(buf, 4), SocketException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timeout sending to IPC\nIPC Read fail\nIPC Write fail\n");
}

TEST(BoostIPC, CloseEndsABlockedReadAndWrite)
{
    std::string name = uniqueName();
    BoostIPC server(name, true);
    BoostIPC client(name, false);
    client.connect();
    testing::internal::CaptureStdout();
    auto reader = std::async(std::launch::async, [&] {
        signed char buf[8];
        try {
            for (;;)
                server.blockingRead(buf, 8);
        } catch (const SocketException&) {
            return true;
        }
    });
    std::vector<signed char> data(4001, 1);
    auto writer = std::async(std::launch::async, [&] {
        try {
            server.blockingWrite(data.data(), 4001);
        } catch (const SocketException&) {
            // Closed before the write began.
        }
    });
    std::this_thread::sleep_for(50ms);
    server.close();
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(reader.get());
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
    writer.get();
    testing::internal::GetCapturedStdout();
}

TEST(BoostIPC, CorruptCountersFromThePeerAreRefused)
{
    std::string name = uniqueName();
    BoostIPC server(name, true);
    {
        namespace bip = boost::interprocess;
        bip::shared_memory_object shm(bip::open_only, (name + "_HVClientTXShared").c_str(), bip::read_write);
        bip::mapped_region region(shm, bip::read_write);
        auto* record = static_cast<IPCRecord*>(region.get_address());
        record->count = 1990;
        record->offset = 1990;
    }
    signed char buf[4096];
    testing::internal::CaptureStdout();
    EXPECT_THROW(server.blockingRead(buf, sizeof buf), SocketException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IPC Read fail\n");
}
