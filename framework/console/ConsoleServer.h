#pragma once
// The console's transport: a server on one port (a TCP listener whose clients speak plain
// text or websocket, and a UDP socket whose datagrams carry command lines), its client
// consoles, and the work item that carries one line to the interpreter on the dispatcher
// thread.
//
// Threads: each server runs its I/O service (accepts, datagrams, pause timers) on a manager
// thread of its own; each client reads on an input thread and writes on an output thread.
// No line is interpreted on these threads: every line goes to the line handler on the
// dispatcher thread. A client whose threads have ended is released on the manager thread,
// which joins them and frees its place; its console then interprets "exit" and goes on the
// dispatcher thread. Which connection gives way is LoginPlaces' choice (LoginPlaces.h), whose
// password is checked when LoginGuard's (LoginGuard.h). The server's mutex is always taken
// before the process-wide mutex that the application's line handler takes, never after it.
// A server is destroyed on its dispatcher's thread (or while that dispatcher runs nothing).
//
// Files: ConsoleServer.cpp the server (listener, places, extensions), TcpConsole.cpp a
// connection and its plain-text transport, WebSocketConsole.cpp the websocket transport,
// UdpConsole.cpp the datagrams, ConsoleAdmission.cpp the glue of the login policies.
#include "framework/console/Console.h"
#include "framework/console/LoginGuard.h"
#include "framework/console/LoginPlaces.h"
#include "framework/core/Dispatcher.h"

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vorn {

class BoostSocket;
class DataBlockProvider;
class ConsoleManager;
class SecurityManager;
class StorageManager;
class ZynSocketStream;

// Called with a console and one line; on return the line's text is the whole reply (possibly
// empty).
using ConsoleLineHandler = std::function<void(Console*, ConsoleLine*)>;

// Interprets the line with the console, without a lock.
void defaultParseConsoleLine(Console* console, ConsoleLine* line);

// The console servers' once-a-minute lines start anew (for tests: while no server runs).
void forgetConsoleTraces();

struct ConsoleLogins;

struct ConsoleServerSettings {
    // The address the TCP listener and the UDP socket are bound to.
    std::string bindAddress = "0.0.0.0";
    // Origins whose pages may open the websocket console; empty: only pages of the host the
    // request was sent to.
    std::vector<std::string> allowedOrigins;
    // Further connections are closed at once.
    unsigned int maxClients = 32;
    // With logins required: connections not logged in at one time; a further connection
    // closes the oldest of them, as it does when the server is full, so that they never take
    // the places of logged-in users.
    unsigned int maxPendingLogins = 16;
    // With logins required: a connection not logged in after this long is closed.
    unsigned int loginTimeoutMs = 60000;
    // With logins required: after a failed login, the next login from the same source
    // address is checked this long after the failure at the earliest, and an address has one
    // login checked at a time. A connection's login waits for its address's turn, behind
    // the logins of its address that arrived before it; a UDP sender's is answered
    // "error try later" without a check.
    unsigned int failedLoginDelayMs = 1000;
    // With logins required: the checks of the connections' logins from guessers' addresses
    // (three failures in a row, each within 10 s of the one before) take at most this
    // percentage of one processor together, one
    // at a time, below the priority of the unit's own threads; the logins of other
    // addresses do not wait for them (but see unitFailedLogins).
    unsigned int failingLoginCpuPercent = 50;
    // With logins required: while this many connection logins failed within
    // failedLoginDelayMs, from any addresses, the checks of every address not known to have
    // logged in lately take that budget too (ahead of those of failing addresses): thousands
    // of addresses guessing once each are bounded as one guessing address is. 0: never.
    unsigned int unitFailedLogins = 16;
    // With logins required: while UDP logins fail (one failed within failedLoginDelayMs),
    // the UDP logins of all senders together take one of 4 tokens each, given back one per
    // this many milliseconds; a UDP login finding none is answered "error try later" without
    // a check. A UDP sender's address may be forged, so its logins have bounds of their own
    // and never hold back those of connections.
    unsigned int failedLoginSpacingMs = 250;
    // With logins required: source addresses whose failed logins are kept, for connections
    // and for UDP senders each (48 bytes of table an address at most); an address past a full table counts
    // as one whose logins have not failed.
    unsigned int maxLoginSources = 16384;
    // With logins required: UDP senders whose logins are kept; a further sender's login
    // takes the place of the one used least recently.
    unsigned int maxUdpLogins = 32;
    // A longer websocket frame or older-framing text ends its client.
    unsigned int maxFrameBytes = 1024 * 1024;
    // Output waiting for a client beyond this ends the client.
    unsigned int maxQueuedBytes = 8 * 1024 * 1024;
    // The bound of a UDP "delay" line is cut to this many milliseconds.
    unsigned int maxDelayMs = 10000;
    // UDP commands pausing at once; a "delay" beyond them does not pause.
    unsigned int maxPausedCommands = 16;
    // The records of failed logins, shared by the servers given the same; null: a server
    // makes its own.
    std::shared_ptr<ConsoleLogins> logins;
};

// The records of the failed logins of a unit's console servers, one for all their
// connections (plain text and websocket) and one for all their UDP senders, whose source
// addresses may be forged.
struct ConsoleLogins {
    explicit ConsoleLogins(const ConsoleServerSettings& settings);
    LoginGuard connections;
    LoginGuard datagrams;
};

// The settings of a settings store: "ConsoleBindAddress" (one address) and
// "ConsoleAllowedOrigins" (one origin a line); what is missing keeps its default. The
// servers given them share one record of failed logins.
ConsoleServerSettings readConsoleServerSettings(DataBlockProvider* settings);

class SocketConsole;

// The work item that carries one line to the line handler and wakes its poster.
class HandlerInfo : public DispatchHandler {
public:
    // `client`: the connection whose console runs the line (null for a UDP line).
    HandlerInfo(ConsoleManager* server, Console* console, ConsoleLine* line, std::mutex* mutex,
                std::condition_variable* done, bool* finished, SocketConsole* client = nullptr)
        : consoleServer(server)
        , targetConsole(console)
        , lineBuffer(line)
        , posterMutex(mutex)
        , posterDone(done)
        , finished(finished)
        , client(client)
    {
    }
    // Runs the line handler (unless removed, or a login of a connection that has gone), then
    // wakes the poster. A handler that throws leaves an empty reply.
    void runHandler(DispatcherBase* dispatcher, bool removed) override;
    bool needsDelete() override { return true; }
    bool isOwnedBy(void* owner) override { return owner == targetConsole; }
    // A logged-in user's line takes its console's own turns of the main thread; any other
    // is a newcomer's, in the lane that `newcomer` (its connection, its address) falls in.
    HandlerInfo* takingTurns(std::uint64_t newcomer)
    {
        if (targetConsole->getUserId() != 0) {
            from = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(targetConsole));
            turns = TurnClass::STANDING;
        } else {
            from = DispatcherBase::newcomerLane(newcomer, DispatcherBase::CONSOLES);
            turns = TurnClass::NEWCOMER;
        }
        return this;
    }
    std::uint64_t sender() const override { return from; }
    TurnClass turnClass() const override { return turns; }

private:
    std::uint64_t from = 0;
    TurnClass turns = TurnClass::UNIT;
    ConsoleManager* consoleServer;
    Console* targetConsole;
    ConsoleLine* lineBuffer;
    std::mutex* posterMutex;
    std::condition_variable* posterDone;
    bool* finished;
    SocketConsole* client;
};

// One connected client: a console joined to a TCP connection.
class SocketConsole : public Console {
public:
    SocketConsole(ConsoleManager* manager, ZynInterface* interface, boost::asio::ip::tcp::socket* socket,
                  bool plainText);
    ~SocketConsole() override;

    // Starts the output and input threads; a plain-text client is greeted before any reply.
    void start();
    // Ends the client: its console interprets "exit", its queued lines are dropped, the
    // connection is closed; returns when both threads have ended.
    void stop(bool shuttingDown);
    // For a client both of whose threads have ended: joins them (at once) and closes the
    // connection, on any thread but the client's own.
    void release();
    // Its console interprets "exit" and its lines still queued are dropped, on the
    // dispatcher thread.
    void sayExit();
    bool isDead() const { return clientEnded.load(); }
    // Both threads have ended (or never started): release() returns at once.
    bool threadsEnded() const { return threadsLeft.load() == 0; }
    // The connection must log in before anything else (set before start).
    void requireLogin()
    {
        loginPending = true;
        loginsChecked = true;
    }
    bool isLoginPending() const { return loginPending.load(); }
    // A line of this connection starts and ends on the dispatcher thread; a login it made
    // ends the wait for it. False from lineStarting: the line is a login of a connection
    // that has ended or was closed, which is not checked (and lineFinished is not called).
    bool lineStarting();
    // `cost`: the processor time the line took.
    void lineFinished(std::chrono::steady_clock::duration cost);
    // The address the connection comes from (set before start).
    void setSource(const boost::asio::ip::address& address) { sourceAddress = address; }
    const boost::asio::ip::address& source() const { return sourceAddress; }
    // Where the connection stands on its way in, for the choice of one to close.
    using Standing = LoginPlaces::Standing;
    Standing standing();
    // Closes the connection if it still waits to log in and neither a login line of it has
    // had its turn nor any line of it is running, nor (unless `queuedToo`) a login line of
    // it waits for its turn: the server's choice of a connection to close and the login
    // never cross. True when it was closed.
    bool dropIfWaiting(bool queuedToo = false);
    bool isDropped() const { return dropped.load(); }
    // The peer has sent something (part of a line, a websocket handshake), taken by the
    // reading thread or waiting for it.
    bool wasHeard() const;
    std::chrono::steady_clock::time_point openedAt() const { return opened; }
    // The server's number of the connection, in the order connections came (set before
    // start).
    void setId(std::uint64_t number) { serial = number; }
    std::uint64_t id() const { return serial; }
    // Queues a copy of the text for the output thread; never waits for the connection.
    void outputString(const std::string& text);
    void callback(const ZynString& text) override;

private:
    void inputThread();
    void outputThread();
    void plainTextInput();
    void websocketInput();
    void websocketNewInputThread(const std::string& version, const std::string& resource,
                                 std::map<std::string, std::string>& headers);
    void websocketOldInputThread(const std::string& version, const std::string& resource,
                                 std::map<std::string, std::string>& headers);
    // Hands one line to the interpreter and waits for the reply, which replaces the line's
    // text. False when the client ended meanwhile.
    bool handOver(ConsoleLine& line, std::condition_variable& done);
    // Hands the lines of one websocket payload over and queues their replies.
    void handLinesOver(const std::string& payload);
    // The check of a login line's password, from its turn to its end (input thread only).
    struct LoginTurn {
        LoginGuard::Check check;
        // The processor time the check of its password ahead of the line took, and that
        // check found the password wrong.
        std::chrono::steady_clock::duration aheadCost {};
        bool aheadFailed = false;
    };
    // Before a line is handed over: when it is a login, waits until its source address may
    // have a login checked, begins the check (in `turn`), marks the login as arrived and
    // checks its password ahead of the line, whose verdict goes with the line. False when
    // the connection ended or was closed meanwhile: the login is not checked.
    bool awaitLoginCheck(ConsoleLine& line, LoginTurn& turn);
    // After the line has run (or not): ends the check begun for it, failed when it ran and
    // did not log in.
    void endLoginCheck(LoginTurn& turn);
    // Splits a line read into words, checks its login first (not for the bytes of a block
    // written: `command` false), hands it over and queues its reply; false when the console
    // stops.
    bool runLine(const std::string& text, bool command = true);
    // The connection has not ended, was not closed and its peer has not gone.
    bool connected();
    // Wakes every wait of the input and output threads (the client has ended).
    void wakeAll();
    // After a "read": waits until the output thread has sent the block, so that the next
    // line is a command and not taken as a request for the block's next bytes.
    void awaitTransfer();
    // Closes the connection; the client then ends as when its peer closes.
    void drop();
    // Writes the handshake response (or a closing byte) beside the output thread.
    void writeDirect(const std::string& bytes);
    // Marks the client ended and closes its connection, so that the input thread ends too.
    void ended();
    // One of the threads ends; the last asks the server to release the client.
    void threadEnded();
    bool keepGoing() const { return running.load() && !clientEnded.load(); }

    ConsoleManager* manager;
    std::mutex clientMutex;
    std::atomic<bool> clientEnded { false };
    // The input thread has left ("exit", the peer shut its sending side or closed, a limit
    // passed): the output thread sends what is queued and ends the client. Guarded by
    // clientMutex.
    bool inputFinished = false;
    // The Close frame that answers the peer's, sent once the replies queued are; guarded by
    // clientMutex.
    std::string closeReply;
    // Guards the end of the wait for a login against the choice of a connection to close.
    std::mutex loginMutex;
    // A line of this connection is running on the dispatcher thread; guarded by loginMutex.
    bool lineRunning = false;
    // A login line has had its turn and waits for the dispatcher or its end; guarded by
    // loginMutex.
    bool loginArrived = false;
    // The wait of a login line for its address's turn, while it waits; guarded by
    // loginMutex.
    LoginGuard::Waiter* loginWaiter = nullptr;
    // The processor time of the last line run (on the dispatcher thread); guarded by
    // loginMutex.
    std::chrono::steady_clock::duration lineCost {};
    // That login ran and did not log in; guarded by loginMutex.
    bool loginRan = false;
    bool loginFailed = false;
    // Logins are checked: the turns of source addresses apply (set before start).
    bool loginsChecked = false;
    boost::asio::ip::address sourceAddress;
    std::condition_variable inputDone;
    std::condition_variable chunkDone;
    // Signalled when the output thread has sent a block after its "readr" line.
    std::condition_variable transferDone;
    std::condition_variable queueReady;
    std::mutex writeMutex;
    // Set by the socket on its first byte received: declared before it.
    std::atomic<bool> heard { false };
    std::unique_ptr<BoostSocket> socket;
    std::unique_ptr<ZynSocketStream> stream;
    std::deque<std::string> outputQueue;
    size_t queuedBytes = 0;
    std::thread inputThreadHandle;
    std::thread outputThreadHandle;
    // Threads started that have not ended.
    std::atomic<int> threadsLeft { 0 };
    bool plainText;
    std::atomic<bool> newFraming { false };
    std::atomic<bool> loginPending { false };
    std::atomic<bool> dropped { false };
    const std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
    std::uint64_t serial = 0;
};

class ConsoleManager : public DispatchHandler {
public:
    // On a given I/O service, which the caller runs; no thread of its own.
    ConsoleManager(boost::asio::io_context* ioService, DispatcherBase& dispatcher, ConsoleLineHandler handler,
                   ZynInterface* interface, int port, bool plainText, bool udpEnabled,
                   const ConsoleServerSettings& settings = ConsoleServerSettings());
    // With an I/O service and a manager thread of its own, and the default line handler.
    ConsoleManager(DispatcherBase& dispatcher, ZynInterface* interface, int port, bool plainText, bool udpEnabled,
                   const ConsoleServerSettings& settings = ConsoleServerSettings());
    // With an I/O service and a manager thread of its own.
    ConsoleManager(DispatcherBase& dispatcher, ConsoleLineHandler handler, ZynInterface* interface, int port,
                   bool plainText, bool udpEnabled, const ConsoleServerSettings& settings = ConsoleServerSettings());
    ConsoleManager(const ConsoleManager&) = delete;
    ConsoleManager& operator=(const ConsoleManager&) = delete;
    // Stops every client and the manager thread; call it on the dispatcher's thread.
    ~ConsoleManager() override;

    void runHandler(DispatcherBase* dispatcher, bool removed) override;
    bool isOwnedBy(void* owner) override { return owner == this; }

    // For consoles opened afterwards: with a manager every console asks for a login.
    void enableSecurity(SecurityManager* manager);
    void enableStorage(StorageManager* manager);
    void setMultiDevice(bool multi);
    void addInterface(ZynInterface* iface);
    void removeInterface(ZynInterface* iface);
    void addExtension(ConsoleExtension* extension);
    void addExtensions(std::list<ConsoleExtension*>& list);
    void removeExtension(ConsoleExtension* extension);
    void removeExtensions(std::list<ConsoleExtension*>& list);
    // Releases the clients whose threads have ended and gives their places back, on the
    // calling thread (the server's own, as soon as the last thread of a client ends): the
    // dispatcher thread only has their consoles interpret "exit" and go, afterwards.
    void deadConsole();
    // Asks the server's own thread to release the clients whose threads have ended.
    void releaseLater();
    // A released client's console interprets "exit" and goes, on the dispatcher thread.
    void endClient(std::shared_ptr<SocketConsole>& client);

    // Closes the connections that have not logged in within the time allowed before `now`;
    // a timer of the server's own calls it with the clock's time.
    void sweepLogins(std::chrono::steady_clock::time_point now);

    size_t clientCount();
    const ConsoleServerSettings& getSettings() const { return settings; }
    DispatcherBase& getDispatcher() { return *workDispatcher; }
    const ConsoleLineHandler& getLineHandler() const { return lineHandler; }
    // The port the TCP listener is bound to.
    unsigned short getPort() const { return port; }
    // The checks of logins: of connections, and of UDP senders.
    LoginGuard& connectionLogins() { return logins->connections; }
    LoginGuard& udpLogins() { return logins->datagrams; }

private:
    struct UdpCommand;

    void construct(int port, bool udpEnabled);
    void startListen();
    void acceptHandler(const boost::system::error_code& error);
    // A newcomer from `source`, come at `arrived`, takes a place, is closed, or waits beside
    // the others waiting and asks again shortly; then the listener takes the next.
    void admit(std::unique_ptr<boost::asio::ip::tcp::socket> socket, const boost::asio::ip::address& source,
               std::chrono::steady_clock::time_point arrived);
    enum class Admission { in, out, wait };
    // With the server's mutex held: the newcomer is opened as a client (in), closed (out), or
    // is to wait (its socket kept).
    Admission place(std::unique_ptr<boost::asio::ip::tcp::socket>& socket, const boost::asio::ip::address& source,
                    std::chrono::steady_clock::time_point arrived, std::unique_lock<std::mutex>& lock);
    // With the server's mutex held: each newcomer waiting asks for a place again now.
    void placeWaiting(std::unique_lock<std::mutex>& lock);
    // With the server's mutex held: the newcomers waiting ask again shortly.
    void schedulePlaces();
    // With logins required, before a connection from `source`, come at `arrived`, takes a
    // place: makes way for it (makeWay), or has it wait while connections within their grace
    // (up to placeWait after it came) or logins under way (up to the login time) would free
    // a place.
    Admission admitWithLogins(const boost::asio::ip::address& source, std::unique_lock<std::mutex>& lock,
                              std::chrono::steady_clock::time_point arrived);
    // Closes a connection not logged in when too many wait or the server is full. True when
    // the newcomer may take a place (`gave`: the connection closed to make way, whose place
    // is free once its threads end); else the newcomer is to wait and ask again (`wait`; for
    // the places of logins under way: `forLogins`), or is let in while the server has room
    // (`roomLeft`), or closed.
    bool makeWay(const boost::asio::ip::address& source, std::shared_ptr<SocketConsole>& gave, bool& wait,
                 bool& forLogins, bool& roomLeft);
    // Releases the clients whose threads have ended; while the server is full and some of
    // its connections are closing, waits a while for their threads to end. True when the
    // server then has a free place.
    bool awaitPlace(std::unique_lock<std::mutex>& lock);
    // The connections that have not ended nor been closed, as the place policy sees them.
    std::vector<LoginPlaces::Holder> holders();
    void scheduleLoginSweep();
    // deadConsole() with the server's mutex held.
    void releaseEnded();
    void managerThread();
    void startDiscovery();
    void handleUdpReceive(const boost::system::error_code& error, size_t bytes);
    void handleUdpMessage(std::shared_ptr<UdpCommand> command);
    // Goes on with the command's lines left after `pause`, on the server's own timer.
    void pauseCommand(const std::shared_ptr<UdpCommand>& command, std::chrono::milliseconds pause);
    // Runs one UDP line through the dispatcher; false when the server is stopping.
    // `sender`: what names the line's sender while it has not logged in (its address).
    bool runUdpLine(Console& console, ConsoleLine& line, std::uint64_t sender);
    // The console of a datagram's sender: the shared one; with logins required the one
    // the sender logged in on, else the command's own until it logs in, made only when
    // `make` (null until then: a datagram none of whose lines runs costs no console).
    Console* udpConsoleFor(UdpCommand& command, bool make);
    // A console that logged in keeps its place for its sender.
    void keepUdpLogin(UdpCommand& command);

    ConsoleLineHandler lineHandler;
    std::atomic<bool> stopping { false };
    bool plainText;
    DispatcherBase* workDispatcher;
    ConsoleServerSettings settings;
    std::unique_ptr<boost::asio::io_context> ownIoService;
    boost::asio::io_context* ioService;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor;
    std::unique_ptr<boost::asio::ip::udp::socket> udpSocket;
    std::unique_ptr<boost::asio::ip::tcp::socket> pendingSocket;
    std::unique_ptr<boost::asio::steady_timer> retryTimer;
    std::unique_ptr<boost::asio::steady_timer> loginTimer;
    // The newcomers waiting for a place, in the order they came, and the timer on which they
    // ask again; guarded by managerMutex.
    struct Newcomer {
        std::unique_ptr<boost::asio::ip::tcp::socket> socket;
        boost::asio::ip::address source;
        std::chrono::steady_clock::time_point arrived;
        // In the order newcomers came.
        std::uint64_t number;
    };
    std::uint64_t nextNewcomer = 0;
    std::deque<Newcomer> waiting;
    std::unique_ptr<boost::asio::steady_timer> placeTimer;
    bool placesScheduled = false;
    // As many newcomers wait as the system's queue of connections holds: the listener takes
    // no further one until one of them has gone.
    static constexpr std::size_t maxWaiting = 128;
    bool listenPaused = false;
    static constexpr std::chrono::milliseconds placePoll { 5 };
    std::mutex managerMutex;
    // Told (without the mutex) when the last thread of a client ends.
    std::condition_variable threadsEndedCv;
    // How long a newcomer waits for the place of a connection that is closing, or of one
    // whose login is under way.
    static constexpr std::chrono::milliseconds placeWait { 1000 };
    std::vector<std::shared_ptr<SocketConsole>> consoles;
    // The number the next connection gets.
    std::uint64_t nextId = 0;
    ZynInterface* deviceInterface;
    bool multiDevice = false;
    std::atomic<SecurityManager*> securityManager {nullptr}; // set on the caller's thread, read on the manager thread
    StorageManager* storageManager = nullptr;
    std::vector<ZynInterface*> extraInterfaces;
    char udpBuffer[2000];
    boost::asio::ip::udp::endpoint udpSender;
    std::unique_ptr<Console> udpConsole;
    // With security, the consoles UDP senders logged in on, least recently used first.
    std::list<std::pair<boost::asio::ip::udp::endpoint, std::unique_ptr<Console>>> udpSenderConsoles;
    std::condition_variable udpLineDone;
    unsigned int pausedCommands = 0;
    std::thread threadHandle;
    std::list<ConsoleExtension*> extensions;
    unsigned short port = 0;
    std::shared_ptr<ConsoleLogins> logins;
    // Shared with the completions queued on the I/O service: cleared when the server goes.
    std::shared_ptr<std::atomic<bool>> alive;
};

}
