#include "framework/console/LoginGuard.h"

#include <algorithm>
#include <random>

namespace Vorn {

namespace {

// The first slot count of the table, and the most slots a number of sources needs (at most
// half of them used).
constexpr std::size_t firstSlots = 64;

std::size_t slotsFor(std::size_t sources)
{
    std::size_t count = 4;
    while (count < 2 * std::max<std::size_t>(sources, 1))
        count *= 2;
    return count;
}

std::uint64_t randomSeed()
{
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}

LoginGuard::LoginGuard(const Limits& limits)
    : limits(limits)
    , seed(randomSeed())
    , recentFailures(limits.unitFailures)
    , tokens(limits.burst)
{
}

LoginGuard::Check& LoginGuard::Check::operator=(Check&& other) noexcept
{
    if (this != &other) {
        if (begun && guard)
            guard->end(*this, false, Clock::now());
        guard = other.guard;
        key = other.key;
        begun = other.begun;
        budgeted = other.budgeted;
        other.begun = false;
        other.guard = nullptr;
    }
    return *this;
}

LoginGuard::Check::~Check()
{
    if (begun && guard)
        guard->end(*this, false, Clock::now());
}

std::uint64_t LoginGuard::keyOf(const Address& source)
{
    if (source.is_v6() && source.to_v6().is_v4_mapped())
        return keyOf(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, source.to_v6()));
    if (source.is_v4())
        return 0xFFFFFFFF00000000ull | source.to_v4().to_uint();
    // An IPv6 network ffff:ffff::/32 is no source: the keys of IPv4 addresses are apart.
    const auto bytes = source.to_v6().to_bytes();
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i)
        key = (key << 8) | bytes[static_cast<std::size_t>(i)];
    return key;
}

std::uint64_t LoginGuard::hostOf(const Address& source)
{
    if (!source.is_v6() || source.to_v6().is_v4_mapped())
        return 0;
    const auto bytes = source.to_v6().to_bytes();
    std::uint64_t host = 0;
    for (std::size_t i = 8; i < 16; ++i)
        host = (host << 8) | bytes[i];
    return host;
}

LoginGuard::Waiter* LoginGuard::Line::next() const
{
    Waiter* best = nullptr;
    std::uint64_t bestServed = 0;
    std::vector<std::uint64_t> seen;
    for (Waiter* waiter : waiters) {
        // Only the first of each host may go.
        if (std::find(seen.begin(), seen.end(), waiter->host) != seen.end())
            continue;
        seen.push_back(waiter->host);
        const auto found = served.find(waiter->host);
        const std::uint64_t at = found == served.end() ? 0 : found->second;
        if (!best || at < bestServed) {
            best = waiter;
            bestServed = at;
        }
    }
    return best;
}

// ---- the table of failures ----

std::size_t LoginGuard::slotOf(std::uint64_t key) const
{
    std::uint64_t hash = (key ^ seed) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
    return static_cast<std::size_t>(hash) & (slots.size() - 1);
}

std::size_t LoginGuard::find(std::uint64_t key) const
{
    if (slots.empty())
        return npos;
    for (std::size_t i = slotOf(key); slots[i].failedAt != empty; i = (i + 1) & (slots.size() - 1))
        if (slots[i].key == key)
            return i;
    return npos;
}

const LoginGuard::Slot* LoginGuard::failure(std::uint64_t key, Clock::time_point now) const
{
    const std::size_t i = find(key);
    if (i == npos)
        return nullptr;
    const Slot& slot = slots[i];
    return now - Clock::time_point(Clock::duration(slot.failedAt)) < limits.memory ? &slot : nullptr;
}

bool LoginGuard::failingAt(std::uint64_t key, Clock::time_point now) const
{
    const Slot* slot = failure(key, now);
    return slot && slot->failures >= limits.failingAfter;
}

void LoginGuard::rebuild(std::size_t slotCount, Clock::time_point now)
{
    std::vector<Slot> old(slotCount, Slot { 0, empty, 0 });
    old.swap(slots);
    used = 0;
    lastRebuild = now;
    for (const Slot& slot : old) {
        if (slot.failedAt == empty || now - Clock::time_point(Clock::duration(slot.failedAt)) >= limits.memory)
            continue;
        std::size_t i = slotOf(slot.key);
        while (slots[i].failedAt != empty)
            i = (i + 1) & (slots.size() - 1);
        slots[i] = slot;
        ++used;
    }
}

void LoginGuard::recordFailure(std::uint64_t key, Clock::time_point now)
{
    const Clock::rep at = now.time_since_epoch().count();
    if (const std::size_t i = find(key); i != npos) {
        Slot& slot = slots[i];
        const bool inRow = now - Clock::time_point(Clock::duration(slot.failedAt)) < limits.memory;
        slot.failures = inRow ? std::min<std::uint32_t>(slot.failures + 1, UINT32_MAX - 1) : 1;
        slot.failedAt = std::max(slot.failedAt, at);
        return;
    }
    const std::size_t most = slotsFor(limits.maxSources);
    if (used + 1 > slots.size() / 2 || used >= limits.maxSources) {
        if (slots.size() < most)
            rebuild(std::min(most, std::max(firstSlots, 2 * slots.size())), now);
        else if (now - lastRebuild >= limits.memory / 8)
            // Full: the failures past the memory give their slots up, at most so often.
            rebuild(slots.size(), now);
        // Past a full table the source is not recorded.
        if (used >= limits.maxSources || used + 1 > slots.size() / 2)
            return;
    }
    std::size_t i = slotOf(key);
    while (slots[i].failedAt != empty)
        i = (i + 1) & (slots.size() - 1);
    slots[i] = Slot { key, at, 1 };
    ++used;
}

// ---- turns ----

void LoginGuard::refill(Clock::time_point now)
{
    const double most = limits.failingShare * std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    if (budgetAt == Clock::time_point()) {
        budget = most;
    } else if (now > budgetAt) {
        budget = std::min(most, budget + limits.failingShare * static_cast<double>((now - budgetAt).count()));
    }
    budgetAt = std::max(budgetAt, now);
}

bool LoginGuard::takeToken(Clock::time_point now)
{
    if (limits.overallSpacing.count() <= 0)
        return true;
    if (tokens < limits.burst) {
        const auto earned = (now - refilled) / limits.overallSpacing;
        if (earned > 0) {
            tokens = static_cast<unsigned int>(std::min<long long>(limits.burst, tokens + earned));
            refilled += earned * limits.overallSpacing;
        }
    }
    if (tokens == limits.burst)
        refilled = now;
    // While no check failed lately, nothing is counted.
    if (!anyFailed || now - lastFailure >= limits.spacing)
        return true;
    if (tokens == 0)
        return false;
    --tokens;
    return true;
}

bool LoginGuard::mayBegin(std::uint64_t key, Line& line, Clock::time_point now, Clock::time_point& retryAt,
                          bool& budgeted, Waiter* waiter)
{
    if (line.checking) {
        // The check's end wakes the first waiter; the spacing bounds the wait.
        retryAt = now + limits.spacing;
        return false;
    }
    const Slot* failed = failure(key, now);
    if (failed) {
        const Clock::time_point next = Clock::time_point(Clock::duration(failed->failedAt)) + limits.spacing;
        if (now < next) {
            retryAt = next;
            return false;
        }
    }
    latest = std::max(latest, now);
    const bool failing = failed && failed->failures >= limits.failingAfter;
    // A check of a source not failing on the budget keeps the others of sources not known on
    // it until it ends: checked at once at the unit's priority, the logins after it would
    // hold it back.
    budgeted = limits.failingShare > 0 && (failing || ((unitFailing(now) || (budgetBusy && budgetUnitWide)) && !isKnown(key)));
    if (budgeted) {
        refill(now);
        if (waiter && std::find(budgetWaiters.begin(), budgetWaiters.end(), waiter) == budgetWaiters.end())
            budgetWaiters.push_back(waiter);
        const Waiter* next = budgetNext();
        const bool first = !next || next == waiter;
        if (budgetBusy || budget <= 0 || !first) {
            retryAt = now + limits.spacing;
            if (!budgetBusy && budget <= 0)
                retryAt = std::min(retryAt, now + Clock::duration(static_cast<Clock::rep>(-budget / limits.failingShare) + 1));
            return false;
        }
    }
    if (!takeToken(now)) {
        retryAt = refilled + limits.overallSpacing;
        return false;
    }
    return true;
}

void LoginGuard::wakeNext(std::uint64_t key)
{
    auto found = lines.find(key);
    if (found != lines.end() && !found->second.waiters.empty()) {
        Waiter* next = found->second.next();
        next->signalled = true;
        next->woken.notify_one();
    }
    if (Waiter* next = budgetNext()) {
        next->signalled = true;
        next->woken.notify_one();
    }
}

LoginGuard::Waiter* LoginGuard::budgetNext() const
{
    // The logins of sources not failing go before those of failing sources, each in the
    // order they came; a source's standing is read now, not when its login came.
    Waiter* best = nullptr;
    bool bestFailing = true;
    for (Waiter* waiter : budgetWaiters) {
        const bool failing = failingAt(waiter->key, latest);
        if (!best || std::make_pair(failing, waiter->arrival) < std::make_pair(bestFailing, best->arrival)) {
            best = waiter;
            bestFailing = failing;
        }
    }
    return best;
}

void LoginGuard::dropLineIfIdle(std::uint64_t key)
{
    auto found = lines.find(key);
    if (found != lines.end() && !found->second.checking && found->second.waiters.empty())
        lines.erase(found);
}

LoginGuard::Check LoginGuard::begin(const Address& source, Clock::time_point now, Clock::time_point& retryAt)
{
    const std::uint64_t key = keyOf(source);
    std::lock_guard<std::mutex> lock(mutex);
    Line& line = lines[key];
    bool budgeted = false;
    if (!line.waiters.empty() || !mayBegin(key, line, now, retryAt, budgeted, nullptr)) {
        if (!line.waiters.empty())
            retryAt = now + limits.spacing;
        dropLineIfIdle(key);
        return Check();
    }
    line.checking = true;
    if (budgeted) {
        budgetBusy = true;
        budgetUnitWide = !failingAt(key, now);
    }
    return Check(this, key, budgeted);
}

void LoginGuard::end(Check& check, bool failed, Clock::time_point now, Clock::duration cost, bool loggedIn)
{
    if (!check)
        return;
    check.begun = false;
    std::lock_guard<std::mutex> lock(mutex);
    latest = std::max(latest, now);
    auto found = lines.find(check.key);
    if (found != lines.end())
        found->second.checking = false;
    if (check.budgeted) {
        budgetBusy = false;
        budgetUnitWide = false;
        refill(now);
        budget -= static_cast<double>(cost.count());
    }
    if (failed) {
        recordFailure(check.key, now);
        anyFailed = true;
        lastFailure = std::max(lastFailure, now);
        if (!recentFailures.empty()) {
            recentFailures[nextFailure] = now;
            nextFailure = (nextFailure + 1) % recentFailures.size();
        }
    } else if (loggedIn) {
        // A login that succeeds ends its source's failures in a row: a user who mistypes at
        // each of its logins is no guesser.
        if (const std::size_t i = find(check.key); i != npos)
            slots[i].failures = 0;
        recordSuccess(check.key);
    }
    wakeNext(check.key);
    dropLineIfIdle(check.key);
    check.guard = nullptr;
}

bool LoginGuard::unitFailing(Clock::time_point now) const
{
    if (recentFailures.empty())
        return false;
    // The oldest of the last failures kept, and with it all of them, within the spacing.
    const Clock::time_point oldest = recentFailures[nextFailure];
    return oldest != Clock::time_point() && now - oldest < limits.spacing;
}

bool LoginGuard::isKnown(std::uint64_t key) const { return knownSources.count(key) != 0; }

void LoginGuard::recordSuccess(std::uint64_t key)
{
    if (limits.knownSources == 0)
        return;
    auto found = knownSources.find(key);
    if (found != knownSources.end()) {
        knownOrder.splice(knownOrder.end(), knownOrder, found->second);
        return;
    }
    if (knownSources.size() >= limits.knownSources) {
        knownSources.erase(knownOrder.front());
        knownOrder.pop_front();
    }
    knownSources[key] = knownOrder.insert(knownOrder.end(), key);
}

bool LoginGuard::known(const Address& source)
{
    std::lock_guard<std::mutex> lock(mutex);
    return isKnown(keyOf(source));
}

bool LoginGuard::guessing(const Address& source, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex);
    return failingAt(keyOf(source), now);
}

std::size_t LoginGuard::sources()
{
    std::lock_guard<std::mutex> lock(mutex);
    return used;
}

void LoginGuard::leave(Waiter& waiter)
{
    waiter.inLine = false;
    auto found = lines.find(waiter.key);
    if (found != lines.end()) {
        auto& waiters = found->second.waiters;
        auto at = std::find(waiters.begin(), waiters.end(), &waiter);
        if (at != waiters.end())
            waiters.erase(at);
    }
    auto queued = std::find(budgetWaiters.begin(), budgetWaiters.end(), &waiter);
    if (queued != budgetWaiters.end())
        budgetWaiters.erase(queued);
    // Whoever may go now that it has gone is told.
    wakeNext(waiter.key);
    dropLineIfIdle(waiter.key);
}

// ---- waiters ----

LoginGuard::Waiter::Waiter(LoginGuard& guard, const Address& source)
    : guard(guard)
    , key(keyOf(source))
    , host(hostOf(source))
{
    std::lock_guard<std::mutex> lock(guard.mutex);
    arrival = ++guard.arrivals;
    guard.lines[key].waiters.push_back(this);
}

LoginGuard::Waiter::~Waiter()
{
    std::lock_guard<std::mutex> lock(guard.mutex);
    if (inLine)
        guard.leave(*this);
}

LoginGuard::Check LoginGuard::Waiter::begin(Clock::time_point now, Clock::time_point& retryAt)
{
    std::lock_guard<std::mutex> lock(guard.mutex);
    if (!inLine)
        return Check();
    Line& line = guard.lines[key];
    if (line.next() != this) {
        // The one before it wakes it as it goes.
        retryAt = now + guard.limits.spacing;
        return Check();
    }
    bool budgeted = false;
    if (!guard.mayBegin(key, line, now, retryAt, budgeted, this))
        return Check();
    line.waiters.erase(std::find(line.waiters.begin(), line.waiters.end(), this));
    line.served[host] = ++line.turns;
    inLine = false;
    auto queued = std::find(guard.budgetWaiters.begin(), guard.budgetWaiters.end(), this);
    if (queued != guard.budgetWaiters.end())
        guard.budgetWaiters.erase(queued);
    line.checking = true;
    if (budgeted) {
        guard.budgetBusy = true;
        guard.budgetUnitWide = !guard.failingAt(key, now);
    }
    return Check(&guard, key, budgeted);
}

void LoginGuard::Waiter::wait(Clock::time_point until)
{
    std::unique_lock<std::mutex> lock(guard.mutex);
    woken.wait_until(lock, until, [this] { return signalled; });
    signalled = false;
}

void LoginGuard::Waiter::wake()
{
    std::lock_guard<std::mutex> lock(guard.mutex);
    signalled = true;
    woken.notify_one();
}

}
