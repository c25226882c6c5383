#pragma once
// The network activity scan: a thread that every five seconds reads the system's TCP
// connection table and says whether a console client (ports 19272, 19273) or a
// control-network peer (3804) is connected. It only hands the result on (the front-panel
// LED manager's atomic flag); it touches nothing else.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class NetworkActivityTimer {
public:
    using Table = std::function<std::string()>;
    using Result = std::function<void(bool active)>;

    // Starts the scan. `result` receives each cycle's finding; `table` gives the
    // connection table (by default platform::tcpConnectionTable).
    explicit NetworkActivityTimer(Result result, Table table = Table(),
                                  std::chrono::milliseconds period = std::chrono::seconds(5));
    ~NetworkActivityTimer();
    NetworkActivityTimer(const NetworkActivityTimer&) = delete;
    NetworkActivityTimer& operator=(const NetworkActivityTimer&) = delete;

    void Start();
    // Ends the scan and waits for its thread; a scan that sleeps is woken. Not from the
    // scan thread itself.
    void Stop();
    bool running() const;

    // Whether a connection table shows an established TCP connection on port 19272,
    // 19273 or 3804 (the port exactly, in either address column).
    static bool tableShowsActivity(const std::string& table);

private:
    void ScanThread();

    Result result;
    Table table;
    std::chrono::milliseconds period;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool runningFlag = false;
    std::unique_ptr<std::thread> thread;
};
