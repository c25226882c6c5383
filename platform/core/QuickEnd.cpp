#include "platform/core/QuickEnd.h"

#include "platform/core/DeviceNodes.h"

#include <cstdio>
#include <cstdlib>

#include <atomic>

namespace platform {

namespace {

// A fixed table, so that a signal handler walks it without a lock.
constexpr int kHooks = 8;
std::atomic<void (*)()> hooks[kHooks];

}

void addQuickEndHook(void (*hook)())
{
    for (auto& slot : hooks) {
        void (*expected)() = nullptr;
        if (slot.load() == hook || slot.compare_exchange_strong(expected, hook) || expected == hook)
            return;
    }
}

void runQuickEndHooks() noexcept
{
    for (auto& slot : hooks)
        if (void (*hook)() = slot.load())
            hook();
}

void endAtOnce(int status) noexcept
{
    std::fflush(stdout);
    std::fflush(stderr);
    runQuickEndHooks();
    removeDeviceNodes();
    std::_Exit(status);
}

}
