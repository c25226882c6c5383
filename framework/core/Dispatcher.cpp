#include "framework/core/Dispatcher.h"

#include <chrono>
#include <random>

namespace Vorn {

EmptyDispatchHandler DispatcherBase::_doNothing;

namespace {
void sleepPoll(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::uint64_t mixed(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
}

std::uint64_t DispatcherBase::newcomerLane(std::uint64_t name, NewcomerGroup group)
{
    static const std::uint64_t key = [] {
        std::random_device device;
        return (std::uint64_t { device() } << 32) ^ device();
    }();
    return newcomerLane(name, group, key);
}

std::uint64_t DispatcherBase::newcomerLane(std::uint64_t name, NewcomerGroup group, std::uint64_t key)
{
    // Apart from every address and connection lane: the group where the turns read it, and
    // the lane's number in the low bits.
    static_assert(NEWCOMER_LANES <= (std::uint64_t { 1 } << NEWCOMER_GROUP_SHIFT), "a lane's number below its group");
    return (std::uint64_t { 0xC } << 60) | (std::uint64_t { group % NEWCOMER_GROUPS } << NEWCOMER_GROUP_SHIFT) |
           (mixed(mixed(name ^ key) + key) % NEWCOMER_LANES);
}

std::uint64_t DispatcherBase::newcomerConnectionLane(std::uint64_t connection, NewcomerGroup group)
{
    // Apart from the hashed lanes, the group in its bits, the connection in the bits around it.
    constexpr std::uint64_t below = (std::uint64_t { 1 } << NEWCOMER_GROUP_SHIFT) - 1;
    constexpr unsigned above = NEWCOMER_GROUP_SHIFT + 8;
    static_assert(NEWCOMER_GROUPS <= 0x100, "a group in 8 bits");
    const std::uint64_t rest = ((connection >> NEWCOMER_GROUP_SHIFT) << above) & ~(std::uint64_t { 0xF } << 60);
    return (std::uint64_t { 0xD } << 60) | rest | (std::uint64_t { group % NEWCOMER_GROUPS } << NEWCOMER_GROUP_SHIFT) |
           (connection & below);
}

DispatcherBase::~DispatcherBase()
{
    std::vector<DispatchHandler*> left;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        left = handlers.takeAll();
    }
    for (DispatchHandler* h : left)
        if (h->needsDelete())
            delete h;
}

void DispatcherBase::post(DispatchHandler* handler)
{
    while (draining.load())
        sleepPoll(pollMs);
    std::lock_guard<std::mutex> lock(queueMutex);
    handlers.push(handler->sender(), handler, handler->weight(), false, handler->turnClass());
    queueCondition.notify_one();
}

int DispatcherBase::offer(DispatchHandler* handler)
{
    while (draining.load())
        sleepPoll(pollMs);
    std::vector<DispatchHandler*> dropped;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        dropped = handlers.push(handler->sender(), handler, handler->weight(), true, handler->turnClass());
        queueCondition.notify_one();
    }
    const int count = static_cast<int>(dropped.size());
    release(dropped, true, false);
    return count;
}

void DispatcherBase::waitForRun()
{
    std::unique_lock<std::mutex> lock(queueMutex);
    queueCondition.wait(lock, [this] { return stopped.load() != 0 || !handlers.empty(); });
}

bool DispatcherBase::runOne()
{
    if (stopped.load())
        return false;
    while (paused.load()) {
        sleepPoll(pollMs);
        if (stopped.load())
            return false;
    }
    DispatchHandler* handler;
    bool more;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (stopped.load() || handlers.empty())
            return false;
        handler = handlers.take();
        more = !handlers.empty();
    }
    // Asked before the run: a long-lived handler may end its own life inside runHandler.
    const bool owned = handler->needsDelete();
    // Its sender's turns are charged with the time it took.
    const auto start = std::chrono::steady_clock::now();
    auto charge = [this, start] {
        const auto spent = std::chrono::steady_clock::now() - start;
        std::lock_guard<std::mutex> lock(queueMutex);
        handlers.charge(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
    };
    try {
        handler->runHandler(this, false);
    } catch (...) {
        charge();
        if (owned)
            delete handler;
        throw;
    }
    charge();
    if (owned)
        delete handler;
    return more;
}

std::size_t DispatcherBase::offeredWeight()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return handlers.waitingBoundedBytes();
}

bool DispatcherBase::nextIs(const std::function<bool(DispatchHandler&)>& test)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    DispatchHandler* const* next = handlers.peek();
    return next && test(**next);
}

void DispatcherBase::stop()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopped.store(1);
    }
    queueCondition.notify_all();
}

void DispatcherBase::resume()
{
    paused.store(0);
    draining.store(0);
}

void DispatcherBase::drain()
{
    draining.store(1);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (handlers.empty())
                return;
        }
        sleepPoll(pollMs);
    }
}

void DispatcherBase::waitWhilePaused()
{
    while (paused.load())
        sleepPoll(pollMs);
}

void DispatcherBase::release(std::vector<DispatchHandler*>& taken, bool runRemoved, bool deleteAll)
{
    std::exception_ptr failure;
    for (DispatchHandler* h : taken) {
        try {
            if (runRemoved)
                h->runHandler(this, true);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (h->needsDelete() || deleteAll)
            delete h;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void DispatcherBase::removeHandlers(void* owner, bool runRemoved)
{
    if (runRemoved)
        waitWhilePaused();
    std::vector<DispatchHandler*> taken;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        taken = handlers.removeIf([owner](DispatchHandler* const& h) { return h->isOwnedBy(owner); });
    }
    release(taken, runRemoved, false);
}

void DispatcherBase::removeAllHandlers(bool runRemoved, bool deleteAll)
{
    if (runRemoved)
        waitWhilePaused();
    std::vector<DispatchHandler*> taken;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        taken = handlers.takeAll();
    }
    release(taken, runRemoved, deleteAll);
}

ThreadedDispatcher::ThreadedDispatcher()
    : workerThread(new std::thread([this] { threadMethod(); }))
{
}

ThreadedDispatcher::~ThreadedDispatcher()
{
    if (workerThread) {
        stop();
        workerThread->join();
        delete workerThread;
        workerThread = nullptr;
    }
}

void ThreadedDispatcher::threadMethod()
{
    while (!stopped.load()) {
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queueCondition.wait(lock, [this] { return stopped.load() != 0 || !handlers.empty(); });
        }
        try {
            runOne();
        } catch (...) {
            // A handler's failure must not end the worker.
        }
    }
}

class DispatchTimer::Tick : public DispatchHandler {
public:
    Tick(std::shared_ptr<Alive> alive, DispatchTimer* timer)
        : alive(std::move(alive))
        , timer(timer)
    {
    }
    void runHandler(DispatcherBase*, bool removed) override
    {
        if (!removed)
            tick(alive, timer);
    }
    bool needsDelete() override { return true; }
    bool isOwnedBy(void* owner) override { return owner == timer; }

private:
    std::shared_ptr<Alive> alive;
    DispatchTimer* timer;   // reached only while `alive` says so
};

DispatchTimer::DispatchTimer(boost::asio::io_context& ioService, DispatcherBase* dispatcher, unsigned int periodMs)
    : ioService(ioService)
    , timer(ioService)
    , dispatcher(dispatcher)
    , periodMs(periodMs)
    , alive(std::make_shared<Alive>())
{
    std::lock_guard<std::mutex> lock(alive->mutex);
    timer.expires_after(std::chrono::milliseconds(periodMs));
    startWait();
}

DispatchTimer::~DispatchTimer()
{
    {
        // From here on no tick reaches this timer: one queued is removed below, one still
        // being posted finds the timer dead when it runs.
        std::lock_guard<std::mutex> lock(alive->mutex);
        alive->alive = false;
        timer.cancel();
    }
    dispatcher->removeHandlers(this, false);
}

void DispatchTimer::startWait()
{
    std::shared_ptr<Alive> flag = alive;
    DispatchTimer* self = this;
    timer.async_wait([flag, self](const boost::system::error_code& error) { onTimeout(error, flag, self); });
}

void DispatchTimer::onTimeout(const boost::system::error_code& error, std::shared_ptr<Alive> alive, DispatchTimer* timer)
{
    if (error == boost::asio::error::operation_aborted)
        return;
    DispatcherBase* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(alive->mutex);
        if (!alive->alive)
            return;
        timer->timer.expires_after(std::chrono::milliseconds(timer->periodMs));
        target = timer->dispatcher;
    }
    target->post(new Tick(alive, timer));
}

void DispatchTimer::runHandler(DispatcherBase*, bool removed)
{
    if (!removed)
        tick(alive, this);
}

void DispatchTimer::tick(const std::shared_ptr<Alive>& alive, DispatchTimer* timer)
{
    {
        // The next wait is armed before the work, so that a failing onTimeout() keeps
        // the timer ticking and a timer that ends its own life there is not touched again.
        std::lock_guard<std::mutex> lock(alive->mutex);
        if (!alive->alive)
            return;
        timer->startWait();
    }
    timer->onTimeout();
}

}
