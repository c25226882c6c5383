#include "framework/console/ConsoleServer.h"

#include "framework/console/WebSocket.h"
#include "framework/core/BoostSocket.h"
#include "framework/core/PeriodicTrace.h"
#include "framework/core/ZynConvert.h"
#include "framework/core/ZynString.h"
#include "framework/core/ZynSocketStream.h"
#include "framework/storage/Storage.h"
#include "platform/interrupt/ThreadControl.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/placeholders.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <sstream>

namespace Vorn {

namespace {

constexpr unsigned int streamBufferSize = 2000;
// A raw transfer moves at most this many bytes per chunk.
constexpr unsigned int rawChunk = 1000;
// A failed accept is tried again after this pause.
constexpr int acceptRetryMs = 100;
// Before a UDP sender has logged in, a reply longer than its datagram is this line only
// (or the one for a login not checked), when it is no longer than the datagram.
const char* const loginRequiredReply = "error login required\n";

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

void defaultParseConsoleLine(Console* console, std::string* line) { *line = console->parseCommand(*line); }

namespace {

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string setting(DataBlockProvider* settings, const char* name)
{
    std::string text;
    if (settings && settings->hasDataBlock(name))
        settings->getBlockAsString(name, text);
    return trimmed(text);
}

}

ConsoleServerSettings readConsoleServerSettings(DataBlockProvider* settings)
{
    ConsoleServerSettings result;
    const std::string address = setting(settings, "ConsoleBindAddress");
    if (!address.empty())
        result.bindAddress = address;
    std::istringstream origins(setting(settings, "ConsoleAllowedOrigins"));
    std::string origin;
    while (std::getline(origins, origin))
        if (!trimmed(origin).empty())
            result.allowedOrigins.push_back(trimmed(origin));
    result.logins = std::make_shared<ConsoleLogins>(result);
    return result;
}

namespace {

// The lines a client or sender can make the server print, whether by connecting again and
// again or by what it sends: each kind a short burst a minute, with the count of those held
// back. The input threads trace until the process ends: never destroyed.
PeriodicTrace& clientTrace()
{
    static PeriodicTrace* trace = new PeriodicTrace(std::chrono::minutes(1));
    return *trace;
}

// The same for the failures the server reports, on the standard error.
PeriodicTrace& failureTrace()
{
    static PeriodicTrace* trace = new PeriodicTrace(std::chrono::minutes(1), stderr);
    return *trace;
}

// Beside the wake-ups of the login checks, a connection waiting for its turn looks at its
// socket this often, to see whether its peer has gone.
constexpr std::chrono::milliseconds hangupPoll(100);
// The answer to a UDP login that was not checked: the sender's address may check no login
// now.
const char* const tryLaterReply = "error try later\n";

// A `connect` with a name and a password: the line that has a password checked. One
// without them is answered at once and checks nothing.
bool isLogin(const std::vector<ConsoleString>& words) { return words.size() == 3 && words[0] == "connect"; }

bool isLoginLine(const std::string& line)
{
    const ZynString text(line);
    std::vector<ConsoleString> words;
    Console::tokenise(text, words);
    return isLogin(words);
}

LoginGuard::Limits loginLimits(const ConsoleServerSettings& settings, bool udp)
{
    LoginGuard::Limits limits;
    limits.spacing = std::chrono::milliseconds(settings.failedLoginDelayMs);
    limits.memory = std::max(limits.memory, 2 * limits.spacing);
    limits.maxSources = settings.maxLoginSources;
    if (udp)
        limits.overallSpacing = std::chrono::milliseconds(std::max(settings.failedLoginSpacingMs, 1u));
    else
        limits.failingShare = std::min(settings.failingLoginCpuPercent, 100u) / 100.0;
    return limits;
}

// The processor time the calling thread has taken.
std::chrono::steady_clock::duration threadTime()
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(platform::threadProcessorTime());
}

}

void forgetConsoleTraces()
{
    for (PeriodicTrace* trace : { &clientTrace(), &failureTrace() }) {
        trace->flushHeld();
        trace->forget();
    }
}

ConsoleLogins::ConsoleLogins(const ConsoleServerSettings& settings)
    : connections(loginLimits(settings, false))
    , datagrams(loginLimits(settings, true))
{
}

// ---- the work item ----

void HandlerInfo::runHandler(DispatcherBase*, bool removed)
{
    if (!removed && (!client || client->lineStarting())) {
        const auto started = threadTime();
        try {
            consoleServer->getLineHandler()(targetConsole, lineBuffer);
        } catch (const std::exception& e) {
            failureTrace().trace("console line failed", std::string("console line failed: ") + e.what());
            lineBuffer->clear();
        }
        if (client)
            client->lineFinished(threadTime() - started);
    }
    std::lock_guard<std::mutex> lock(*posterMutex);
    *finished = true;
    posterDone->notify_all();
}

// ---- client ----

SocketConsole::SocketConsole(ConsoleManager* manager, ZynInterface* interface, boost::asio::ip::tcp::socket* socket,
                             bool plainText)
    : Console(interface, false)
    , manager(manager)
    , socket(std::make_unique<BoostSocket>(socket))
    , plainText(plainText)
{
    stream = std::make_unique<ZynSocketStream>(*this->socket, streamBufferSize, streamBufferSize);
}

SocketConsole::~SocketConsole()
{
    stream.reset();
    socket.reset();
}

void SocketConsole::start()
{
    // The greeting is queued first: it comes before the reply to any line.
    if (plainText)
        outputString("Zynbus Console\r\n");
    threadsLeft = 2;
    try {
        outputThreadHandle = std::thread([this] {
            outputThread();
            threadEnded();
        });
    } catch (...) {
        clientEnded = true;
        threadsLeft = 0;
        throw;
    }
    try {
        inputThreadHandle = std::thread([this] {
            inputThread();
            threadEnded();
        });
    } catch (...) {
        // The output thread ends the client as the input thread would have.
        {
            std::lock_guard<std::mutex> lock(clientMutex);
            inputFinished = true;
            clientEnded = true;
            queueReady.notify_all();
        }
        threadEnded();
        throw;
    }
}

void SocketConsole::threadEnded()
{
    if (--threadsLeft == 0)
        manager->releaseLater();
}

void SocketConsole::sayExit()
{
    std::string exitLine = "exit\r\n";
    try {
        manager->getLineHandler()(this, &exitLine);
    } catch (const std::exception&) {
    }
    manager->getDispatcher().removeHandlers(this, true);
}

void SocketConsole::stop(bool)
{
    sayExit();
    release();
}

void SocketConsole::release()
{
    try {
        socket->close();
    } catch (const std::exception&) {
        // The socket is closed even when its shutdown failed.
    }
    {
        std::lock_guard<std::mutex> lock(clientMutex);
        clientEnded = true;
        wakeAll();
    }
    {
        // A wait for a login's turn ends at once.
        std::lock_guard<std::mutex> lock(loginMutex);
        if (loginWaiter)
            loginWaiter->wake();
    }
    if (inputThreadHandle.joinable())
        inputThreadHandle.join();
    if (outputThreadHandle.joinable())
        outputThreadHandle.join();
}

void SocketConsole::outputString(const std::string& text)
{
    std::lock_guard<std::mutex> lock(clientMutex);
    if (clientEnded)
        return;
    if (queuedBytes + text.size() > manager->getSettings().maxQueuedBytes) {
        // A client that reads nothing while output piles up is ended.
        clientEnded = true;
        outputQueue.clear();
        queuedBytes = 0;
        wakeAll();
        try {
            socket->close();
        } catch (const std::exception&) {
        }
        return;
    }
    outputQueue.push_back(text);
    queuedBytes += text.size();
    queueReady.notify_all();
}

void SocketConsole::wakeAll()
{
    queueReady.notify_all();
    inputDone.notify_all();
    chunkDone.notify_all();
    transferDone.notify_all();
}

void SocketConsole::callback(const ZynString& text) { outputString(text); }

bool SocketConsole::handOver(std::string& line, std::condition_variable& done)
{
    std::unique_lock<std::mutex> lock(clientMutex);
    if (clientEnded)
        return false;
    bool finished = false;
    manager->getDispatcher().post(new HandlerInfo(manager, this, &line, &clientMutex, &done, &finished, this));
    // Only the item itself releases the wait: run, or taken off the queue by stop. Until
    // then it points at this line.
    done.wait(lock, [&] { return finished; });
    return !clientEnded.load();
}

bool SocketConsole::lineStarting()
{
    std::lock_guard<std::mutex> lock(loginMutex);
    // A login whose connection is gone is not checked: nobody would see the answer.
    if (loginArrived && (dropped || clientEnded || !socket->isOpen() || socket->hungUp()))
        return false;
    lineRunning = true;
    return true;
}

void SocketConsole::lineFinished(std::chrono::steady_clock::duration cost)
{
    std::lock_guard<std::mutex> lock(loginMutex);
    lineRunning = false;
    lineCost = cost;
    const bool loggedIn = getUserId() != 0;
    if (loginPending && loggedIn)
        loginPending = false;
    if (loginArrived) {
        loginArrived = false;
        loginRan = true;
        loginFailed = !loggedIn;
    }
}

SocketConsole::Standing SocketConsole::standing()
{
    std::lock_guard<std::mutex> lock(loginMutex);
    if (!loginPending || isDead() || isDropped())
        return Standing::in;
    if (lineRunning || loginArrived)
        return Standing::arrived;
    return loginWaiter ? Standing::queued : Standing::idle;
}

bool SocketConsole::dropIfWaiting(bool queuedToo)
{
    std::lock_guard<std::mutex> lock(loginMutex);
    if (!loginPending || lineRunning || loginArrived || isDead() || isDropped() || (loginWaiter && !queuedToo))
        return false;
    drop();
    return true;
}

void SocketConsole::drop()
{
    dropped = true;
    try {
        socket->close();
    } catch (const std::exception&) {
        // The socket is closed even when its shutdown failed.
    }
    // A wait for a login's turn ends at once (loginMutex is held).
    if (loginWaiter)
        loginWaiter->wake();
}

void SocketConsole::ended()
{
    clientEnded = true;
    {
        std::lock_guard<std::mutex> lock(clientMutex);
        wakeAll();
    }
    {
        // A wait for a login's turn ends at once, and a blocked read with the connection.
        std::lock_guard<std::mutex> lock(loginMutex);
        if (loginWaiter)
            loginWaiter->wake();
    }
    try {
        socket->close();
    } catch (const std::exception&) {
    }
}

bool SocketConsole::connected() { return keepGoing() && !dropped && socket->isOpen() && !socket->hungUp(); }

bool SocketConsole::awaitLoginCheck(const std::string& line)
{
    if (!loginsChecked || !isLoginLine(line))
        return true;
    LoginGuard& guard = manager->connectionLogins();
    // The login takes its place in its address's line, after those that came before it.
    LoginGuard::Waiter waiter(guard, sourceAddress);
    struct Queued {
        SocketConsole& client;
        ~Queued()
        {
            std::lock_guard<std::mutex> lock(client.loginMutex);
            client.loginWaiter = nullptr;
        }
    } queued { *this };
    {
        std::lock_guard<std::mutex> lock(loginMutex);
        loginWaiter = &waiter;
    }
    for (;;) {
        // A connection that ended or was closed while it waited holds nothing and has
        // nothing checked.
        if (!connected())
            return false;
        const auto now = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point retryAt;
        LoginGuard::Check check = waiter.begin(now, retryAt);
        if (!check) {
            waiter.wait(std::min(retryAt, now + hangupPoll));
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(loginMutex);
            if (dropped) {
                guard.end(check, false, now);
                return false;
            }
            loginCheck = std::move(check);
            loginArrived = true;
            loginRan = false;
            loginFailed = false;
            loginWaiter = nullptr;
        }
        // The password is checked here, on this connection's thread: the lines of every other
        // console and peer go on meanwhile. The check of an address whose logins fail runs
        // below the priority of the unit's own threads.
        // A wrong password counts as a failure of its address once checked, whether or not
        // its connection stays for the answer.
        const auto started = threadTime();
        std::optional<bool> matched;
        {
            std::optional<platform::NormalPriorityScope> below;
            if (loginCheck.isBudgeted())
                below.emplace();
            matched = checkLoginAhead(ZynString(line));
        }
        aheadCost = threadTime() - started;
        aheadFailed = matched && !*matched;
        return true;
    }
}

void SocketConsole::endLoginCheck()
{
    if (!loginCheck)
        return;
    bool failed = false;
    bool loggedIn = false;
    std::chrono::steady_clock::duration cost {};
    {
        std::lock_guard<std::mutex> lock(loginMutex);
        failed = loginRan ? loginFailed : aheadFailed;
        loggedIn = loginRan && !loginFailed;
        if (loginRan)
            cost = lineCost;
        cost += aheadCost;
        aheadCost = {};
        aheadFailed = false;
        loginArrived = false;
        loginRan = false;
    }
    manager->connectionLogins().end(loginCheck, failed, std::chrono::steady_clock::now(), cost, loggedIn);
}

void SocketConsole::inputThread()
{
    try {
        if (plainText)
            plainTextInput();
        else
            websocketInput();
    } catch (const std::exception&) {
        // The peer closed, shut its sending side or broke the connection, stop closed it,
        // or a limit was passed.
    }
    // The output thread sends what is queued, every reply to a line received included, and
    // then ends the client (at once when it has ended already).
    std::lock_guard<std::mutex> lock(clientMutex);
    inputFinished = true;
    queueReady.notify_all();
}

void SocketConsole::plainTextInput()
{
    unsigned int rawInput = 0;
    while (keepGoing()) {
        std::string line;
        if (rawInput == 0) {
            stream->readLine(line, '\n');
            applyBackspaces(line);
            if (!awaitLoginCheck(line))
                return;
        } else {
            line.resize(std::min(rawInput, rawChunk));
            stream->read(&line[0], static_cast<unsigned int>(line.size()));
        }
        const bool handed = handOver(line, inputDone);
        endLoginCheck();
        if (!handed)
            return;
        rawInput = getWriteRemaining();
        if (!line.empty())
            outputString(line);
        if (getReadRemaining() != 0)
            awaitTransfer();
    }
}

void SocketConsole::awaitTransfer()
{
    std::unique_lock<std::mutex> lock(clientMutex);
    transferDone.wait(lock, [this] { return getReadRemaining() == 0 || !keepGoing(); });
}

void SocketConsole::websocketInput()
{
    std::string requestLine;
    stream->readLine(requestLine, '\n');
    const ZynString request(requestLine);
    std::vector<ConsoleString> tokens;
    tokenise(request, tokens);
    if (tokens.size() != 3) {
        clientTrace().trace("Expected 3 tokens", "Expected 3 tokens");
        return;
    }
    websocket::Headers headers;
    for (;;) {
        std::string line;
        stream->readLine(line, '\n');
        if (websocket::addHeaderLine(line, headers))
            break;
    }
    if (!websocket::originAllowed(headers, manager->getSettings().allowedOrigins)) {
        writeDirect("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (headers.count("Sec-WebSocket-Key"))
        websocketNewInputThread(tokens[2].str(), tokens[1].str(), headers);
    else
        websocketOldInputThread(tokens[2].str(), tokens[1].str(), headers);
}

void SocketConsole::writeDirect(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(writeMutex);
    std::string copy = bytes;
    stream->write(copy.empty() ? nullptr : &copy[0], static_cast<unsigned int>(copy.size()));
    stream->flush();
}

void SocketConsole::handLinesOver(const std::string& payload)
{
    std::vector<std::string> lines;
    websocket::splitLines(payload, lines);
    for (std::string& line : lines)
        if (!handLineOver(line))
            return;
}

bool SocketConsole::handLineOver(std::string& line)
{
    if (!awaitLoginCheck(line))
        return false;
    const bool handed = handOver(line, inputDone);
    endLoginCheck();
    if (!handed)
        return false;
    if (!line.empty())
        outputString(line);
    return true;
}

void SocketConsole::websocketNewInputThread(const std::string& version, const std::string&,
                                            std::map<std::string, std::string>& headers)
{
    newFraming = true;
    // A browser that asks for the console's subprotocol fails the connection unless the
    // answer names it.
    const std::string response = websocket::newHandshakeResponse(
        version, headers["Sec-WebSocket-Key"], websocket::offersSubprotocol(headers, "console") ? "console" : "");
    clientTrace().trace("websocket response", "Sending response\n" + response);
    writeDirect(response);
    std::string payload;
    while (keepGoing()) {
        const websocket::NewFrame frame = websocket::readNewFrame(*stream, payload, manager->getSettings().maxFrameBytes);
        if (frame == websocket::NewFrame::close) {
            // The peer's Close is answered with a Close, after the replies queued before it.
            std::lock_guard<std::mutex> lock(clientMutex);
            closeReply = websocket::closeFrame(payload);
            return;
        }
        if (frame != websocket::NewFrame::text)
            return;
        handLinesOver(payload);
    }
}

void SocketConsole::websocketOldInputThread(const std::string& version, const std::string& resource,
                                            std::map<std::string, std::string>& headers)
{
    newFraming = false;
    unsigned char body[8];
    stream->read(body, 8);
    clientTrace().trace("websocket body", "Got body data\r\n" + websocket::oldKeyLines(headers));
    std::string response;
    // A key without a space has no quotient: the request is not answered.
    if (!websocket::oldHandshakeResponse(version, resource, headers, body, response))
        return;
    clientTrace().trace("websocket old response",
                        "Sending response\n" + response.substr(0, response.size() - 16));
    writeDirect(response);
    std::string payload;
    while (keepGoing()) {
        if (websocket::readOldFrame(*stream, payload, manager->getSettings().maxFrameBytes)
            == websocket::OldFrame::close) {
            writeDirect(std::string(1, static_cast<char>(0xFF)));
            unsigned char last = 0;
            stream->read(&last, 1);
            writeDirect(std::string(1, '\0'));
            return;
        }
        // The bytes of an older frame are one line, line feeds and all.
        if (!handLineOver(payload))
            return;
    }
}

void SocketConsole::outputThread()
{
    try {
        std::unique_lock<std::mutex> lock(clientMutex);
        for (;;) {
            if (clientEnded.load())
                break;
            while (!outputQueue.empty() && !clientEnded.load()) {
                std::string text = std::move(outputQueue.front());
                outputQueue.pop_front();
                queuedBytes -= text.size();
                unsigned int block = getReadRemaining();
                lock.unlock();
                std::unique_lock<std::mutex> writing(writeMutex);
                if (plainText) {
                    stream->write(text.empty() ? nullptr : &text[0], static_cast<unsigned int>(text.size()));
                    stream->flush();
                    // Only the reply to "read" starts the block transfer.
                    if (block != 0 && text.compare(0, 6, "readr ") == 0) {
                        while (running.load() && block > 0) {
                            std::string chunk;
                            if (!handOver(chunk, chunkDone) || chunk.empty())
                                break;
                            stream->write(&chunk[0], static_cast<unsigned int>(chunk.size()));
                            block -= std::min<unsigned int>(block, static_cast<unsigned int>(chunk.size()));
                        }
                        stream->flush();
                        std::lock_guard<std::mutex> sent(clientMutex);
                        transferDone.notify_all();
                    }
                } else {
                    std::string frame = newFraming ? websocket::newFrame(text) : websocket::oldFrame(text);
                    stream->write(&frame[0], static_cast<unsigned int>(frame.size()));
                    stream->flush();
                }
                writing.unlock();
                lock.lock();
            }
            if (clientEnded.load() || inputFinished)
                break;
            queueReady.wait(lock);
        }
        if (!clientEnded.load() && !closeReply.empty()) {
            const std::string frame = closeReply;
            lock.unlock();
            writeDirect(frame);
        }
    } catch (const std::exception&) {
    }
    ended();
}

// ---- server ----

ConsoleManager::ConsoleManager(boost::asio::io_context* ioService, DispatcherBase& dispatcher,
                               ConsoleLineHandler handler, ZynInterface* interface, int port, bool plainText,
                               bool udpEnabled, const ConsoleServerSettings& settings)
    : lineHandler(std::move(handler))
    , plainText(plainText)
    , workDispatcher(&dispatcher)
    , settings(settings)
    , ioService(ioService)
    , deviceInterface(interface)
    , logins(settings.logins ? settings.logins : std::make_shared<ConsoleLogins>(settings))
{
    construct(port, udpEnabled);
}

ConsoleManager::ConsoleManager(DispatcherBase& dispatcher, ZynInterface* interface, int port, bool plainText,
                               bool udpEnabled, const ConsoleServerSettings& settings)
    : ConsoleManager(dispatcher, defaultParseConsoleLine, interface, port, plainText, udpEnabled, settings)
{
}

ConsoleManager::ConsoleManager(DispatcherBase& dispatcher, ConsoleLineHandler handler, ZynInterface* interface,
                               int port, bool plainText, bool udpEnabled, const ConsoleServerSettings& settings)
    : lineHandler(std::move(handler))
    , plainText(plainText)
    , workDispatcher(&dispatcher)
    , settings(settings)
    , ownIoService(std::make_unique<boost::asio::io_context>())
    , ioService(ownIoService.get())
    , deviceInterface(interface)
    , logins(settings.logins ? settings.logins : std::make_shared<ConsoleLogins>(settings))
{
    construct(port, udpEnabled);
}

void ConsoleManager::construct(int portNumber, bool udpEnabled)
{
    // Writes to a connection the peer has closed fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    alive = std::make_shared<std::atomic<bool>>(true);
    udpConsole = std::make_unique<Console>(deviceInterface, false);
    const boost::asio::ip::address address = boost::asio::ip::make_address(settings.bindAddress);
    const auto number = static_cast<unsigned short>(portNumber);
    acceptor = std::make_unique<boost::asio::ip::tcp::acceptor>(*ioService);
    udpSocket = std::make_unique<boost::asio::ip::udp::socket>(*ioService);
    try {
        const boost::asio::ip::tcp::endpoint endpoint(address, number);
        acceptor->open(endpoint.protocol());
        // A restarted unit binds again at once, while connections of its last run linger.
        acceptor->set_option(boost::asio::socket_base::reuse_address(true));
        acceptor->bind(endpoint);
        acceptor->listen(128);
        port = acceptor->local_endpoint().port();
        const boost::asio::ip::udp::endpoint udpEndpoint(address, port);
        udpSocket->open(udpEndpoint.protocol());
        udpSocket->bind(udpEndpoint);
    } catch (const boost::system::system_error& e) {
        // Names the port that cannot be had, beside the system's reason.
        throw boost::system::system_error(e.code(), "port " + std::to_string(portNumber));
    }
    retryTimer = std::make_unique<boost::asio::steady_timer>(*ioService);
    loginTimer = std::make_unique<boost::asio::steady_timer>(*ioService);
    startListen();
    scheduleLoginSweep();
    if (udpEnabled)
        startDiscovery();
    if (ownIoService) {
        work = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
            ioService->get_executor());
        threadHandle = std::thread([this] { managerThread(); });
    }
}

ConsoleManager::~ConsoleManager()
{
    stopping = true;
    {
        std::lock_guard<std::mutex> lock(managerMutex);
        boost::system::error_code ignored;
        acceptor->close(ignored);
        udpSocket->close(ignored);
        if (pendingSocket)
            pendingSocket->close(ignored);
        retryTimer->cancel();
        loginTimer->cancel();
        for (auto& client : consoles)
            client->stop(true);
        consoles.clear();
    }
    // A UDP line may be waiting for this thread: take its item off the queue and wake it.
    workDispatcher->removeHandlers(udpConsole.get(), true);
    for (auto& entry : udpSenderConsoles)
        workDispatcher->removeHandlers(entry.second.get(), true);
    {
        std::lock_guard<std::mutex> lock(managerMutex);
        udpLineDone.notify_all();
    }
    if (ownIoService) {
        work.reset();
        ioService->stop();
        if (threadHandle.joinable())
            threadHandle.join();
    }
    *alive = false;
    workDispatcher->removeHandlers(this, true);
    acceptor.reset();
    udpSocket.reset();
    pendingSocket.reset();
    retryTimer.reset();
    loginTimer.reset();
    ownIoService.reset();
}

void ConsoleManager::managerThread()
{
    while (!stopping) {
        try {
            ioService->run();
            if (stopping)
                break;
            ioService->restart();
        } catch (const std::exception& e) {
            // A failure inside one completion ends that completion only.
            failureTrace().trace("console server failure", std::string("console server: ") + e.what());
            ioService->restart();
        }
    }
}

void ConsoleManager::startListen()
{
    pendingSocket = std::make_unique<boost::asio::ip::tcp::socket>(*ioService);
    std::shared_ptr<std::atomic<bool>> token = alive;
    acceptor->async_accept(*pendingSocket, [this, token](const boost::system::error_code& error) {
        if (*token)
            acceptHandler(error);
    });
}

void ConsoleManager::acceptHandler(const boost::system::error_code& error)
{
    if (stopping || error == boost::asio::error::operation_aborted)
        return;
    if (error) {
        // Out of descriptors and the like: try again shortly.
        std::shared_ptr<std::atomic<bool>> token = alive;
        retryTimer->expires_after(std::chrono::milliseconds(acceptRetryMs));
        retryTimer->async_wait([this, token](const boost::system::error_code& waitError) {
            if (*token && !waitError && !stopping)
                startListen();
        });
        return;
    }
    std::unique_ptr<boost::asio::ip::tcp::socket> socket = std::move(pendingSocket);
    // A connection its peer reset before it was accepted has no peer address left: it is
    // closed at once, and neither takes a place nor makes way as a newcomer.
    boost::system::error_code noPeer;
    const boost::asio::ip::address source = socket->remote_endpoint(noPeer).address();
    if (noPeer) {
        boost::system::error_code ignored;
        socket->close(ignored);
        startListen();
        return;
    }
    std::unique_lock<std::mutex> lock(managerMutex);
    if (stopping)
        return;
    try {
        // The places of clients whose threads have ended are free again first.
        bool admitted = awaitPlace(lock);
        if (securityManager) {
            std::shared_ptr<SocketConsole> gave;
            admitted = makeWay(source, gave);
            if (admitted && gave)
                admitted = awaitPlace(lock);
        }
        if (stopping)
            return;
        if (!admitted) {
            boost::system::error_code ignored;
            socket->close(ignored);
        } else {
            socket->set_option(boost::asio::ip::tcp::no_delay(true));
            auto client = std::make_shared<SocketConsole>(this, deviceInterface, socket.get(), plainText);
            socket.release();
            client->setSource(source);
            client->setId(nextId++);
            client->setMultiDevice(multiDevice);
            client->enableSecurity(securityManager);
            if (securityManager)
                client->requireLogin();
            client->enableStorage(storageManager);
            for (ZynInterface* iface : extraInterfaces)
                client->addInterface(iface);
            client->addExtensions(extensions);
            consoles.push_back(client);
            client->start();
        }
    } catch (const std::exception& e) {
        failureTrace().trace("client not opened", std::string("console server: a client could not be opened: ") + e.what());
    }
    startListen();
}

std::vector<LoginPlaces::Holder> ConsoleManager::holders()
{
    // A client holds its place until its threads have ended, closed or not: the threads of
    // the server's clients are bounded by its places.
    std::vector<LoginPlaces::Holder> all;
    for (const auto& client : consoles)
        all.push_back(LoginPlaces::Holder { client->id(), client->source(), client->standing(), client->openedAt() });
    return all;
}

bool ConsoleManager::makeWay(const boost::asio::ip::address& source, std::shared_ptr<SocketConsole>& gave)
{
    LoginPlaces::Limits limits;
    limits.maxPending = settings.maxPendingLogins;
    limits.maxClients = settings.maxClients;
    const LoginPlaces::Newcomer newcomer { source,
                                           connectionLogins().guessing(source, std::chrono::steady_clock::now()) };
    const LoginPlaces::Plan plan = LoginPlaces::placeFor(holders(), newcomer, limits);
    if (plan.free)
        return true;
    // A connection asked gives way unless its login got under way meanwhile: the choice and
    // the login never cross.
    for (const LoginPlaces::Yield& yield : plan.order)
        for (const auto& client : consoles)
            if (client->id() == yield.id && client->dropIfWaiting(yield.queuedToo)) {
                gave = client;
                return true;
            }
    return plan.roomLeft;
}

bool ConsoleManager::awaitPlace(std::unique_lock<std::mutex>& lock)
{
    // The threads of a closed connection end at once unless the processor is busy elsewhere;
    // until they have, the connection keeps its place, and a newcomer waits a while for it.
    const auto deadline = std::chrono::steady_clock::now() + placeWait;
    for (;;) {
        releaseEnded();
        if (stopping)
            return false;
        if (consoles.size() < settings.maxClients)
            return true;
        const bool closing = std::any_of(consoles.begin(), consoles.end(),
                                         [](const auto& client) { return client->isDead() || client->isDropped(); });
        if (!closing || std::chrono::steady_clock::now() >= deadline)
            return false;
        threadsEndedCv.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void ConsoleManager::scheduleLoginSweep()
{
    // A connection is closed within a quarter of the time allowed after that time.
    const unsigned int period = std::max(settings.loginTimeoutMs / 4, 1u);
    loginTimer->expires_after(std::chrono::milliseconds(period));
    std::shared_ptr<std::atomic<bool>> token = alive;
    loginTimer->async_wait([this, token](const boost::system::error_code& error) {
        if (!*token || error || stopping)
            return;
        sweepLogins(std::chrono::steady_clock::now());
        scheduleLoginSweep();
    });
}

void ConsoleManager::sweepLogins(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(managerMutex);
    for (std::uint64_t id : LoginPlaces::expired(holders(), now, std::chrono::milliseconds(settings.loginTimeoutMs)))
        for (const auto& client : consoles)
            if (client->id() == id)
                client->dropIfWaiting();
}

void ConsoleManager::runHandler(DispatcherBase*, bool removed)
{
    if (!removed)
        deadConsole();
}

namespace {

// A released client's console interprets "exit" and goes, on the dispatcher thread (also
// when its server goes first).
class ClientEnd : public DispatchHandler {
public:
    ClientEnd(std::shared_ptr<SocketConsole> client, ConsoleManager* server)
        : client(std::move(client))
        , server(server)
    {
    }
    void runHandler(DispatcherBase*, bool) override { server->endClient(client); }
    bool needsDelete() override { return true; }
    bool isOwnedBy(void* owner) override { return owner == server; }

private:
    std::shared_ptr<SocketConsole> client;
    ConsoleManager* server;
};

}

void ConsoleManager::endClient(std::shared_ptr<SocketConsole>& client)
{
    // Under the server's mutex, as consoles are made: what the extensions keep of them
    // changes under it.
    std::lock_guard<std::mutex> lock(managerMutex);
    client->sayExit();
    client.reset();
}

void ConsoleManager::deadConsole()
{
    std::lock_guard<std::mutex> lock(managerMutex);
    releaseEnded();
}

void ConsoleManager::releaseEnded()
{
    // Once the server stops, its end stops every client.
    if (stopping)
        return;
    for (auto it = consoles.begin(); it != consoles.end();) {
        if ((*it)->threadsEnded()) {
            (*it)->release();
            workDispatcher->post(new ClientEnd(*it, this));
            it = consoles.erase(it);
        } else {
            ++it;
        }
    }
}

void ConsoleManager::releaseLater()
{
    // Without the server's mutex: the server may hold it while it joins this thread.
    threadsEndedCv.notify_all();
    std::shared_ptr<std::atomic<bool>> token = alive;
    boost::asio::post(*ioService, [this, token] {
        if (*token && !stopping)
            deadConsole();
    });
}

size_t ConsoleManager::clientCount()
{
    std::lock_guard<std::mutex> lock(managerMutex);
    return consoles.size();
}

void ConsoleManager::enableSecurity(SecurityManager* manager)
{
    securityManager = manager;
    udpConsole->enableSecurity(manager);
}

void ConsoleManager::enableStorage(StorageManager* manager) { storageManager = manager; }

void ConsoleManager::setMultiDevice(bool multi)
{
    std::lock_guard<std::mutex> lock(managerMutex);
    for (auto& client : consoles) {
        client->setMultiDevice(multi);
        for (ZynInterface* iface : extraInterfaces)
            client->addInterface(iface);
    }
    multiDevice = multi;
}

void ConsoleManager::addInterface(ZynInterface* iface)
{
    std::lock_guard<std::mutex> lock(managerMutex);
    for (auto& client : consoles)
        client->addInterface(iface);
    if (std::find(extraInterfaces.begin(), extraInterfaces.end(), iface) == extraInterfaces.end())
        extraInterfaces.push_back(iface);
}

void ConsoleManager::removeInterface(ZynInterface* iface)
{
    std::lock_guard<std::mutex> lock(managerMutex);
    for (auto& client : consoles)
        client->removeInterface(iface);
    auto found = std::find(extraInterfaces.begin(), extraInterfaces.end(), iface);
    if (found != extraInterfaces.end())
        extraInterfaces.erase(found);
}

void ConsoleManager::addExtension(ConsoleExtension* extension)
{
    std::lock_guard<std::mutex> lock(managerMutex);
    for (auto& client : consoles)
        client->addExtension(extension);
    extensions.push_back(extension);
}

void ConsoleManager::addExtensions(std::list<ConsoleExtension*>& list)
{
    for (ConsoleExtension* extension : list)
        addExtension(extension);
}

void ConsoleManager::removeExtension(ConsoleExtension* extension)
{
    std::lock_guard<std::mutex> lock(managerMutex);
    for (auto& client : consoles)
        client->removeExtension(extension);
    extensions.remove(extension);
}

void ConsoleManager::removeExtensions(std::list<ConsoleExtension*>& list)
{
    for (ConsoleExtension* extension : list)
        removeExtension(extension);
}

// ---- UDP console ----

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

bool ConsoleManager::runUdpLine(Console& console, std::string& line)
{
    std::unique_lock<std::mutex> lock(managerMutex);
    if (stopping)
        return false;
    bool finished = false;
    workDispatcher->post(new HandlerInfo(this, &console, &line, &managerMutex, &udpLineDone, &finished));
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
        std::string line = text.substr(start, end - start);
        start = end;
        if (line.empty() || line == "\n")
            continue;
        const ZynString zline(line);
        std::vector<ConsoleString> tokens;
        Console::tokenise(zline, tokens);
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
        const bool login = securityManager && isLogin(tokens);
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
            console->checkLoginAhead(zline);
        const bool ran = runUdpLine(*console, line);
        if (securityManager) {
            // Read after the line has run, on the thread that waited for it.
            command->loggedIn = console->getUserId() != 0;
            udpLogins().end(check, ran && !command->loggedIn, std::chrono::steady_clock::now(), {},
                            ran && command->loggedIn);
        }
        if (!ran)
            return;
        command->reply += line;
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
