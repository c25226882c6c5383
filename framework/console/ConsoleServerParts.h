#pragma once
// What the files of the console servers share (ConsoleServer.cpp, the transports
// TcpConsole.cpp, WebSocketConsole.cpp and UdpConsole.cpp, and the login glue of
// ConsoleAdmission.cpp): the lines a client can make the server print, and the deletion of a
// console on the dispatcher thread.
#include "framework/console/Console.h"
#include "framework/core/Dispatcher.h"
#include "framework/core/PeriodicTrace.h"

#include <chrono>
#include <memory>

namespace Vorn {

namespace consoleserver {

// The lines a client or sender can make the server print, whether by connecting again and
// again or by what it sends: each kind a short burst a minute, with the count of those held
// back. The input threads trace until the process ends: never destroyed.
PeriodicTrace& clientTrace();
// The same for the failures the server reports, on the standard error.
PeriodicTrace& failureTrace();

// The processor time the calling thread has taken.
std::chrono::steady_clock::duration threadTime();

// Deletes a console on the dispatcher thread, where its callbacks may be touched. It
// belongs to its server, whose end runs it at the latest, while what the console uses is
// still there.
class ConsoleDeleter : public DispatchHandler {
public:
    ConsoleDeleter(std::unique_ptr<Console> console, void* server)
        : console(std::move(console))
        , server(server)
    {
    }
    void runHandler(DispatcherBase*, bool) override { console.reset(); }
    bool needsDelete() override { return true; }
    bool isOwnedBy(void* owner) override { return owner == server; }

private:
    std::unique_ptr<Console> console;
    void* server;
};

}

}
