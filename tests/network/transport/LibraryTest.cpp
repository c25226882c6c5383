#include "network/transport/ZynbusLibrary.h"
#include "tests/network/transport/NetTest.h"

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>

using namespace zynbuslibrary;
using nettest::eventually;
using nettest::hello;
using nettest::Listener;

namespace {

// ---- message handler and services

struct Log {
    std::vector<std::string> entries;
};

class LoggingProvider : public ProviderEventSink {
public:
    explicit LoggingProvider(Log& log) : _log(log) {}
    void dataActive() override { _log.entries.push_back("provider data"); }
    void nodeDisconnected(const ZynbusAddress& a) override
    {
        _log.entries.push_back("provider disconnected " + std::to_string(a.getNode()));
    }

private:
    Log& _log;
};

class LoggingConsumer : public ConsumerEventSink {
public:
    explicit LoggingConsumer(Log& log) : _log(log) {}
    void nodeAdded(const ZynbusAddress& a) override { _log.entries.push_back("added " + std::to_string(a.getNode())); }
    void nodeConnected(const ZynbusAddress& a) override
    {
        _log.entries.push_back("connected " + std::to_string(a.getNode()));
    }
    void nodeDisconnected(const ZynbusAddress& a) override
    {
        _log.entries.push_back("consumer disconnected " + std::to_string(a.getNode()));
    }
    void removingNode(const ZynbusAddress& a) override
    {
        _log.entries.push_back("removing " + std::to_string(a.getNode()));
    }

private:
    Log& _log;
};

TEST(MessageHandlerTest, EventsReachTheSinksInOrder)
{
    Log log;
    LoggingProvider provider(log);
    LoggingConsumer consumer(log);
    MessageHandler handler;
    handler.subscribe(&provider);
    handler.subscribe(&provider);
    handler.subscribe(&consumer);
    handler.unsubscribe(static_cast<EventLogEventSink*>(nullptr));

    handler.nodeAdded(5);
    handler.nodeConnected(5);
    handler.dataMessageReceived(hello(5, 1));
    handler.nodeDisconnected(5);
    handler.removingNode(5);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"added 5", "connected 5", "provider data",
                                                     "consumer disconnected 5", "provider disconnected 5",
                                                     "removing 5"}));
    handler.unsubscribe(&provider);
    log.entries.clear();
    handler.dataMessageReceived(hello(5, 1));
    EXPECT_TRUE(log.entries.empty());
}

TEST(MessageHandlerTest, WithADispatcherTheSinksRunWhereItRuns)
{
    Vorn::DispatcherBase dispatcher;
    MessageHandler::setDispatcher(&dispatcher);
    Log log;
    LoggingProvider provider(log);
    {
        MessageHandler handler;
        handler.subscribe(&provider);
        bytes message = hello(5, 1);
        handler.dataMessageReceived(message);
        message.assign(message.size(), 0); // the handler holds its own copy
        EXPECT_TRUE(log.entries.empty());
        dispatcher.runOne();
        EXPECT_EQ(log.entries, std::vector<std::string>{"provider data"});

        // Still queued when the handler goes: dropped without a call.
        handler.dataMessageReceived(hello(5, 1));
        handler.nodeDisconnected(5);
    }
    EXPECT_FALSE(dispatcher.runOne());
    EXPECT_EQ(log.entries.size(), 1u);
    MessageHandler::setDispatcher(nullptr);
}

class TextSink : public ErrorHandlingEventSink {
public:
    void onError(const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(text);
    }
    bool has(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& t : texts)
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

TEST(ErrorHandlingTest, OneSinkAtATime)
{
    ErrorHandlingImpl errors;
    TextSink a, b;
    errors.onError(STRING("lost"));
    errors.subscribe(&a);
    errors.subscribe(&b);
    errors.onError(STRING("100% sure"));
    EXPECT_TRUE(a.texts.empty());
    EXPECT_EQ(b.texts, std::vector<std::string>{"100% sure"});
    errors.unsubscribe(&a);
    errors.onError(STRING("gone"));
    EXPECT_EQ(b.texts.size(), 1u);

    class Counting : public DispatchEventSink<STRING> {
    public:
        void onDispatch(const STRING&) override { ++calls; }
        int calls = 0;
    } counting;
    Dispatch<STRING> dispatch;
    dispatch.subscribe(&counting);
    dispatch.subscribe(&counting);
    dispatch.postImpl(STRING("x"));
    EXPECT_EQ(counting.calls, 2);
    dispatch.unsubscribe(&counting);
    dispatch.postImpl(STRING("x"));
    EXPECT_EQ(counting.calls, 2);
}

// ---- the library entry object

const unsigned char MAC[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};

class LibraryTest : public ::testing::Test {
protected:
    LibraryTest()
    {
        GetZynbusLibrary(&library, false);
        impl = static_cast<ZynbusLibraryImpl*>(library);
        library->getErrorHandling()->subscribe(&errors);
    }
    ~LibraryTest() override
    {
        library->stop();
        library->release();
    }

    void startAt(unsigned short node, const char* address = nettest::HOST_IP, const char* serial = "1 2 3 4 5 6")
    {
        library->start(node, false, MAC, address, "255.255.255.0", "10.9.0.254", serial);
    }

    // Runs a step on the network thread and waits for it.
    template <class F>
    auto onNetworkThread(F f) -> decltype(f())
    {
        return nettest::onThreadOf(library->getIoService(), f);
    }

    ZynbusLibrary* library = nullptr;
    ZynbusLibraryImpl* impl = nullptr;
    TextSink errors;
};

TEST_F(LibraryTest, NodeAddressRange)
{
    startAt(0);
    startAt(65535);
    EXPECT_FALSE(library->isStarted());
    EXPECT_EQ(errors.texts, std::vector<std::string>(2, "Zynbus node address should be in range 1..65534\n"));
    startAt(65534);
    EXPECT_TRUE(library->isStarted());
    library->stop();
    startAt(1);
    EXPECT_TRUE(library->isStarted());
    EXPECT_EQ(impl->getHostAddress().getNode(), 1);
}

TEST_F(LibraryTest, SecondStartChangesNothing)
{
    startAt(7);
    const BLOCK serial = library->getSerialNumber();
    startAt(8, nettest::HOST_IP, "9 9 9");
    EXPECT_TRUE(errors.has("Zynbus library is started already. Do not call start twice!\n"));
    EXPECT_EQ(library->getSerialNumber(), serial);
    EXPECT_EQ(impl->getHostAddress().getNode(), 7);
    library->stop();
    library->stop();
    EXPECT_FALSE(library->isStarted());
}

TEST_F(LibraryTest, StartStopStartTakesTheNewSettings)
{
    startAt(7);
    const std::vector<unsigned char> serial = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(library->getSerialNumber().getData(), serial);
    EXPECT_EQ(impl->getHostNetworkInfo().getIpGateway(), 0x0A0900FEu);
    library->stop();
    library->start(9, true, MAC, "127.0.0.1", "255.0.0.0", "", "20 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19");
    ASSERT_TRUE(library->isStarted());
    EXPECT_EQ(impl->getHostAddress().getNode(), 9);
    EXPECT_EQ(std::string(impl->getLocalAddress().c_str()), "127.0.0.1");
    EXPECT_EQ(impl->getHostNetworkInfo().getIpGateway(), 0u);
    const std::vector<unsigned char> last16 = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(library->getSerialNumber().getData(), last16);
    library->stop();
    EXPECT_THROW(library->start(9, false, MAC, "", "255.0.0.0", "", ""), std::exception);
    EXPECT_FALSE(library->isStarted());
}

TEST_F(LibraryTest, FailedStartIsReportedAndMayBeTriedAgain)
{
    // Not an address of this host: the TCP server cannot bind.
    startAt(7, "10.9.8.7");
    EXPECT_FALSE(library->isStarted());
    EXPECT_TRUE(errors.has("Error starting Zynbus"));
    EXPECT_TRUE(errors.has("address"));
    startAt(7);
    EXPECT_TRUE(library->isStarted());
}

// Every start draws its own host session number, however soon after the last one, so that
// peers see the restart; the C library's shared generator is left as it was.
TEST_F(LibraryTest, EveryStartDrawsItsOwnSessionNumber)
{
    std::srand(1234);
    const int expected = (std::srand(1234), std::rand());
    std::srand(1234);
    std::vector<unsigned short> drawn;
    for (int i = 0; i < 4; ++i) {
        startAt(7);
        ASSERT_TRUE(library->isStarted());
        drawn.push_back(onNetworkThread([&] { return impl->getNodes().getHostSessionNumber(); }));
        library->stop();
    }
    EXPECT_EQ(std::rand(), expected) << "the shared generator was drawn from or seeded again";
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(std::unique(drawn.begin(), drawn.end()), drawn.end()) << "a start within the second kept its number";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0), 0);
}

TEST_F(LibraryTest, OneObjectPerProcessWithReferences)
{
    ZynbusLibrary* again = nullptr;
    GetZynbusLibrary(&again, true);
    EXPECT_EQ(again, library);
    EXPECT_EQ(impl->getReferenceCount(), 2);
    again->release();
    EXPECT_EQ(impl->getReferenceCount(), 1);
}

TEST_F(LibraryTest, AFailingHandlerDoesNotEndTheNetworkThread)
{
    startAt(7);
    boost::asio::post(library->getIoService(), [] { throw NetworkExceptionImpl("handler failed"); });
    boost::asio::post(library->getIoService(), [] { throw std::runtime_error("standard failure"); });
    EXPECT_EQ(onNetworkThread([] { return 42; }), 42);
    EXPECT_TRUE(errors.has("handler failed"));
    EXPECT_TRUE(errors.has("standard failure"));
    EXPECT_TRUE(library->isStarted());
}

TEST_F(LibraryTest, AnnouncesItselfAfterStart)
{
    nettest::ManualTime time;
    Listener limited("255.255.255.255");
    startAt(7);
    time.advance(2000);
    auto got = limited.take(5000);
    ASSERT_FALSE(got.empty());
    DiscoInfo disco(got[0]);
    EXPECT_EQ(disco.getNodeAddress(), 7);
    EXPECT_TRUE(disco.getHeader().isInformationMessage());
}

TEST_F(LibraryTest, UdpTrafficForThisUnitReachesTheHandler)
{
    std::atomic<int> data{0};
    class Counter : public ProviderEventSink {
    public:
        explicit Counter(std::atomic<int>& n) : _n(n) {}
        void dataActive() override { ++_n; }
        std::atomic<int>& _n;
    } counter(data);
    library->getEventLog(); // the services are there before the start
    impl->getMessageHandler().subscribe(&counter);
    startAt(7);
    Listener peer("10.9.0.7");
    auto request = [](unsigned short to) {
        return nettest::encodedOf(AddressUsed(ZynbusAddressImpl(3), ZynbusAddressImpl(to)));
    };
    peer.sendTo(request(9), nettest::HOST_IP);      // another node: dropped
    peer.sendTo(request(7), nettest::HOST_IP);      // this unit
    peer.sendTo(request(0xFFFF), nettest::HOST_IP); // every node
    peer.sendTo(hello(3, 7), nettest::HOST_IP);     // for the node table, not the handler
    ASSERT_TRUE(eventually([&] { return data.load() == 2; }));
    library->stop();
    impl->getMessageHandler().unsubscribe(&counter);
}

TEST_F(LibraryTest, DiscoveryQueriesAreAnswered)
{
    startAt(7);
    Listener peer("10.9.0.7");
    NetworkInfo peerRecord(false, MAC, 0x0A090007, nettest::MASK, 0);
    DiscoInfo query(ZynbusAddressImpl(3), ZynbusAddressImpl(0xFFFF), BLOCK(), peerRecord, 10000);
    peer.sendTo(nettest::encodedOf(query), nettest::HOST_IP);
    auto replies = peer.take(5000);
    ASSERT_EQ(replies.size(), 1u);
    DiscoInfo reply(replies[0]);
    EXPECT_TRUE(reply.getHeader().isInformationMessage());
    EXPECT_EQ(reply.getNodeAddress(), 7);
    EXPECT_EQ(reply.getDestinationAddress().getNode(), 3);
    EXPECT_EQ(reply.getNetworkInfo().getIpAddress(), nettest::HOST);
}

TEST_F(LibraryTest, AcceptedConnectionsThatNeverBecomeAPeerAreClosedAndDeleted)
{
    startAt(7);
    boost::asio::io_context io;
    using boost::asio::ip::tcp;
    const tcp::endpoint unit(boost::asio::ip::make_address(nettest::HOST_IP), 3804);

    // A first message whose header cannot be decoded.
    tcp::socket bad(io);
    bad.connect(unit);
    bytes message = hello(3, 7);
    message.resize(25);
    message[5] = 25;
    message[21] |= FLAG_MULTIPART; // says it carries a multi-part field it does not have
    boost::asio::write(bad, boost::asio::buffer(message));
    boost::system::error_code end;
    unsigned char byte;
    boost::asio::read(bad, boost::asio::buffer(&byte, 1), end);
    EXPECT_EQ(end, boost::asio::error::eof);

    // A connection that closes before saying anything.
    {
        tcp::socket silent(io);
        silent.connect(unit);
        ASSERT_TRUE(eventually([&] { return onNetworkThread([&] { return impl->getNodes().getAcceptedCount(); }) == 1; }));
    }
    ASSERT_TRUE(eventually([&] { return onNetworkThread([&] { return impl->getNodes().getAcceptedCount(); }) == 0; }));
}

} // namespace
