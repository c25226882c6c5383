// A configuration switch between configurations 1 and 2 through the console of a running
// `model`, from the console's set to "Config N now active": alone (/0), and beside N clients
// of the DSP command servers (/N, a quarter of them on each of the four servers), each
// sending `-rc echofile echo.txt` as fast as its answers come. While the switch wants a
// DSP the clients together hold it at most a quarter of the time, so beside them a switch
// should take little more than alone; "bound_ms" is 1.5 times the mean alone plus 500 ms,
// "lines_per_s" the clients' answers a second while the switches ran, "failed" the answers
// that were not `00: `.
//
// One `model` serves every benchmark; it opens the unit's fixed ports, so run the bench in a
// network namespace of its own: tests/support/netns-run build/bench/bin/dsp_share_bench.
// VANTLE_UNIT_CPUS (a list such as "2,3,4") runs the unit on those processors, the clients
// on the bench's own; VANTLE_MODEL runs another `model` binary (a debug build, say).
#include "bench/support/ModelPriority.h"
#include "framework/config/Security.h"
#include "tests/diag/Client.h"
#include "tests/support/ModelProcess.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Processors of a list such as "2,3,4" or "2-4".
bool processorsOf(const char* text, cpu_set_t* set)
{
    CPU_ZERO(set);
    std::stringstream list(text ? text : "");
    std::string item;
    while (std::getline(list, item, ',')) {
        const std::size_t dash = item.find('-');
        const int first = std::atoi(item.substr(0, dash).c_str());
        const int last = dash == std::string::npos ? first : std::atoi(item.substr(dash + 1).c_str());
        for (int p = first; p <= last; ++p)
            CPU_SET(p, set);
    }
    return CPU_COUNT(set) > 0;
}

struct Unit {
    Unit() : model(testsupport::ModelProcess::defaultSeed(), program())
    {
        model.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        // The unit inherits the processors of the thread that starts it.
        cpu_set_t own, unitProcessors;
        ::pthread_getaffinity_np(::pthread_self(), sizeof own, &own);
        const bool placed = processorsOf(std::getenv("VANTLE_UNIT_CPUS"), &unitProcessors);
        if (placed)
            ::pthread_setaffinity_np(::pthread_self(), sizeof unitProcessors, &unitProcessors);
        model.start({ "-eth", "lo" });
        if (placed)
            ::pthread_setaffinity_np(::pthread_self(), sizeof own, &own);
        if (!model.waitFor("Running Model"))
            return;
        console = std::make_unique<diagtest::Client>(19272);
        console->readUntil("\r\n");
        // Both configurations visited once (a first visit makes the default presets).
        ready = command("connect admin pw") == "connect logged in as admin\n" && switchTo(2) && switchTo(1);
    }
    ~Unit()
    {
        model.signal(SIGTERM);
        model.waitForExit();
    }
    static std::string program()
    {
        const char* other = std::getenv("VANTLE_MODEL");
        return other && *other ? other : testsupport::ModelProcess::modelPath();
    }
    std::string command(const std::string& line)
    {
        console->send(line + "\n");
        return console->readUntil("\n");
    }
    // The set's switch runs inside the set: the console's next line, a read of the
    // configuration, is answered once it is made (the unit's log of switches is bounded a
    // minute, so it is not waited for).
    bool switchTo(int n)
    {
        command("set this\\Node\\SV\\Configuration " + std::to_string(n));
        return command("get this\\Node\\SV\\Configuration")
            == "get \"\\\\this\\Node\\SV\\Configuration\" \"" + std::to_string(n) + "\"\n";
    }

    testsupport::ModelProcess model;
    std::unique_ptr<diagtest::Client> console;
    bool ready = false;
    int next = 2;
    double aloneMs = 0;
};

Unit& unit()
{
    static Unit shared;
    return shared;
}

// Clients of the four DSP command servers, each sending `-rc echofile echo.txt` as fast as
// the answers come, while the object lives.
class HoldingClients {
public:
    explicit HoldingClients(int count)
    {
        for (int c = 0; c < count; ++c)
            threads.emplace_back([this, c] {
                diagtest::Client client(19274 + 10 * (c % 4));
                client.readUntil("processor\r\n");
                std::string pending;
                // The next line the server sent; empty when it closed.
                auto line = [&]() -> std::string {
                    for (;;) {
                        const std::size_t end = pending.find("\r\n");
                        if (end != std::string::npos) {
                            std::string one = pending.substr(0, end);
                            pending.erase(0, end + 2);
                            return one;
                        }
                        const std::string more = client.readUntil("\r\n");
                        if (more.empty())
                            return std::string();
                        pending += more;
                    }
                };
                while (!done) {
                    client.send("-rc echofile echo.txt\n");
                    // Change lines (`param ...`) come between the answers.
                    std::string answer;
                    do
                        answer = line();
                    while (answer.rfind("param ", 0) == 0);
                    if (answer.empty())
                        return;
                    ++answered;
                    if (answer.rfind("00: ", 0) == 0) {
                        // The bytes echoed, a line of text.
                        line();
                    } else if (failed++ < 3) {
                        std::fprintf(stderr, "client %d: %s\n", c, answer.c_str());
                    }
                }
            });
        // Every client under way before anything is timed.
        while (count > 0 && answered < 4 * static_cast<long>(count))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HoldingClients()
    {
        done = true;
        for (auto& thread : threads)
            thread.join();
    }
    std::atomic<long> answered { 0 };
    std::atomic<long> failed { 0 };

private:
    std::atomic<bool> done { false };
    std::vector<std::thread> threads;
};

void BM_ConfigurationSwitch(benchmark::State& state)
{
    Unit& u = unit();
    if (!u.ready) {
        state.SkipWithError("model did not boot, or its console did not take the login or the first switches");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    HoldingClients clients(count);
    state.SetLabel(benchsupport::priorityMode(u.model.processId()));
    double total = 0;
    const long answeredBefore = clients.answered;
    for (auto _ : state) {
        const auto started = Clock::now();
        if (!u.switchTo(u.next)) {
            state.SkipWithError("the switch did not end");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        total += seconds;
        u.next = u.next == 2 ? 1 : 2;
    }
    const double meanMs = total * 1000 / static_cast<double>(state.iterations());
    if (count == 0)
        u.aloneMs = meanMs;
    else if (u.aloneMs > 0)
        state.counters["bound_ms"] = 1.5 * u.aloneMs + 500;
    state.counters["lines_per_s"] = static_cast<double>(clients.answered - answeredBefore) / total;
    state.counters["failed"] = static_cast<double>(clients.failed);
}
BENCHMARK(BM_ConfigurationSwitch)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
