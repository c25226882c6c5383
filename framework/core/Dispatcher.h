#pragma once
// The dispatcher: a thread-safe queue of handlers that one thread runs while any thread may
// post, in turns between their senders (Turns.h): each sender's handlers first in, first out,
// the thread's own (every handler that names no sender) together; timers that post themselves
// every period; and a dispatcher that runs its queue on a thread of its own.
#include "framework/core/Turns.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Vorn {

class DispatcherBase;

class DispatchHandler {
public:
    virtual ~DispatchHandler() = default;
    // Does the work; with `removed` true the handler is being taken off the queue without
    // running and only releases what it carries.
    virtual void runHandler(DispatcherBase* dispatcher, bool removed) = 0;
    // True: the dispatcher deletes the handler once it has left the queue.
    virtual bool needsDelete() { return false; }
    virtual bool isOwnedBy(void* owner)
    {
        (void)owner;
        return false;
    }
    // Whose work it is (0: the running thread's own), for the turns between senders.
    virtual std::uint64_t sender() const { return 0; }
    // What its sender has proven (Turns.h): the thread's own work goes first, newcomers share
    // a bounded part.
    virtual TurnClass turnClass() const { return sender() == 0 ? TurnClass::UNIT : TurnClass::STANDING; }
    // What it weighs while it waits, for the bound of what a sender may have waiting.
    virtual std::size_t weight() const { return 0; }
};

class EmptyDispatchHandler : public DispatchHandler {
public:
    void runHandler(DispatcherBase*, bool) override { }
};

// A one-shot handler that runs a function and is deleted by the dispatcher; removed
// without running, it drops the function.
class FunctionDispatchHandler : public DispatchHandler {
public:
    explicit FunctionDispatchHandler(std::function<void()> work, void* owner = nullptr)
        : work(std::move(work))
        , owner(owner)
    {
    }
    void runHandler(DispatcherBase*, bool removed) override
    {
        if (!removed && work)
            work();
    }
    bool needsDelete() override { return true; }
    bool isOwnedBy(void* o) override { return o != nullptr && o == owner; }

private:
    std::function<void()> work;
    void* owner;
};

class DispatcherBase {
public:
    DispatcherBase() = default;
    DispatcherBase(const DispatcherBase&) = delete;
    DispatcherBase& operator=(const DispatcherBase&) = delete;
    // Deletes the queued handlers that ask for it, without running any.
    virtual ~DispatcherBase();

    // What may wait from senders that can send without end (offer): in one lane (the
    // datagrams of the addresses that share it), and in all lanes together. Only a lane's
    // first is taken in beyond its own bound.
    static constexpr std::size_t SENDER_WEIGHT = 64 * 1024;
    static constexpr std::size_t OFFERED_WEIGHT = 1024 * 1024;

    // Newcomers' lanes: a fixed number for each service (`group`), shared through a keyed
    // hash of what names the sender (an address), so that however many names senders make
    // up, they take no more lanes. The key is drawn at start: no sender can aim at another's
    // lane. The services' lanes are apart: a flood of one waits in its own, and the services
    // share the newcomers' time evenly (Turns.h).
    static constexpr std::uint64_t NEWCOMER_LANES = 16;
    enum NewcomerGroup : unsigned { CONTROL_NETWORK = 0, CONSOLES = 1 };
    static std::uint64_t newcomerLane(std::uint64_t name, NewcomerGroup group = CONTROL_NETWORK);
    // The same through the hash keyed by `key` (the one above uses the key drawn at start):
    // a simulation replays its lanes from its seed.
    static std::uint64_t newcomerLane(std::uint64_t name, NewcomerGroup group, std::uint64_t key);
    // A newcomer connection's own lane in its service's group: connections are few (the unit
    // bounds them) and each costs its sender a handshake, so one waits behind no other's
    // backlog. `connection` names it below 2^52 (an address in memory does).
    static std::uint64_t newcomerConnectionLane(std::uint64_t connection, NewcomerGroup group = CONTROL_NETWORK);

    // Appends the handler to its sender's and wakes a waiting thread; blocks while the
    // dispatcher drains.
    virtual void post(DispatchHandler* handler);
    // Posts the handler within the bounds of what waits from senders that can send without
    // end: beyond them it, or the latest handlers of the sender that has most waiting, are
    // given up (run removed, deleted when they ask for it). Returns how many were given up;
    // the check and the count are one step, whatever the threads that offer.
    int offer(DispatchHandler* handler);
    // The weight of the offered handlers waiting now.
    std::size_t offeredWeight();
    // Posts a function as a FunctionDispatchHandler.
    void postFunction(std::function<void()> work, void* owner = nullptr)
    {
        post(new FunctionDispatchHandler(std::move(work), owner));
    }

    // Blocks until a handler is queued or the dispatcher is stopped.
    void waitForRun();
    // Runs the oldest handler; true when more remain queued after it. A handler that
    // throws has left the queue and is still deleted when it asks for it; the exception
    // then passes to the caller.
    bool runOne();
    // True when a handler is queued and `test` holds for the one runOne would run next;
    // `test` runs under the queue's lock and must neither post nor remove.
    bool nextIs(const std::function<bool(DispatchHandler&)>& test);
    // Final: runOne and waitForRun return at once from now on; queued handlers stay.
    void stop();
    bool running() const { return stopped.load() == 0; }
    void pause() { paused.store(1); }
    void resume();
    // Blocks posts from now on until resume(), and returns once the queue is empty.
    void drain();
    // Takes every queued handler owned by `owner` off the queue (running each with
    // `removed` true when asked) and deletes those that ask for it.
    void removeHandlers(void* owner, bool runRemoved);
    void removeAllHandlers(bool runRemoved, bool deleteAll);

    static EmptyDispatchHandler _doNothing;

protected:
    static constexpr int pollMs = 50;

    std::atomic<int> stopped { 0 };
    Turns<DispatchHandler*> handlers { { SENDER_WEIGHT, OFFERED_WEIGHT, 4096 } };
    std::mutex queueMutex;
    std::condition_variable queueCondition;
    std::atomic<int> draining { 0 };
    std::atomic<int> paused { 0 };

private:
    void waitWhilePaused();
    // Runs and deletes handlers already taken off the queue. This happens outside the
    // queue lock, so that a removed handler may post or remove (a timer deleted here
    // removes itself); the first exception passes on once every handler was dealt with.
    void release(std::vector<DispatchHandler*>& taken, bool runRemoved, bool deleteAll);
};

class ThreadedDispatcher : public DispatcherBase {
public:
    ThreadedDispatcher();
    // Stops and joins the worker thread.
    ~ThreadedDispatcher() override;

    void threadMethod();

private:
    std::thread* workerThread = nullptr;
};

// A handler driven by a steady-clock timer on an I/O service: every period it posts a
// tick to its dispatcher, which runs onTimeout() on its own thread. The tick belongs to
// the timer (removeHandlers with the timer takes it off the queue) and is deleted by the
// dispatcher; a tick still on its way when the timer dies does nothing.
class DispatchTimer : public DispatchHandler {
public:
    // What pending waits share with the timer: cleared when the timer dies.
    struct Alive {
        std::mutex mutex;
        bool alive = true;
    };

    DispatchTimer(boost::asio::io_context& ioService, DispatcherBase* dispatcher, unsigned int periodMs);
    // Stops the timer and removes its queued post; no onTimeout() runs afterwards.
    ~DispatchTimer() override;

    void runHandler(DispatcherBase* dispatcher, bool removed) override;
    bool isOwnedBy(void* owner) override { return owner == this; }
    // The completion of a wait, on the I/O service's thread: re-arms the expiry and posts
    // a tick. The post is made without the timer's lock: it waits while the dispatcher
    // drains, and a handler of that drain may delete the timer.
    static void onTimeout(const boost::system::error_code& error, std::shared_ptr<Alive> alive, DispatchTimer* timer);
    // The subclass's periodic work, on the dispatcher's thread.
    virtual void onTimeout() = 0;

    unsigned int getPeriodMs() const { return periodMs; }

protected:
    boost::asio::io_context& ioService;
    boost::asio::steady_timer timer;
    DispatcherBase* dispatcher;
    unsigned int periodMs;
    std::shared_ptr<Alive> alive;

private:
    class Tick;

    void startWait();
    // Arms the next wait, then runs onTimeout(), while `alive` says the timer lives.
    static void tick(const std::shared_ptr<Alive>& alive, DispatchTimer* timer);
};

}
