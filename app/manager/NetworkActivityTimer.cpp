#include "app/manager/NetworkActivityTimer.h"

#include "platform/interrupt/ThreadControl.h"
#include "platform/net/Ethernet.h"

#include <regex>
#include <sstream>

NetworkActivityTimer::NetworkActivityTimer(Result result, Table table, std::chrono::milliseconds period)
    : result(std::move(result))
    , table(table ? std::move(table) : Table(platform::tcpConnectionTable))
    , period(period)
{
    Start();
}

NetworkActivityTimer::~NetworkActivityTimer()
{
    Stop();
}

void NetworkActivityTimer::Start()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (thread)
        return;
    runningFlag = true;
    thread = std::make_unique<std::thread>(&NetworkActivityTimer::ScanThread, this);
}

void NetworkActivityTimer::Stop()
{
    std::unique_ptr<std::thread> ending;
    {
        std::lock_guard<std::mutex> lock(mutex);
        runningFlag = false;
        ending = std::move(thread);
    }
    wake.notify_all();
    if (ending)
        ending->join();
}

bool NetworkActivityTimer::running() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return runningFlag;
}

bool NetworkActivityTimer::tableShowsActivity(const std::string& text)
{
    // A line of the table: "tcp", the queue columns and addresses (digits, dots, blanks),
    // one address ending in ".19273", ".19272" or ".3804" followed by a blank, then only
    // addresses up to the state ESTABLISHED and nothing but blanks after it.
    // The scan thread may still look as the process ends: never destroyed.
    static const std::regex& pattern =
        *new std::regex(R"(^tcp[. 0-9]*?\.(19273|19272|3804)\s[\s*\[0-9.]*ESTABLISHED\s*$)");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (std::regex_search(line, pattern))
            return true;
    }
    return false;
}

void NetworkActivityTimer::ScanThread()
{
    platform::setRoundRobinPriority(99);
    std::unique_lock<std::mutex> lock(mutex);
    while (runningFlag) {
        const auto until = std::chrono::steady_clock::now() + period;
        wake.wait_until(lock, until, [this] { return !runningFlag; });
        if (!runningFlag)
            break;
        lock.unlock();
        const bool active = tableShowsActivity(table());
        result(active);
        lock.lock();
    }
}
