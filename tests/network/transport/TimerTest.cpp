#include "network/transport/Timer.h"
#include "network/transport/WriteBuffers.h"
#include "tests/network/transport/NetTest.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace zynbuslibrary;

namespace {

class CountingSink : public TimerEventSink {
public:
    explicit CountingSink(Timer* unsubscribeFrom = nullptr) : _unsubscribeFrom(unsubscribeFrom) {}
    void onTimeout(const Timer&) override
    {
        ++calls;
        if (_unsubscribeFrom)
            _unsubscribeFrom->unsubscribe(this);
    }
    int calls = 0;

private:
    Timer* _unsubscribeFrom;
};

class TimerTest : public ::testing::Test {
protected:
    // Moves manual time on and runs what has become due.
    void pass(int ms)
    {
        for (int i = 0; i < ms; i += 10) {
            time.advance(10);
            io.poll();
            io.restart();
        }
    }

    nettest::ManualTime time;
    io_service io;
};

TEST_F(TimerTest, FiresEveryPeriodUntilCancelled)
{
    Timer timer(io);
    CountingSink sink;
    timer.subscribe(&sink);
    timer.wait(100);
    pass(90);
    EXPECT_EQ(sink.calls, 0);
    pass(320);
    EXPECT_EQ(sink.calls, 4);
    timer.cancel();
    pass(500);
    EXPECT_EQ(sink.calls, 4);
    EXPECT_FALSE(timer.running) << "the owner's flag is the owner's";
}

TEST_F(TimerTest, NewWaitReplacesThePendingOne)
{
    Timer timer(io);
    CountingSink sink;
    timer.subscribe(&sink);
    timer.wait(1000);
    timer.wait(50);
    pass(60);
    EXPECT_EQ(sink.calls, 1);
    pass(1000);
    EXPECT_EQ(sink.calls, 21);
}

TEST_F(TimerTest, DestroyedWhileArmedCallsNothing)
{
    CountingSink sink;
    {
        Timer timer(io);
        timer.subscribe(&sink);
        timer.wait(10);
        time.advance(20);
    }
    pass(100);
    EXPECT_EQ(sink.calls, 0);
}

TEST_F(TimerTest, SinkListRules)
{
    Timer timer(io);
    CountingSink leaving(&timer);
    CountingSink twice;
    CountingSink after;
    timer.subscribe(&leaving);
    timer.subscribe(&twice);
    timer.subscribe(&twice);
    timer.subscribe(&after);
    timer.wait(100);
    pass(100);
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(twice.calls, 2);
    EXPECT_EQ(after.calls, 1);
    timer.unsubscribe(&twice);
    pass(100);
    EXPECT_EQ(leaving.calls, 1) << "a sink that left during its call is not called again";
    EXPECT_EQ(twice.calls, 3);
    EXPECT_EQ(after.calls, 2);
}

// The owner's thread arms, cancels, leaves and destroys timers while the service runs
// their expiries on another thread: once the sink has left, no call is under way or
// follows, and a destroyed timer's expiry touches nothing.
TEST(TimerThreadsTest, UsedFromAnotherThreadThanItsService)
{
    struct Sink : TimerEventSink {
        void onTimeout(const Timer&) override { ++calls; }
        std::atomic<int> calls {0};
    };
    io_service io;
    auto work = boost::asio::make_work_guard(io);
    std::thread network([&io] { io.run(); });
    for (int round = 0; round < 40; ++round) {
        Sink sink;
        auto timer = std::make_unique<Timer>(io);
        timer->subscribe(&sink);
        timer->wait(1);
        ASSERT_TRUE(nettest::eventually([&] { return sink.calls >= 2; }));
        if (round % 2)
            timer->cancel();
        timer->unsubscribe(&sink);
        const int seen = sink.calls;
        timer.reset();
        // An expiry already on its way has run once the service has run this.
        std::promise<void> passed;
        boost::asio::post(io, [&passed] { passed.set_value(); });
        passed.get_future().wait();
        EXPECT_EQ(sink.calls, seen) << "round " << round;
    }
    work.reset();
    network.join();
}

TEST(WriteBuffersTest, HandsOutInOrderAndDropsSentBuffers)
{
    WriteBuffers queue;
    bytes data{1};
    queue.push_back(data);
    data[0] = 2;
    queue.push_back(data);
    queue.push_back(bytes{3});
    data[0] = 9;

    std::vector<std::shared_ptr<WriteBuffer>> taken;
    while (auto b = queue.getUnhandledBuffer()) {
        b->setHandled();
        taken.push_back(b);
    }
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0]->getBuffer(), bytes{1});
    EXPECT_EQ(taken[1]->getBuffer(), bytes{2}) << "the queue keeps its own copy";
    EXPECT_EQ(taken[2]->getBuffer(), bytes{3});

    taken[1]->setSent();
    queue.cleanup();
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(taken[1]->getBuffer(), bytes{2}) << "a holder keeps a dropped buffer's bytes";
}

} // namespace
