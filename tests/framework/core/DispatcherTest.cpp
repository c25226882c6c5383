#include "framework/core/Dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <string>

using namespace Vorn;

namespace {
using namespace std::chrono_literals;

// Records its runs in a shared log.
class Recording : public DispatchHandler {
public:
    Recording(std::string name, std::string& log, void* owner = nullptr, bool oneShot = false, bool* deleted = nullptr)
        : name(std::move(name))
        , log(log)
        , owner(owner)
        , oneShot(oneShot)
        , deleted(deleted)
    {
    }
    ~Recording() override
    {
        if (deleted)
            *deleted = true;
    }
    void runHandler(DispatcherBase*, bool removed) override { log += (removed ? "~" : "") + name; }
    bool needsDelete() override { return oneShot; }
    bool isOwnedBy(void* p) override { return p == owner; }

    std::string name;
    std::string& log;
    void* owner;
    bool oneShot;
    bool* deleted;
};

class Throwing : public DispatchHandler {
public:
    explicit Throwing(bool* deleted)
        : deleted(deleted)
    {
    }
    ~Throwing() override { *deleted = true; }
    void runHandler(DispatcherBase*, bool) override { throw std::runtime_error("handler failed"); }
    bool needsDelete() override { return true; }
    bool* deleted;
};

class Posting : public DispatchHandler {
public:
    Posting(std::string& log, DispatchHandler* next)
        : log(log)
        , next(next)
    {
    }
    void runHandler(DispatcherBase* d, bool) override
    {
        log += "P";
        d->post(next);
    }
    std::string& log;
    DispatchHandler* next;
};
}

TEST(Dispatcher, RunsInOrderAndReportsWhatIsLeft)
{
    DispatcherBase d;
    EXPECT_FALSE(d.runOne());
    std::string log;
    Recording a("a", log), b("b", log), c("c", log);
    Posting p(log, &c);
    d.post(&a);
    d.post(&p);
    d.post(&b);
    EXPECT_TRUE(d.runOne());
    EXPECT_TRUE(d.runOne());
    EXPECT_TRUE(d.runOne()) << "the handler posted during a run waits behind b";
    EXPECT_FALSE(d.runOne());
    EXPECT_EQ(log, "aPbc");
    a.runHandler(&d, false);
    EXPECT_EQ(log, "aPbca") << "a handler that is not deleted stays usable";
}

TEST(Dispatcher, StoppedDispatcherTakesNothing)
{
    DispatcherBase d;
    std::string log;
    Recording a("a", log);
    d.post(&a);
    d.stop();
    EXPECT_FALSE(d.running());
    EXPECT_FALSE(d.runOne());
    EXPECT_EQ(log, "");
    d.waitForRun();
    d.removeAllHandlers(false, false);
}

TEST(Dispatcher, ThrowingOneShotHandlerIsDeleted)
{
    DispatcherBase d;
    bool deleted = false;
    d.post(new Throwing(&deleted));
    EXPECT_THROW(d.runOne(), std::runtime_error);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(d.runOne());
}

TEST(Dispatcher, RemoveHandlersByOwner)
{
    DispatcherBase d;
    std::string log;
    int ownerA, ownerB;
    bool deleted = false;
    Recording a1("a1", log, &ownerA), b1("b1", log, &ownerB), a2("a2", log, &ownerA);
    d.post(&a1);
    d.post(&b1);
    d.post(&a2);
    d.post(new Recording("a3", log, &ownerA, true, &deleted));
    d.removeHandlers(&ownerA, false);
    EXPECT_EQ(log, "");
    EXPECT_TRUE(deleted);
    Recording b2("b2", log, &ownerB);
    d.post(&b2);
    d.post(&a1);
    d.removeHandlers(&ownerA, true);
    EXPECT_EQ(log, "~a1");
    while (d.runOne()) { }
    EXPECT_EQ(log, "~a1b1b2");
}

TEST(Dispatcher, RemoveAllHandlersAndDestruction)
{
    std::string log;
    bool plainDeleted = false, oneShotDeleted = false;
    {
        DispatcherBase d;
        d.post(new Recording("p", log, nullptr, false, &plainDeleted));
        d.post(new Recording("o", log, nullptr, true, &oneShotDeleted));
        d.removeAllHandlers(true, true);
        EXPECT_EQ(log, "~p~o");
        EXPECT_TRUE(plainDeleted);
        EXPECT_TRUE(oneShotDeleted);
    }
    log.clear();
    plainDeleted = oneShotDeleted = false;
    Recording* plain = new Recording("p", log, nullptr, false, &plainDeleted);
    {
        DispatcherBase d;
        d.post(plain);
        d.post(new Recording("o", log, nullptr, true, &oneShotDeleted));
        d.removeAllHandlers(false, false);
        EXPECT_FALSE(plainDeleted);
        EXPECT_TRUE(oneShotDeleted);
        EXPECT_FALSE(d.runOne());
        oneShotDeleted = false;
        d.post(plain);
        d.post(new Recording("o", log, nullptr, true, &oneShotDeleted));
    }
    EXPECT_EQ(log, "") << "destruction runs nothing";
    EXPECT_FALSE(plainDeleted);
    EXPECT_TRUE(oneShotDeleted);
    delete plain;
}

TEST(Dispatcher, WaitForRunAndStopFromAnotherThread)
{
    DispatcherBase d;
    std::string log;
    Recording a("a", log);
    d.post(&a);
    d.waitForRun();
    d.runOne();
    auto waiter = std::async(std::launch::async, [&] { d.waitForRun(); });
    std::this_thread::sleep_for(10ms);
    d.stop();
    EXPECT_EQ(waiter.wait_for(5s), std::future_status::ready);
}

TEST(Dispatcher, StopIsNeverLostByAWaiter)
{
    // Stop races the waiter's test of the flag; every round must end.
    for (int i = 0; i < 200; ++i) {
        DispatcherBase d;
        auto waiter = std::async(std::launch::async, [&] { d.waitForRun(); });
        d.stop();
        ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready) << "round " << i;
    }
}

TEST(Dispatcher, PauseHoldsRunOneUntilResume)
{
    DispatcherBase d;
    std::string log;
    Recording a("a", log);
    d.pause();
    auto runner = std::async(std::launch::async, [&] { return d.runOne(); });
    d.post(&a);
    EXPECT_EQ(runner.wait_for(120ms), std::future_status::timeout);
    EXPECT_EQ(log, "");
    d.resume();
    runner.get();
    EXPECT_EQ(log, "a");

    d.pause();
    auto stopped = std::async(std::launch::async, [&] { return d.runOne(); });
    d.stop();
    EXPECT_FALSE(stopped.get());
}

TEST(Dispatcher, DrainBlocksPostsUntilResume)
{
    DispatcherBase d;
    std::string log;
    Recording a("a", log), b("b", log);
    d.post(&a);
    auto runner = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(20ms);
        d.runOne();
    });
    d.drain();
    runner.get();
    EXPECT_EQ(log, "a");
    auto poster = std::async(std::launch::async, [&] { d.post(&b); });
    EXPECT_EQ(poster.wait_for(120ms), std::future_status::timeout);
    d.resume();
    poster.get();
    d.runOne();
    EXPECT_EQ(log, "ab");
}

TEST(ThreadedDispatcher, RunsOnItsOwnThreadAndSurvivesExceptions)
{
    std::promise<std::thread::id> ran;
    struct Report : DispatchHandler {
        explicit Report(std::promise<std::thread::id>& p)
            : p(p)
        {
        }
        void runHandler(DispatcherBase*, bool) override { p.set_value(std::this_thread::get_id()); }
        bool needsDelete() override { return true; }
        std::promise<std::thread::id>& p;
    };
    bool deleted = false;
    {
        ThreadedDispatcher d;
        d.post(new Throwing(&deleted));
        d.post(new Report(ran));
        auto id = ran.get_future();
        ASSERT_EQ(id.wait_for(5s), std::future_status::ready);
        EXPECT_NE(id.get(), std::this_thread::get_id());
    }
    EXPECT_TRUE(deleted);
}

namespace {
// Runs an I/O service on a thread of its own for the life of the test.
class IoThread {
public:
    IoThread()
        : guard(boost::asio::make_work_guard(io))
        , thread([this] { io.run(); })
    {
    }
    ~IoThread()
    {
        guard.reset();
        io.stop();
        thread.join();
    }
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
    std::thread thread;
};

// A dispatcher that checks a handler, or a tick of the watched timer, is never queued
// twice, and counts the posts that have begun.
class CheckingDispatcher : public DispatcherBase {
public:
    void post(DispatchHandler* h) override
    {
        ++postsEntered;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            void* timer = watched.load();
            // Looks at every queued handler, takes none.
            handlers.removeIf([&](DispatchHandler* const& queued) {
                if (queued == h || (timer && h->isOwnedBy(timer) && queued->isOwnedBy(timer)))
                    ++doubles;
                return false;
            });
        }
        DispatcherBase::post(h);
    }
    std::mutex* mutexForTest() { return &queueMutex; }
    size_t queued() const { return handlers.waiting(); }
    bool isDraining() const { return draining.load() != 0; }
    std::atomic<int> doubles { 0 };
    std::atomic<int> postsEntered { 0 };
    std::atomic<void*> watched { nullptr };
};

class CountingTimer : public DispatchTimer {
public:
    CountingTimer(boost::asio::io_context& io, DispatcherBase* d, unsigned int period, int workMs = 0,
                  bool fail = false)
        : DispatchTimer(io, d, period)
        , workMs(workMs)
        , fail(fail)
    {
    }
    void onTimeout() override
    {
        ++ticks;
        if (workMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(workMs));
        if (fail)
            throw std::runtime_error("tick failed");
    }
    int ticks = 0;
    int workMs;
    bool fail;
};

// Runs the dispatcher loop until `done` or a few seconds passed; counts exceptions.
int runUntil(DispatcherBase& d, const std::function<bool()>& done)
{
    int failures = 0;
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < end) {
        try {
            if (!d.runOne())
                std::this_thread::sleep_for(1ms);
        } catch (const std::exception&) {
            ++failures;
        }
    }
    return failures;
}
}

TEST(DispatchTimer, TicksOnTheDispatcherThreadAndIsNeverQueuedTwice)
{
    IoThread io;
    CheckingDispatcher d;
    CountingTimer slow(io.io, &d, 5, 15);
    d.watched = &slow;
    runUntil(d, [&] { return slow.ticks >= 5; });
    EXPECT_GE(slow.ticks, 5);
    EXPECT_EQ(d.doubles.load(), 0);
}

TEST(DispatchTimer, AFailingTickKeepsThePeriod)
{
    IoThread io;
    DispatcherBase d;
    CountingTimer failing(io.io, &d, 5, 0, true);
    int failures = runUntil(d, [&] { return failing.ticks >= 3; });
    EXPECT_GE(failing.ticks, 3);
    EXPECT_GE(failures, 3);
}

namespace {
class ExternalTimer : public DispatchTimer {
public:
    ExternalTimer(boost::asio::io_context& io, DispatcherBase* d, unsigned int period, std::atomic<int>& ticks)
        : DispatchTimer(io, d, period)
        , ticks(ticks)
    {
    }
    void onTimeout() override { ++ticks; }
    std::atomic<int>& ticks;
};

bool waitFor(const std::function<bool()>& done)
{
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    return done();
}
}

TEST(DispatchTimer, DestroyedTimersNeverRunOrPost)
{
    IoThread io;
    CheckingDispatcher d;
    std::atomic<int> ticks { 0 };
    {
        // Destroyed while its post is queued: removed, never run.
        ExternalTimer queued(io.io, &d, 1, ticks);
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> lock(*d.mutexForTest());
            return d.queued() == 1;
        }));
    }
    EXPECT_FALSE(d.runOne());
    EXPECT_EQ(ticks.load(), 0);

    {
        // Destroyed while its wait is pending: never posts.
        ExternalTimer pending(io.io, &d, 20, ticks);
    }
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(d.runOne());
    EXPECT_EQ(ticks.load(), 0);
}

TEST(DispatchTimer, RemovedTimerDoesNotTickAgain)
{
    IoThread io;
    CheckingDispatcher d;
    std::atomic<int> ticks { 0 };
    ExternalTimer timer(io.io, &d, 1, ticks);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(*d.mutexForTest());
        return d.queued() == 1;
    }));
    d.removeHandlers(&timer, true);
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(d.runOne());
    EXPECT_EQ(ticks.load(), 0);
}

TEST(DispatchTimer, AHandlerOfADrainMayDeleteATimerThatIsPosting)
{
    IoThread io;
    CheckingDispatcher d;
    std::atomic<int> ticks { 0 };
    auto* timer = new ExternalTimer(io.io, &d, 1, ticks);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(*d.mutexForTest());
        return d.queued() == 1;
    }));
    // Once the queued tick has run, the timer's next post comes while the dispatcher
    // drains and waits there; the handler after the tick deletes the timer meanwhile.
    d.postFunction([&] {
        ASSERT_TRUE(waitFor([&] { return d.postsEntered.load() >= 3; }));
        delete timer;
    });
    auto drainer = std::async(std::launch::async, [&] { d.drain(); });
    ASSERT_TRUE(waitFor([&] { return d.isDraining(); }));
    d.runOne();
    EXPECT_EQ(ticks.load(), 1);
    d.runOne();
    drainer.get();
    d.resume();
    // The tick that was held back finds the timer gone.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(*d.mutexForTest());
        return d.queued() == 1;
    }));
    EXPECT_FALSE(d.runOne());
    EXPECT_EQ(ticks.load(), 1);
}
