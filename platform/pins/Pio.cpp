#include "platform/pins/Pio.h"

#include "platform/interrupt/Interrupt.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace pio {

namespace {

constexpr int kControllers = 4;

struct Registers {
    std::uint32_t level = 0xFFFFFFFF;
    std::uint32_t output = 0xFFFFFFFF;
    std::uint32_t interruptMask = 0;
    std::uint32_t interruptStatus = 0;
    std::uint32_t additionalModes = 0;
    std::uint32_t levelSelect = 0;    // set: level, clear: edge
    std::uint32_t risingHigh = 0;     // set: rising/high, clear: falling/low
};

struct File {
    std::mutex mutex;
    Registers regs[kControllers];
    // The pin levels as last settled, read without the lock (the pin data register).
    std::atomic<std::uint32_t> levels[kControllers];

    File()
    {
        for (int c = 0; c < kControllers; ++c)
            levels[c].store(regs[c].level);
    }
    bool failMap = false;
    unsigned long maps = 0;
    // Observers are called without any lock held (an observer may drive pins itself);
    // removing one waits until no call is running.
    std::mutex observerMutex;
    std::condition_variable observersIdle;
    std::map<int, std::shared_ptr<Observer>> observers;
    int activeCalls = 0;
    int nextObserver = 1;
};

File& file()
{
    static File f;
    return f;
}

// Records the input changes that count as interrupt events. Caller holds the lock.
void detectChanges(Registers& r, std::uint32_t before, std::uint32_t after)
{
    std::uint32_t changed = before ^ after;
    if (!changed)
        return;
    std::uint32_t falling = changed & ~after;
    std::uint32_t rising = changed & after;
    std::uint32_t special = r.additionalModes;
    // Pins in additional mode see only the selected polarity; a level mode is taken as
    // the edge into that level.
    std::uint32_t wanted = (falling & ~r.risingHigh) | (rising & r.risingHigh);
    r.interruptStatus |= (changed & ~special) | (wanted & special);
}

// Drives the shared line of A and B from their pending, enabled events. Caller holds the lock.
void driveLine(File& f)
{
    bool asserted = (f.regs[A].interruptStatus & f.regs[A].interruptMask) != 0
        || (f.regs[B].interruptStatus & f.regs[B].interruptMask) != 0;
    interrupt::setLine(interrupt::kPioAB, asserted);
}

// After a change of a controller's registers: publishes its levels and drives the line.
// Caller holds the lock.
void settle(File& f, int controller)
{
    f.levels[controller].store(f.regs[controller].level, std::memory_order_release);
    driveLine(f);
}

void notify(int controller, std::uint32_t changed, std::uint32_t levels)
{
    if (!changed)
        return;
    File& f = file();
    std::vector<std::shared_ptr<Observer>> calls;
    {
        std::lock_guard<std::mutex> lock(f.observerMutex);
        for (auto& entry : f.observers)
            calls.push_back(entry.second);
        ++f.activeCalls;
    }
    for (auto& call : calls)
        (*call)(controller, changed, levels);
    std::lock_guard<std::mutex> lock(f.observerMutex);
    if (--f.activeCalls == 0)
        f.observersIdle.notify_all();
}

}

std::uint32_t Window::read(unsigned offset) const
{
    if (!valid())
        return 0;
    File& f = file();
    // The line levels an interrupt thread checks on every event: no lock.
    if (offset == kPinData)
        return f.levels[controller_].load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(f.mutex);
    Registers& r = f.regs[controller_];
    switch (offset) {
    case kOutputStatus:
        return r.output;
    case kInterruptMask:
        return r.interruptMask;
    case kInterruptStatus: {
        std::uint32_t status = r.interruptStatus;
        r.interruptStatus = 0;
        driveLine(f);
        return status;
    }
    case kAdditionalModesMask:
        return r.additionalModes;
    case kEdgeLevelStatus:
        return r.levelSelect;
    case kFallRiseStatus:
        return r.risingHigh;
    default:
        return 0;
    }
}

void Window::write(unsigned offset, std::uint32_t value) const
{
    if (!valid())
        return;
    File& f = file();
    std::uint32_t changed = 0;
    std::uint32_t now = 0;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        Registers& r = f.regs[controller_];
        std::uint32_t before = r.level;
        switch (offset) {
        case kSetOutput:
            r.output |= value;
            r.level |= value;
            break;
        case kClearOutput:
            r.output &= ~value;
            r.level &= ~value;
            break;
        case kInterruptEnable:
            r.interruptMask |= value;
            break;
        case kInterruptDisable:
            r.interruptMask &= ~value;
            break;
        case kAdditionalModesEnable:
            r.additionalModes |= value;
            break;
        case kAdditionalModesDisable:
            r.additionalModes &= ~value;
            break;
        case kEdgeSelect:
            r.levelSelect &= ~value;
            break;
        case kLevelSelect:
            r.levelSelect |= value;
            break;
        case kFallingLowSelect:
            r.risingHigh &= ~value;
            break;
        case kRisingHighSelect:
            r.risingHigh |= value;
            break;
        default:
            break;
        }
        detectChanges(r, before, r.level);
        settle(f, controller_);
        changed = before ^ r.level;
        now = r.level;
    }
    notify(controller_, changed, now);
}

Window map(std::uint64_t physical, std::size_t length)
{
    File& f = file();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.failMap || length > kWindowSize || physical < kBaseAddress) {
        errno = f.failMap ? ENOMEM : EINVAL;
        return Window();
    }
    std::uint64_t offset = physical - kBaseAddress;
    if (offset % kStride != 0 || offset / kStride >= kControllers) {
        errno = EINVAL;
        return Window();
    }
    ++f.maps;
    return Window(static_cast<int>(offset / kStride));
}

void unmap(Window& window)
{
    window = Window();
}

void setInput(int controller, std::uint32_t mask, bool level)
{
    if (controller < 0 || controller >= kControllers)
        return;
    File& f = file();
    std::uint32_t changed = 0;
    std::uint32_t now = 0;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        Registers& r = f.regs[controller];
        std::uint32_t before = r.level;
        r.level = level ? (r.level | mask) : (r.level & ~mask);
        detectChanges(r, before, r.level);
        settle(f, controller);
        changed = before ^ r.level;
        now = r.level;
    }
    notify(controller, changed, now);
}

void glitch(int controller, std::uint32_t mask)
{
    if (controller < 0 || controller >= kControllers)
        return;
    File& f = file();
    std::lock_guard<std::mutex> lock(f.mutex);
    Registers& r = f.regs[controller];
    std::uint32_t before = r.level;
    detectChanges(r, before, before ^ mask);
    detectChanges(r, before ^ mask, before);
    driveLine(f);
}

bool signalUnlessPending(int controller, std::uint32_t mask)
{
    if (controller < 0 || controller >= kControllers)
        return false;
    File& f = file();
    std::uint32_t changed = 0;
    std::uint32_t now = 0;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        Registers& r = f.regs[controller];
        if (r.interruptStatus & mask)
            return false;
        std::uint32_t before = r.level;
        std::uint32_t high = before & mask;
        if (high) {
            r.level &= ~high;
            detectChanges(r, before, r.level);
        }
        std::uint32_t low = mask & ~high;
        if (low) {
            detectChanges(r, r.level, r.level ^ low);
            detectChanges(r, r.level ^ low, r.level);
        }
        settle(f, controller);
        changed = before ^ r.level;
        now = r.level;
    }
    notify(controller, changed, now);
    return true;
}

std::uint32_t pendingEvents(int controller)
{
    if (controller < 0 || controller >= kControllers)
        return 0;
    File& f = file();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.regs[controller].interruptStatus;
}

std::uint32_t levels(int controller)
{
    if (controller < 0 || controller >= kControllers)
        return 0;
    return file().levels[controller].load(std::memory_order_acquire);
}

void pressResetButton(bool pressed)
{
    setInput(C, 1u << 4, !pressed);
}

void pressSystemButton(bool pressed)
{
    setInput(A, 1u << 16, !pressed);
}

void reset()
{
    File& f = file();
    std::lock_guard<std::mutex> lock(f.mutex);
    for (Registers& r : f.regs)
        r = Registers();
    f.failMap = false;
    for (int c = 0; c < kControllers; ++c)
        f.levels[c].store(f.regs[c].level, std::memory_order_release);
    driveLine(f);
}

void setMapFailure(bool fail)
{
    File& f = file();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.failMap = fail;
}

unsigned long mapCount()
{
    File& f = file();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.maps;
}

int addObserver(Observer observer)
{
    File& f = file();
    std::lock_guard<std::mutex> lock(f.observerMutex);
    int id = f.nextObserver++;
    f.observers[id] = std::make_shared<Observer>(std::move(observer));
    return id;
}

void removeObserver(int id)
{
    File& f = file();
    std::unique_lock<std::mutex> lock(f.observerMutex);
    f.observers.erase(id);
    f.observersIdle.wait(lock, [&] { return f.activeCalls == 0; });
}

}
}
