#include "framework/console/ConsoleServer.h"

#include "framework/console/ConsoleServerParts.h"
#include "framework/core/BoostSocket.h"
#include "framework/storage/Storage.h"
#include "platform/interrupt/ThreadControl.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <optional>
#include <csignal>
#include <sstream>

// The console server: its port, its listener and its clients' places. Each transport has a
// file of its own (TcpConsole.cpp, WebSocketConsole.cpp, UdpConsole.cpp), and the glue of
// the logins' places and checks is in ConsoleAdmission.cpp.

namespace Vorn {

using consoleserver::failureTrace;

namespace {

// A failed accept is tried again after this pause.
constexpr int acceptRetryMs = 100;

}

void defaultParseConsoleLine(Console* console, ConsoleLine* line) { line->text = console->parseCommand(*line); }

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

namespace consoleserver {

PeriodicTrace& clientTrace()
{
    static PeriodicTrace* trace = new PeriodicTrace(std::chrono::minutes(1));
    return *trace;
}

PeriodicTrace& failureTrace()
{
    static PeriodicTrace* trace = new PeriodicTrace(std::chrono::minutes(1), stderr);
    return *trace;
}

std::chrono::steady_clock::duration threadTime()
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(platform::threadProcessorTime());
}

}

void forgetConsoleTraces()
{
    for (PeriodicTrace* trace : { &consoleserver::clientTrace(), &failureTrace() }) {
        trace->flushHeld();
        trace->forget();
    }
}

// ---- the work item ----

void HandlerInfo::runHandler(DispatcherBase*, bool removed)
{
    if (!removed && (!client || client->lineStarting())) {
        const auto started = consoleserver::threadTime();
        try {
            consoleServer->getLineHandler()(targetConsole, lineBuffer);
        } catch (const std::exception& e) {
            failureTrace().trace("console line failed", std::string("console line failed: ") + e.what());
            lineBuffer->text.clear();
        }
        if (client)
            client->lineFinished(consoleserver::threadTime() - started);
    }
    std::lock_guard<std::mutex> lock(*posterMutex);
    *finished = true;
    posterDone->notify_all();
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
    placeTimer = std::make_unique<boost::asio::steady_timer>(*ioService);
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
        for (Newcomer& newcomer : waiting)
            newcomer.socket->close(ignored);
        retryTimer->cancel();
        placeTimer->cancel();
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
    waiting.clear();
    retryTimer.reset();
    placeTimer.reset();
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
    // Under the manager's lock, as the end closes the acceptor: the waiting newcomers' timer
    // starts the next accept too, and never on an acceptor being closed.
    std::lock_guard<std::mutex> lock(managerMutex);
    if (stopping)
        return;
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
    admit(std::move(socket), source, std::chrono::steady_clock::now());
}

void ConsoleManager::admit(std::unique_ptr<boost::asio::ip::tcp::socket> socket, const boost::asio::ip::address& source,
                           std::chrono::steady_clock::time_point arrived)
{
    {
        std::unique_lock<std::mutex> lock(managerMutex);
        if (stopping)
            return;
        // Those who came before it ask first.
        placeWaiting(lock);
        if (stopping)
            return;
        if (place(socket, source, arrived, lock) == Admission::wait) {
            // The newcomer asks again shortly, beside the others waiting: it holds back no
            // newcomer behind it. An address keeps at most its waiting places: a further
            // newcomer of it closes the one of it waiting longest.
            std::vector<boost::asio::ip::address> sources;
            for (const Newcomer& newcomer : waiting)
                sources.push_back(newcomer.source);
            const std::optional<std::size_t> crowded
                = LoginPlaces::crowdedOut(sources, source, settings.maxPendingLogins);
            if (crowded) {
                boost::system::error_code ignored;
                waiting[*crowded].socket->close(ignored);
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(*crowded));
            }
            waiting.push_back(Newcomer { std::move(socket), source, arrived, nextNewcomer++ });
            schedulePlaces();
        }
        // While as many newcomers wait as the system queues, further ones stay in its queue.
        if (waiting.size() >= maxWaiting) {
            listenPaused = true;
            return;
        }
    }
    startListen();
}

ConsoleManager::Admission ConsoleManager::place(std::unique_ptr<boost::asio::ip::tcp::socket>& socket,
                                                const boost::asio::ip::address& source,
                                                std::chrono::steady_clock::time_point arrived,
                                                std::unique_lock<std::mutex>& lock)
{
    try {
        // The places of clients whose threads have ended are free again first.
        bool admitted = awaitPlace(lock);
        if (securityManager) {
            const Admission admission = admitWithLogins(source, lock, arrived);
            if (admission == Admission::wait && !stopping)
                return Admission::wait;
            admitted = admission == Admission::in;
        }
        if (stopping)
            return Admission::out;
        if (!admitted) {
            boost::system::error_code ignored;
            socket->close(ignored);
            return Admission::out;
        }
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
    } catch (const std::exception& e) {
        failureTrace().trace("client not opened", std::string("console server: a client could not be opened: ") + e.what());
    }
    return Admission::in;
}

void ConsoleManager::placeWaiting(std::unique_lock<std::mutex>& lock)
{
    // Each newcomer waiting asks again: those of addresses that logged in lately first, those
    // of failing addresses last, each in the order they came; one that may not have a place
    // yet keeps none behind it waiting.
    if (waiting.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<int, std::uint64_t>> order;
    for (const Newcomer& newcomer : waiting) {
        const int rank = connectionLogins().known(newcomer.source) ? 0
            : connectionLogins().guessing(newcomer.source, now)    ? 2
                                                                    : 1;
        order.emplace_back(rank, newcomer.number);
    }
    std::sort(order.begin(), order.end());
    for (const auto& entry : order) {
        const auto at = std::find_if(waiting.begin(), waiting.end(),
                                     [&](const Newcomer& newcomer) { return newcomer.number == entry.second; });
        if (at == waiting.end())
            continue;
        const Admission admission = place(at->socket, at->source, at->arrived, lock);
        if (stopping)
            return;
        if (admission != Admission::wait)
            waiting.erase(std::find_if(waiting.begin(), waiting.end(),
                                       [&](const Newcomer& newcomer) { return newcomer.number == entry.second; }));
    }
}

void ConsoleManager::schedulePlaces()
{
    if (placesScheduled)
        return;
    placesScheduled = true;
    std::shared_ptr<std::atomic<bool>> token = alive;
    placeTimer->expires_after(placePoll);
    placeTimer->async_wait([this, token](const boost::system::error_code& error) {
        if (!*token || error || stopping)
            return;
        bool listen = false;
        {
            std::unique_lock<std::mutex> lock(managerMutex);
            placesScheduled = false;
            if (stopping)
                return;
            placeWaiting(lock);
            if (stopping)
                return;
            if (!waiting.empty())
                schedulePlaces();
            if (listenPaused && waiting.size() < maxWaiting) {
                listenPaused = false;
                listen = true;
            }
        }
        if (listen)
            startListen();
    });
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

}
