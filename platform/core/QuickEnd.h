#pragma once
// What a process does before it ends at once (std::_Exit, or _exit from a signal handler),
// skipping the exit handlers and the static destructors because other threads still run:
// the hooks added here, such as the printing of what its traces held back. A hook must not
// take a lock that another thread may hold for long, nor memory where a signal handler
// calls it.
namespace platform {

// Adds `hook` (once however often it is added); at most a handful per process.
void addQuickEndHook(void (*hook)());
// Runs the hooks, in the order they were added. Safe from a signal handler when they are.
void runQuickEndHooks() noexcept;
// Ends the process at once with `status` while other threads still run: stdio flushed, the
// hooks run, the published device nodes removed, then std::_Exit.
[[noreturn]] void endAtOnce(int status) noexcept;

}
