#include "framework/core/Dispatcher.h"
#include "network/transport/MessageHandler.h"
#include "network/transport/TcpServer.h"
#include "network/transport/TcpSocket.h"
#include "tests/network/transport/NetTest.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

using namespace zynbuslibrary;
using boost::asio::ip::tcp;
using nettest::hello;
using nettest::runUntil;

namespace {

class TcpTest : public ::testing::Test {
protected:
    TcpTest() : acceptor(io, tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804)), peer(io)
    {
        socket.subscribe(&sink);
    }

    // Connects the socket under test to a plain peer socket.
    void connect()
    {
        bool accepted = false;
        acceptor.async_accept(peer, [&](const boost::system::error_code& e) { accepted = !e; });
        socket.start(STRING(nettest::HOST_IP));
        ASSERT_TRUE(runUntil(io, [&] { return accepted && sink.connected == 1; }));
        EXPECT_EQ(socket.getState(), TcpSocketStateStarted::instance());
    }

    void peerWrites(const bytes& data) { boost::asio::write(peer, boost::asio::buffer(data)); }

    bytes peerReads(std::size_t count)
    {
        bytes data(count);
        std::size_t got = 0;
        peer.async_read_some(boost::asio::buffer(data), [&](const boost::system::error_code&, std::size_t n) { got = n; });
        runUntil(io, [&] { return got != 0; });
        data.resize(got);
        if (got && got < count) {
            bytes rest = peerReads(count - got);
            data.insert(data.end(), rest.begin(), rest.end());
        }
        return data;
    }

    io_service io;
    tcp::acceptor acceptor;
    tcp::socket peer;
    TcpSocket socket{io};
    nettest::RecordingSink sink;
};

TEST_F(TcpTest, JoinedMessagesArriveOneByOne)
{
    connect();
    const bytes first = hello(1, 2);
    const bytes second = hello(3, 4, 10);
    bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    peerWrites(both);
    ASSERT_TRUE(runUntil(io, [&] { return sink.messages.size() == 2; }));
    EXPECT_EQ(sink.messages[0], first);
    EXPECT_EQ(sink.messages[1], second);
    EXPECT_EQ(sink.from, &socket);
    EXPECT_EQ(socket.getState(), TcpSocketStateStarted::instance());
    EXPECT_EQ(socket.getBufferedBytes(), 0u);
}

TEST_F(TcpTest, SplitMessagesAreReassembled)
{
    connect();
    const bytes message = hello(1, 2, 40);
    // Ten bytes: inside the header. Nothing yet, still Started.
    peerWrites(bytes(message.begin(), message.begin() + 10));
    ASSERT_TRUE(runUntil(io, [&] { return socket.getBufferedBytes() == 10; }));
    EXPECT_EQ(socket.getState(), TcpSocketStateStarted::instance());
    peerWrites(bytes(message.begin() + 10, message.begin() + 40));
    ASSERT_TRUE(runUntil(io, [&] { return socket.getBufferedBytes() == 40; }));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(socket.getState(), TcpSocketStateDataPending::instance());
    peerWrites(bytes(message.begin() + 40, message.end()));
    ASSERT_TRUE(runUntil(io, [&] { return sink.messages.size() == 1; }));
    EXPECT_EQ(sink.messages[0], message);

    // Framing goes on in DataPending, also for a read that ends inside a header.
    const bytes next = hello(5, 6);
    peerWrites(bytes(next.begin(), next.begin() + 3));
    ASSERT_TRUE(runUntil(io, [&] { return socket.getBufferedBytes() == 3; }));
    peerWrites(bytes(next.begin() + 3, next.end()));
    ASSERT_TRUE(runUntil(io, [&] { return sink.messages.size() == 2; }));
    EXPECT_EQ(sink.messages[1], next);
}

TEST_F(TcpTest, LongMessageSpansSeveralReads)
{
    connect();
    const bytes message = hello(1, 2, 70000);
    peerWrites(message);
    ASSERT_TRUE(runUntil(io, [&] { return sink.messages.size() == 1; }));
    EXPECT_EQ(sink.messages[0], message);
}

TEST_F(TcpTest, MessagesQueuedBeforeTheConnectLeaveInOrder)
{
    const bytes a = hello(1, 2), b = hello(1, 2, 3), c = hello(1, 2, 9);
    socket.onSend(a);
    socket.onSend(b);
    socket.onSend(c);
    connect();
    bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(peerReads(expected.size()), expected);
    ASSERT_TRUE(runUntil(io, [&] { return !socket.hasWriteInFlight(); }));
}

TEST_F(TcpTest, FailedConnects)
{
    // Nothing listens there: rejected.
    socket.start(STRING("10.9.0.2"));
    ASSERT_TRUE(runUntil(io, [&] { return sink.rejected == 1; }));
    EXPECT_EQ(sink.connected, 0);
    EXPECT_EQ(socket.getState(), TcpSocketStateStopped::instance());

    // Not a numeric address: stopped at once, nobody told.
    TcpSocket other(io);
    nettest::RecordingSink otherSink;
    other.subscribe(&otherSink);
    other.start(STRING("peer.example"));
    EXPECT_EQ(other.getState(), TcpSocketStateStopped::instance());
    io.poll();
    EXPECT_EQ(otherSink.rejected + otherSink.connected + otherSink.closed, 0);
}

TEST_F(TcpTest, PeerCloseAndOwnStopReachTheSink)
{
    connect();
    peer.close();
    ASSERT_TRUE(runUntil(io, [&] { return sink.closed == 1; }));
    EXPECT_EQ(socket.getState(), TcpSocketStateStopped::instance());

    // Restarted and stopped by its owner: Stopped at once, socketClosed when the read ends.
    tcp::socket second(io);
    bool accepted = false;
    acceptor.async_accept(second, [&](const boost::system::error_code& e) { accepted = !e; });
    socket.restart();
    ASSERT_TRUE(runUntil(io, [&] { return accepted && sink.connected == 2; }));
    socket.stop();
    EXPECT_EQ(socket.getState(), TcpSocketStateStopped::instance());
    EXPECT_FALSE(socket.isOpen());
    ASSERT_TRUE(runUntil(io, [&] { return sink.closed == 2; }));
}

TEST_F(TcpTest, UnusableDeclaredLengthsCloseTheConnection)
{
    struct Case {
        const char* what;
        unsigned int length;
        unsigned char headerLength;
    };
    const Case cases[] = {
        {"zero length", 0, 25},
        {"shorter than its header", 20, 25},
        {"beyond the limit", TcpSocket::MAX_MESSAGE_LENGTH + 1, 25},
        {"header length below the length field", 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink = nettest::RecordingSink();
        peer = tcp::socket(io);
        connect();
        bytes data = hello(1, 2);
        data[1] = c.headerLength;
        data[2] = static_cast<unsigned char>(c.length >> 24);
        data[3] = static_cast<unsigned char>(c.length >> 16);
        data[4] = static_cast<unsigned char>(c.length >> 8);
        data[5] = static_cast<unsigned char>(c.length);
        if (c.headerLength < 6)
            data.resize(4);
        peerWrites(data);
        ASSERT_TRUE(runUntil(io, [&] { return sink.closed >= 1; }));
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(socket.getState(), TcpSocketStateStopped::instance());
        socket.resetBuffers();
    }
}

// A connection that ends keeps nothing of its traffic: not its read buffer, not the part
// of a message it was assembling, not what waited to be written.
TEST_F(TcpTest, AnEndedConnectionReleasesItsBuffers)
{
    EXPECT_FALSE(socket.holdsReadBuffer()) << "nothing is held before a connection";
    connect();
    EXPECT_TRUE(socket.holdsReadBuffer());
    const bytes message = hello(1, 2, 5000);
    const bytes half(message.begin(), message.begin() + 3000);
    peerWrites(half);
    ASSERT_TRUE(runUntil(io, [&] { return socket.getBufferedBytes() == half.size(); }));
    for (int i = 0; i < 64; ++i)
        socket.onSend(hello(1, 2, 60000));
    EXPECT_GT(socket.getQueuedBytes(), 0u);
    peer.close();
    ASSERT_TRUE(runUntil(io, [&] { return sink.closed >= 1; }));
    EXPECT_FALSE(socket.holdsReadBuffer());
    EXPECT_EQ(socket.getBufferedBytes(), 0u);
    EXPECT_EQ(socket.getQueuedBytes(), 0u);
    ASSERT_TRUE(runUntil(io, [&] { return !socket.hasWriteInFlight(); }));
}

TEST_F(TcpTest, DestroyedWithReadPending)
{
    auto doomed = std::make_unique<TcpSocket>(io);
    nettest::RecordingSink doomedSink;
    doomed->subscribe(&doomedSink);
    bool accepted = false;
    acceptor.async_accept(peer, [&](const boost::system::error_code& e) { accepted = !e; });
    doomed->start(STRING(nettest::HOST_IP));
    ASSERT_TRUE(runUntil(io, [&] { return accepted && doomedSink.connected == 1; }));
    doomed.reset();
    peerWrites(hello(1, 2));
    io.restart();
    io.poll();
    EXPECT_TRUE(doomedSink.messages.empty());
    EXPECT_EQ(doomedSink.closed, 0);
}

class ServerSink : public TcpServerEventSink {
public:
    ~ServerSink()
    {
        for (TcpSocket* s : accepted)
            delete s;
    }
    void socketAccepted(TcpSocket& s) override { accepted.push_back(&s); }
    std::vector<TcpSocket*> accepted;
};

TEST(TcpServerTest, AcceptsInOrderStopsAndStartsAgain)
{
    io_service io;
    TcpServer server(io);
    ServerSink sink;
    server.start(&sink, STRING(nettest::HOST_IP));
    EXPECT_THROW(server.start(&sink, STRING(nettest::HOST_IP)), NetworkException);

    tcp::socket first(io), second(io);
    first.connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
    ASSERT_TRUE(runUntil(io, [&] { return sink.accepted.size() == 1; }));
    second.connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
    ASSERT_TRUE(runUntil(io, [&] { return sink.accepted.size() == 2; }));
    EXPECT_EQ(sink.accepted[0]->getState(), TcpSocketStateWaitForConnect::instance());
    EXPECT_EQ(sink.accepted[0]->getSocket().remote_endpoint(), first.local_endpoint());
    EXPECT_EQ(sink.accepted[1]->getSocket().remote_endpoint(), second.local_endpoint());
    EXPECT_TRUE(server.isAccepting());

    // Stopped with an accept pending: nothing more reaches the sink; the prepared
    // connection is deleted when the cancelled accept completes.
    server.stop(&sink);
    ASSERT_TRUE(runUntil(io, [&] { return !server.isAccepting(); }));
    io.restart();
    io.poll();
    EXPECT_EQ(sink.accepted.size(), 2u);

    server.start(&sink, STRING(nettest::HOST_IP));
    tcp::socket third(io);
    third.connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
    ASSERT_TRUE(runUntil(io, [&] { return sink.accepted.size() == 3; }));
    server.stop(&sink);
    io.restart();
    io.poll();
}

TEST(TcpServerTest, NonNumericAddressFails)
{
    io_service io;
    TcpServer server(io);
    ServerSink sink;
    EXPECT_THROW(server.start(&sink, STRING("unit.local")), NetworkException);
    EXPECT_FALSE(server.isAccepting());
}

} // namespace

// What waits for the main thread is bounded, the main thread here busy (its dispatcher not
// run) until the end. A connection's messages all wait their turn, but while 64 of them wait
// the connection reads no more: what its peer sends meanwhile stays in its own socket (one
// read handed over beyond the 64 at most), and is read once the main thread has taken them. Datagrams of one sender
// past its bound of bytes waiting are dropped and counted.
TEST_F(TcpTest, WhatWaitsForTheMainThreadIsBoundedAndAConnectionWaitsForItsOwn)
{
    Vorn::DispatcherBase mainThread;
    MessageHandler::setDispatcher(&mainThread);
    MessageHandler handler;
    struct Posting : nettest::RecordingSink {
        explicit Posting(MessageHandler& handler) : handler(handler) {}
        void messageReceived(const bytes& message, Socket* from) override
        {
            RecordingSink::messageReceived(message, from);
            handler.dataMessageReceived(message);
        }
        MessageHandler& handler;
    } posting(handler);
    connect();
    socket.subscribe(&posting);
    auto send = [&](int count) {
        bytes many;
        for (int i = 0; i < count; ++i) {
            const bytes one = hello(static_cast<unsigned short>(i + 1), 2);
            many.insert(many.end(), one.begin(), one.end());
        }
        peerWrites(many);
    };
    send(100);
    ASSERT_TRUE(runUntil(io, [&] { return posting.messages.size() == 100; }));
    send(100);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    runUntil(io, [&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(posting.messages.size(), 100u) << "read while 100 of its messages waited";

    const int datagramsBefore = MessageHandler::waitingDatagrams();
    const unsigned long droppedBefore = MessageHandler::droppedDatagrams();
    const std::size_t size = hello(7, 2).size();
    for (int i = 0; i < 4000; ++i)
        handler.dataMessageReceived(hello(7, 2));
    const int waiting = MessageHandler::waitingDatagrams() - datagramsBefore;
    EXPECT_GT(waiting, 0);
    EXPECT_LE(static_cast<std::size_t>(waiting) * size, Vorn::DispatcherBase::SENDER_WEIGHT);
    EXPECT_GT((static_cast<std::size_t>(waiting) + 1) * size, Vorn::DispatcherBase::SENDER_WEIGHT);
    EXPECT_EQ(MessageHandler::droppedDatagrams() - droppedBefore, static_cast<unsigned long>(4000 - waiting));

    // The main thread takes what waits: the connection reads on, and nothing of it was lost.
    while (mainThread.runOne()) {
    }
    EXPECT_EQ(MessageHandler::waitingDatagrams(), 0);
    ASSERT_TRUE(runUntil(io, [&] { return posting.messages.size() == 200; }));
    while (mainThread.runOne()) {
    }
    MessageHandler::setDispatcher(nullptr);
}

// The thread that receives datagrams runs at the main thread's real-time priority, on its
// processor. While the main thread's queue is full, it gives that processor to the main thread
// at each datagram it drops, so a flood of them does not hold off a main thread woken
// meanwhile until the flood pauses. Two threads at one first-in-first-out priority on one
// processor show it without timing: a woken one runs only when the running one gives the
// processor away (or waits).
TEST(DatagramFlood, EachDropLeavesTheProcessorToAWokenThreadOfItsPriority)
{
    Vorn::DispatcherBase mainThread;
    MessageHandler::setDispatcher(&mainThread);
    MessageHandler handler;
    for (const unsigned long before = MessageHandler::droppedDatagrams(); MessageHandler::droppedDatagrams() == before;)
        handler.dataMessageReceived(hello(7, 2));

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    std::atomic<bool> refused { false };
    auto atTheUnitsPriority = [&] {
        sched_param param {};
        param.sched_priority = 11;
        if (::pthread_setaffinity_np(::pthread_self(), sizeof one, &one) != 0
            || ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) != 0)
            refused = true;
    };
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    constexpr unsigned long FLOOD = 1000;
    const unsigned long before = MessageHandler::droppedDatagrams();
    unsigned long droppedWhenWoken = 0;
    std::atomic<bool> placed { false };
    std::thread woken([&] {
        atTheUnitsPriority();
        placed = true;
        char c;
        if (::read(wake[0], &c, 1) == 1)
            droppedWhenWoken = MessageHandler::droppedDatagrams() - before;
    });
    // Once the other holds the processor, the receiving thread runs there only when it waits.
    while (!placed)
        std::this_thread::yield();
    std::thread receiving([&] {
        atTheUnitsPriority();
        EXPECT_EQ(::write(wake[1], "x", 1), 1);
        for (unsigned long i = 0; i < FLOOD; ++i)
            handler.dataMessageReceived(hello(7, 2));
    });
    receiving.join();
    woken.join();
    ::close(wake[0]);
    ::close(wake[1]);
    EXPECT_EQ(MessageHandler::droppedDatagrams() - before, FLOOD);
    while (mainThread.runOne()) {
    }
    MessageHandler::setDispatcher(nullptr);
    if (refused)
        GTEST_SKIP() << "no real-time priority on this host";
    EXPECT_LE(droppedWhenWoken, 1u) << "the woken thread ran only after " << droppedWhenWoken << " drops";
}

// Receiving threads that post datagrams at once, with the main thread busy: what waits is
// within the bound of one sender's bytes, however the threads' checks and counts interleave,
// and every datagram is either waiting or counted as dropped.
TEST(DatagramBound, HoldsWhicheverThreadsPost)
{
    Vorn::DispatcherBase mainThread;
    MessageHandler::setDispatcher(&mainThread);
    MessageHandler handler;
    const std::size_t size = hello(7, 2).size();
    const int waitingBefore = MessageHandler::waitingDatagrams();
    const unsigned long droppedBefore = MessageHandler::droppedDatagrams();
    constexpr int THREADS = 8, EACH = 3000;
    std::atomic<bool> done { false };
    std::size_t heaviest = 0;
    std::thread watching([&] {
        while (!done)
            heaviest = std::max(heaviest, mainThread.offeredWeight());
    });
    std::vector<std::thread> receiving;
    for (int t = 0; t < THREADS; ++t)
        receiving.emplace_back([&] {
            for (int i = 0; i < EACH; ++i)
                handler.dataMessageReceived(hello(7, 2));
        });
    for (auto& thread : receiving)
        thread.join();
    done = true;
    watching.join();
    EXPECT_LE(heaviest, Vorn::DispatcherBase::SENDER_WEIGHT);
    EXPECT_LE(mainThread.offeredWeight(), Vorn::DispatcherBase::SENDER_WEIGHT);
    EXPECT_GT(mainThread.offeredWeight() + size, Vorn::DispatcherBase::SENDER_WEIGHT);
    const int waiting = MessageHandler::waitingDatagrams() - waitingBefore;
    EXPECT_EQ(static_cast<std::size_t>(waiting) * size, mainThread.offeredWeight());
    EXPECT_EQ(MessageHandler::droppedDatagrams() - droppedBefore, static_cast<unsigned long>(THREADS * EACH - waiting));
    while (mainThread.runOne()) {
    }
    MessageHandler::setDispatcher(nullptr);
}
