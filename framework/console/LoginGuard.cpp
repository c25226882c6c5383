#include "framework/console/LoginGuard.h"

#include <algorithm>

namespace Vorn {

LoginGuard::LoginGuard(const Limits& limits)
    : limits(limits)
    , tokens(limits.burst)
{
}

bool LoginGuard::idle(const Record& record, Clock::time_point now) const
{
    return record.checking == 0 && now >= record.nextCheck
        && (!record.failed || now - record.lastFailure >= limits.memory);
}

LoginGuard::Record* LoginGuard::find(const Address& source, Clock::time_point now, bool make)
{
    auto found = records.find(source);
    if (found != records.end())
        return &found->second;
    if (!make)
        return nullptr;
    if (records.size() >= limits.maxSources) {
        // A record that holds nothing back is as good as none.
        for (auto it = records.begin(); it != records.end();)
            it = idle(it->second, now) ? records.erase(it) : std::next(it);
    }
    if (records.size() >= limits.maxSources)
        return &shared;
    return &records[source];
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

LoginGuard::Check LoginGuard::begin(const Address& source, Clock::time_point now, Clock::time_point& retryAt)
{
    std::lock_guard<std::mutex> lock(mutex);
    Record* record = find(source, now, true);
    if (record->checking != 0 || now < record->nextCheck) {
        // A check under way wakes the waiters when it ends; the spacing bounds the wait.
        retryAt = record->checking != 0 ? now + limits.spacing : record->nextCheck;
        return nullptr;
    }
    if (!takeToken(now)) {
        retryAt = refilled + limits.overallSpacing;
        return nullptr;
    }
    ++record->checking;
    return record;
}

void LoginGuard::end(Check check, bool failed, Clock::time_point now)
{
    if (!check)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        --check->checking;
        if (failed) {
            check->failed = true;
            check->lastFailure = std::max(check->lastFailure, now);
            check->nextCheck = std::max(check->nextCheck, now + limits.spacing);
            anyFailed = true;
            lastFailure = std::max(lastFailure, now);
        }
        ++ends;
    }
    ended.notify_all();
}

bool LoginGuard::guessing(const Address& source, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Record* record = find(source, now, false);
    if (!record && records.size() >= limits.maxSources)
        record = &shared;
    return record && record->failed && now - record->lastFailure < limits.memory;
}

std::size_t LoginGuard::sources()
{
    std::lock_guard<std::mutex> lock(mutex);
    return records.size();
}

unsigned long LoginGuard::generation()
{
    std::lock_guard<std::mutex> lock(mutex);
    return ends;
}

void LoginGuard::wait(unsigned long seen, Clock::time_point until)
{
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait_until(lock, until, [&] { return ends != seen; });
}

void LoginGuard::wakeAll()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++ends;
    }
    ended.notify_all();
}

}
