#include "dspbrowser/Turns.h"

#include "platform/interrupt/ThreadControl.h"

#include <algorithm>

namespace dspbrowser {

namespace {

thread_local unsigned outsideDepth = 0;

}

OutsideCaller::OutsideCaller()
{
    ++outsideDepth;
}

OutsideCaller::~OutsideCaller()
{
    --outsideDepth;
}

bool OutsideCaller::here()
{
    return outsideDepth > 0;
}

constexpr TurnShare::Clock::duration TurnShare::WINDOW;
constexpr TurnShare::Clock::duration TurnShare::SHARE;
constexpr TurnShare::Clock::duration TurnShare::FOLLOW_ON;

TurnShare::Clock::duration TurnShare::outsideWithin(Clock::time_point now) const
{
    const Clock::time_point start = now - WINDOW;
    Clock::duration sum {};
    for (const auto& turn : _outside)
        if (turn.second > start)
            sum += turn.second - std::max(turn.first, start);
    return sum;
}

TurnShare::Next TurnShare::next(Clock::time_point now, bool ownWaiting, bool outsideWaiting) const
{
    const bool ownWants = ownWaiting || (_ownSeen && now - _ownEnded < FOLLOW_ON);
    if (outsideWaiting && (!ownWants || outsideWithin(now) < SHARE))
        return Next::Outside;
    if (ownWaiting)
        return Next::Own;
    return Next::None;
}

bool TurnShare::outsideGivesWay(Clock::time_point now, Clock::time_point turnStart, bool ownWaiting) const
{
    return ownWaiting && outsideWithin(now) + (now - std::max(turnStart, now - WINDOW)) >= SHARE;
}

TurnShare::Clock::time_point TurnShare::retryAt(Clock::time_point now) const
{
    // The unit's work has stopped wanting the DSP by then, or the share has come back in part.
    Clock::time_point at = _ownEnded + FOLLOW_ON;
    for (const auto& turn : _outside)
        at = std::min(at, turn.second + WINDOW);
    return std::max(at, now + std::chrono::microseconds(100));
}

void TurnShare::held(bool outside, Clock::time_point from, Clock::time_point to)
{
    if (!outside) {
        _ownSeen = true;
        _ownEnded = std::max(_ownEnded, to);
        return;
    }
    while (!_outside.empty() && _outside.front().second <= to - WINDOW)
        _outside.pop_front();
    // Turns that follow each other at once count as one.
    if (!_outside.empty() && _outside.back().second >= from)
        _outside.back().second = std::max(_outside.back().second, to);
    else
        _outside.emplace_back(from, to);
}

void TurnGate::lock()
{
    std::unique_lock<std::mutex> guard(_mutex);
    const std::thread::id me = std::this_thread::get_id();
    if (_held && _holder == me) {
        ++_depth;
        return;
    }
    const bool outside = OutsideCaller::here();
    Waiter waiter;
    waiter.thread = me;
    (outside ? _outside : _own).push_back(&waiter);
    handOn(TurnShare::Clock::now());
    waitTurn(guard, waiter);
    guard.unlock();
    // An outside caller that runs below the unit's priority holds the DSP at the unit's
    // priority: the unit's work waiting for the turn's end waits for no time-shared work.
    if (outside)
        platform::takeBackPriorityWhileHolding();
}

void TurnGate::waitTurn(std::unique_lock<std::mutex>& guard, Waiter& waiter)
{
    while (!waiter.granted) {
        if (_held) {
            waiter.turn.wait(guard);
            continue;
        }
        // Free, and an outside caller held off for the unit's work: asked about again once
        // that may have ended.
        waiter.turn.wait_until(guard, _share.retryAt(TurnShare::Clock::now()));
        if (!waiter.granted)
            handOn(TurnShare::Clock::now());
    }
}

void TurnGate::unlock()
{
    bool outside = false;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        if (--_depth > 0)
            return;
        outside = _heldOutside;
        release(TurnShare::Clock::now());
    }
    if (outside)
        platform::lowerAgainAfterHolding();
}

void TurnGate::release(TurnShare::Clock::time_point now)
{
    _share.held(_heldOutside, _since, now);
    _held = false;
    _holder = std::thread::id();
    _depth = 0;
    handOn(now, true);
}

void TurnGate::giveWay()
{
    std::unique_lock<std::mutex> guard(_mutex);
    const std::thread::id me = std::this_thread::get_id();
    if (!_held || _holder != me)
        return;
    const std::size_t depth = _depth;
    const bool outside = _heldOutside;
    Waiter waiter;
    waiter.thread = me;
    (outside ? _outside : _own).push_front(&waiter);
    release(TurnShare::Clock::now());
    if (outside) {
        guard.unlock();
        platform::lowerAgainAfterHolding();
        guard.lock();
    }
    waitTurn(guard, waiter);
    _depth = depth;
    if (outside) {
        guard.unlock();
        platform::takeBackPriorityWhileHolding();
    }
}

bool TurnGate::mustGiveWay()
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _held && _heldOutside && _share.outsideGivesWay(TurnShare::Clock::now(), _since, !_own.empty());
}

void TurnGate::handOn(TurnShare::Clock::time_point now, bool freed)
{
    if (_held)
        return;
    const TurnShare::Next next = _share.next(now, !_own.empty(), !_outside.empty());
    if (next == TurnShare::Next::None) {
        // Outside callers held off: those that waited for the holder look again in their time.
        if (freed)
            for (Waiter* held : _outside)
                held->turn.notify_one();
        return;
    }
    std::deque<Waiter*>& queue = next == TurnShare::Next::Own ? _own : _outside;
    Waiter* taker = queue.front();
    queue.pop_front();
    taker->granted = true;
    _holder = taker->thread;
    _depth = 1;
    _held = true;
    _heldOutside = next == TurnShare::Next::Outside;
    _since = now;
    // Only the taker wakes: the others wait on for their turns.
    taker->turn.notify_one();
}

}
