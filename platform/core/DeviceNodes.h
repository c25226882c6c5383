#pragma once
// The device nodes a process publishes under the platform root (links to its
// pseudo-terminals, the USB cable's socket) and that must not outlive it: a link left
// behind names a pseudo-terminal number the system hands to the next process that asks.
//
// Every published node is removed when the process ends: by exit() or a return from
// main (an exit handler), by the unit's shutdown and reboot, by a signal handler that calls
// removeDeviceNodes(), and by endOnHeldSignal().
#include <string>

namespace platform {

// Whether this process holds the files its start makes under the platform root (the
// simulated devices' links, the LCD picture): the first process to ask on a root claims
// them, with a lock on the root's "sim/owner.lock" held until it ends however it ends; a
// second process on the same root is told no, makes none of them and so removes none of
// the first one's. True without a root; false where the lock cannot be taken at all (a
// root it cannot write), as nothing tells it that no other process uses the root.
bool ownsRootDevices();
// The same claim, with why it failed.
struct RootClaim {
    bool owned = false;
    // Whether another process holds it (else the lock could not be taken at all), and which
    // one: 0 when the system cannot tell.
    bool held = false;
    int holder = 0;
    // Empty when owned; else "in use by PROGRAM (process N)", or why the lock could not be
    // taken ("its lock PATH cannot be opened: Read-only file system").
    std::string why;
};
RootClaim claimRoot();
// Records a node this process created at `hostPath`.
void publishDeviceNode(const std::string& hostPath);
// Removes the node at `hostPath` and forgets it.
void withdrawDeviceNode(const std::string& hostPath);
// Removes every published node. Safe to call from a signal handler.
void removeDeviceNodes() noexcept;
// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT back on the calling thread, and so on every
// thread it starts from then on (call it before starting them). A program such a thread
// starts must be given an empty signal mask.
void holdEndSignals();
// Waits on the calling thread for one of the held signals, then removes the published
// nodes and ends the process as that signal would have. Taken synchronously, the signal
// cannot land on a thread sitting in a long read, nor wait on a sanitizer's own delivery.
[[noreturn]] void endOnHeldSignal();
}
