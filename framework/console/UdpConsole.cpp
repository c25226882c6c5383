#include "framework/console/ConsoleServer.h"

#include "framework/console/ConsoleServerParts.h"
#include "framework/core/ZynConvert.h"

#include <algorithm>
#include <cstdlib>

// The UDP transport of a console server: each datagram carries command lines, run on a
// console of the sender's (with logins required) and answered in one datagram.

namespace Vorn {

using consoleserver::ConsoleDeleter;

namespace {

// Before a UDP sender has logged in, a reply longer than its datagram is this line only
// (or the one for a login not checked), when it is no longer than the datagram.
const char* const loginRequiredReply = "error login required\n";

// The answer to a UDP login that was not checked: the sender's address may check no login
// now.
const char* const tryLaterReply = "error try later\n";

}

struct ConsoleManager::UdpCommand {
    explicit UdpCommand(ConsoleManager& server)
        : server(server)
    {
    }
    ~UdpCommand()
    {
        // Once the server stops, its dispatcher takes nothing more of it: a command ends
        // here then (as the server's own I/O service goes).
        if (console && !server.stopping)
            server.workDispatcher->post(new ConsoleDeleter(std::move(console), &server));
    }

    ConsoleManager& server;
    std::string command;
    std::string reply;
    boost::asio::ip::udp::endpoint sender;
    std::unique_ptr<boost::asio::steady_timer> timer;
    bool paused = false;
    // The datagram's length: the most a sender that has not logged in gets back.
    size_t received = 0;
    // With logins required, the console of a sender that has not logged in: it lives as
    // long as the command, or takes its sender's place once it logs in.
    std::unique_ptr<Console> console;
    bool loggedIn = false;
    // A login of the datagram was answered "error try later" without a check.
    bool loginUnchecked = false;
};

void ConsoleManager::startDiscovery()
{
    std::shared_ptr<std::atomic<bool>> token = alive;
    udpSocket->async_receive_from(boost::asio::buffer(udpBuffer, sizeof(udpBuffer)), udpSender,
                                  [this, token](const boost::system::error_code& error, size_t bytes) {
                                      if (*token)
                                          handleUdpReceive(error, bytes);
                                  });
}

void ConsoleManager::handleUdpReceive(const boost::system::error_code& error, size_t bytes)
{
    if (error == boost::asio::error::operation_aborted || stopping)
        return;
    if (bytes != 0) {
        auto command = std::make_shared<UdpCommand>(*this);
        command->command.assign(udpBuffer, bytes);
        command->received = bytes;
        command->sender = udpSender;
        handleUdpMessage(command);
    }
    if (!stopping)
        startDiscovery();
}

Console* ConsoleManager::udpConsoleFor(UdpCommand& command, bool make)
{
    if (!securityManager) {
        command.loggedIn = true;
        return udpConsole.get();
    }
    // With logins, a sender's login must not act for any other sender.
    if (command.console)
        return command.console.get();
    for (auto it = udpSenderConsoles.begin(); it != udpSenderConsoles.end(); ++it) {
        if (it->first == command.sender) {
            udpSenderConsoles.splice(udpSenderConsoles.end(), udpSenderConsoles, it);
            Console* console = udpSenderConsoles.back().second.get();
            command.loggedIn = console->getUserId() != 0;
            return console;
        }
    }
    command.loggedIn = false;
    if (!make)
        return nullptr;
    // Senders that have not logged in take no place: they cannot push out the logins of
    // others.
    command.console = std::make_unique<Console>(deviceInterface, false);
    command.console->enableSecurity(securityManager);
    command.console->enableStorage(nullptr);
    return command.console.get();
}

void ConsoleManager::keepUdpLogin(UdpCommand& command)
{
    if (udpSenderConsoles.size() >= std::max(settings.maxUdpLogins, 1u)) {
        workDispatcher->post(new ConsoleDeleter(std::move(udpSenderConsoles.front().second), this));
        udpSenderConsoles.pop_front();
    }
    udpSenderConsoles.emplace_back(command.sender, std::move(command.console));
}

bool ConsoleManager::runUdpLine(Console& console, ConsoleLine& line, std::uint64_t sender)
{
    std::unique_lock<std::mutex> lock(managerMutex);
    if (stopping)
        return false;
    bool finished = false;
    workDispatcher->post(
        (new HandlerInfo(this, &console, &line, &managerMutex, &udpLineDone, &finished))->takingTurns(sender));
    // Run, or taken off the queue by the destructor: until then the item points at this line.
    udpLineDone.wait(lock, [&] { return finished; });
    return !stopping.load();
}

void ConsoleManager::pauseCommand(const std::shared_ptr<UdpCommand>& command, std::chrono::milliseconds pause)
{
    if (!command->timer)
        command->timer = std::make_unique<boost::asio::steady_timer>(*ioService);
    command->timer->expires_after(pause);
    command->paused = true;
    ++pausedCommands;
    std::shared_ptr<std::atomic<bool>> token = alive;
    command->timer->async_wait([this, token, command](const boost::system::error_code&) {
        if (*token)
            handleUdpMessage(command);
    });
}

void ConsoleManager::handleUdpMessage(std::shared_ptr<UdpCommand> command)
{
    if (stopping)
        return;
    if (command->paused) {
        command->paused = false;
        --pausedCommands;
    }
    Console* console = udpConsoleFor(*command, false);
    size_t start = 0;
    std::string& text = command->command;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (end - start == 1 && text[start] == '\n') {
            start = end;
            continue;
        }
        ConsoleLine line(text.substr(start, end - start));
        start = end;
        const std::vector<ConsoleString>& tokens = line.words();
        if (!tokens.empty() && tokens[0] == "delay") {
            if (tokens.size() < 2)
                continue;
            unsigned int bound = 1000;
            fromString(bound, tokens[1].str());
            bound = std::min(bound, settings.maxDelayMs);
            // No pause for a bound of 0, nor beyond the commands that may pause at once.
            if (bound == 0 || pausedCommands >= settings.maxPausedCommands)
                continue;
            text.erase(0, start);
            pauseCommand(command, std::chrono::milliseconds(static_cast<unsigned int>(std::rand()) % bound));
            return;
        }
        // With logins required, a login is checked only when its sender's address may have
        // one checked now; else it is answered at once without a check, and the datagram
        // holds nothing while others wait.
        const bool login = securityManager && line.isLogin();
        LoginGuard::Check check;
        if (login) {
            std::chrono::steady_clock::time_point retryAt;
            check = udpLogins().begin(command->sender.address(), std::chrono::steady_clock::now(), retryAt);
            if (!check) {
                command->reply += tryLaterReply;
                command->loginUnchecked = true;
                continue;
            }
        }
        if (!console)
            console = udpConsoleFor(*command, true);
        // The password is checked here, on the server's thread, not on the dispatcher, at the
        // thread's own priority: the thread also takes the port's connections in.
        if (check)
            console->checkLoginAhead(line);
        const boost::asio::ip::address& from = command->sender.address();
        const bool ran = runUdpLine(*console, line,
                                    from.is_v4() ? from.to_v4().to_uint()
                                                 : std::hash<std::string>()(from.to_string()));
        if (securityManager) {
            // Read after the line has run, on the thread that waited for it.
            command->loggedIn = console->getUserId() != 0;
            udpLogins().end(check, ran && !command->loggedIn, std::chrono::steady_clock::now(), {},
                            ran && command->loggedIn);
        }
        if (!ran)
            return;
        command->reply += line.text;
        if (command->loggedIn && command->console)
            keepUdpLogin(*command);
    }
    // Before a login, no datagram from a forged source brings back more than it carried: a
    // longer reply is "error try later" when a login of the datagram was not checked, else
    // "error login required", and nothing when that is longer than the datagram too.
    if (!command->loggedIn && command->reply.size() > command->received) {
        command->reply = command->loginUnchecked ? tryLaterReply : loginRequiredReply;
        if (command->reply.size() > command->received)
            return;
    }
    auto bytes = std::make_shared<std::string>(std::move(command->reply));
    udpSocket->async_send_to(boost::asio::buffer(*bytes), command->sender,
                             [bytes](const boost::system::error_code&, size_t) {});
}

}
