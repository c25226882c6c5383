#include "framework/console/ConsoleServer.h"

#include "framework/console/ConsoleServerParts.h"
#include "framework/core/BoostSocket.h"
#include "platform/interrupt/ThreadControl.h"

#include <algorithm>
#include <optional>

// The glue between the console servers and their login policies: who takes a place and who
// gives way (LoginPlaces), and when a connection's password is checked (LoginGuard).

namespace Vorn {

using consoleserver::threadTime;

namespace {

// Beside the wake-ups of the login checks, a connection waiting for its turn looks at its
// socket this often, to see whether its peer has gone.
constexpr std::chrono::milliseconds hangupPoll(100);

LoginGuard::Limits loginLimits(const ConsoleServerSettings& settings, bool udp)
{
    LoginGuard::Limits limits;
    limits.spacing = std::chrono::milliseconds(settings.failedLoginDelayMs);
    limits.memory = std::max(limits.memory, 2 * limits.spacing);
    limits.maxSources = settings.maxLoginSources;
    if (udp)
        limits.overallSpacing = std::chrono::milliseconds(std::max(settings.failedLoginSpacingMs, 1u));
    else {
        limits.failingShare = std::min(settings.failingLoginCpuPercent, 100u) / 100.0;
        limits.unitFailures = settings.unitFailedLogins;
    }
    return limits;
}

}

ConsoleLogins::ConsoleLogins(const ConsoleServerSettings& settings)
    : connections(loginLimits(settings, false))
    , datagrams(loginLimits(settings, true))
{
}

// ---- a connection's login ----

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

bool SocketConsole::awaitLoginCheck(ConsoleLine& line, LoginTurn& turn)
{
    if (!loginsChecked || !line.isLogin())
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
            turn.check = std::move(check);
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
            if (turn.check.isBudgeted())
                below.emplace();
            matched = checkLoginAhead(line);
        }
        turn.aheadCost = threadTime() - started;
        turn.aheadFailed = matched && !*matched;
        return true;
    }
}

void SocketConsole::endLoginCheck(LoginTurn& turn)
{
    if (!turn.check)
        return;
    bool failed = false;
    bool loggedIn = false;
    std::chrono::steady_clock::duration cost {};
    {
        std::lock_guard<std::mutex> lock(loginMutex);
        failed = loginRan ? loginFailed : turn.aheadFailed;
        loggedIn = loginRan && !loginFailed;
        if (loginRan)
            cost = lineCost;
        cost += turn.aheadCost;
        loginArrived = false;
        loginRan = false;
    }
    manager->connectionLogins().end(turn.check, failed, std::chrono::steady_clock::now(), cost, loggedIn);
}

// ---- the server's places ----

std::vector<LoginPlaces::Holder> ConsoleManager::holders()
{
    // A client holds its place until its threads have ended, closed or not: the threads of
    // the server's clients are bounded by its places.
    std::vector<LoginPlaces::Holder> all;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& client : consoles) {
        const LoginPlaces::Standing standing = client->standing();
        const bool failing = standing != LoginPlaces::Standing::in && connectionLogins().guessing(client->source(), now);
        all.push_back(LoginPlaces::Holder { client->id(), client->source(), standing, client->openedAt(), failing,
                                            client->wasHeard() });
    }
    return all;
}

ConsoleManager::Admission ConsoleManager::admitWithLogins(const boost::asio::ip::address& source,
                                                          std::unique_lock<std::mutex>& lock,
                                                          std::chrono::steady_clock::time_point arrived)
{
    std::shared_ptr<SocketConsole> gave;
    bool wait = false;
    bool forLogins = false;
    bool roomLeft = false;
    if (makeWay(source, gave, wait, forLogins, roomLeft))
        return !gave || awaitPlace(lock) ? Admission::in : Admission::out;
    // The newcomer waits a while for a connection's grace to pass, and for the place of a
    // login under way as long as a login may take.
    const auto now = std::chrono::steady_clock::now();
    if (wait
        && (now < arrived + placeWait || (forLogins && now < arrived + std::chrono::milliseconds(settings.loginTimeoutMs))))
        return Admission::wait;
    return roomLeft ? Admission::in : Admission::out;
}

bool ConsoleManager::makeWay(const boost::asio::ip::address& source, std::shared_ptr<SocketConsole>& gave, bool& wait,
                             bool& forLogins, bool& roomLeft)
{
    LoginPlaces::Limits limits;
    limits.maxPending = settings.maxPendingLogins;
    limits.maxClients = settings.maxClients;
    const auto now = std::chrono::steady_clock::now();
    const LoginPlaces::Plan plan
        = LoginPlaces::placeFor(holders(), LoginPlaces::newcomerFrom(connectionLogins(), source, now), limits, now);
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
    wait = plan.waitForPlace;
    forLogins = plan.forLogins;
    roomLeft = plan.roomLeft;
    return false;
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

}
