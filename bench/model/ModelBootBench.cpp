// The boot of `model` on its simulators to "Running Model" against data/, beside a bare
// TinyXML parse of the class and design files it reads: the ratio is the figure. And the
// switch between two configurations through the console as a user makes it, beside the
// boot: both counted in wall time and in the CPU time of the program ("cpu_s").
//
// Run the bench in a network namespace of its own: tests/support/netns-run
// build/bench/bin/model_boot_bench. The boots run in that namespace: a namespace made for
// each boot would put its own making (tens of milliseconds) into the boot's time. Each unit
// that is switched runs in a network namespace of its own, whose console the bench reaches
// from a thread that enters it, so that several units may run side by side.
//
// Run as root, `model` takes the unit's priorities (main thread round-robin 11, the DSP
// interrupt thread 20) as on the unit; elsewhere they are refused and it runs at normal
// priority. The switch is measured both ways in one run: the "WithoutPriorities" unit is
// started without the right to them, root or not, as a user's `make run` runs. Each
// benchmark's label says which of the two it measured.
#include "bench/support/ModelPriority.h"
#include "framework/config/Security.h"
#include "tests/support/ModelProcess.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> xmlFiles()
{
    std::vector<std::string> files;
    for (const char* folder : { "DA", "PO", "Config" }) {
        const std::filesystem::path path = std::filesystem::path(VANTLE_DATA_DIR) / "mnt/nandfs/usr/xml" / folder;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.path().extension() == ".xml")
                files.push_back(entry.path().string());
    }
    return files;
}

// User plus system CPU seconds the process has taken so far, all its threads together.
double cpuSeconds(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14)
            utime = std::stoull(field);
        if (n == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_BootToRunningModel(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::ModelProcess unit;
        state.ResumeTiming();
        unit.start({ "-eth", "lo" });
        if (!unit.waitFor("Running Model")) {
            state.SkipWithError("model did not boot");
            break;
        }
        state.PauseTiming();
        cpu += cpuSeconds(unit.processId());
        state.SetLabel(benchsupport::priorityMode(unit.processId()));
        unit.signal(SIGTERM);
        unit.waitForExit();
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BootToRunningModel)->Unit(benchmark::kMillisecond)->Iterations(5);

// A running `model` in a network namespace of its own, with a console client logged in.
struct ConsoleUnit {
    explicit ConsoleUnit(bool withPriorities = true)
    {
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        if (!withPriorities)
            unit.withoutRealTimeRights();
        unit.start({ "-eth", "lo" }, true);
        if (!unit.waitFor("Running Model"))
            return;
        // A socket belongs to the network namespace of the thread that makes it.
        bool connected = false;
        std::thread([&] {
            const int ns = ::open(("/proc/" + std::to_string(unit.processId()) + "/ns/net").c_str(), O_RDONLY);
            if (ns < 0)
                return;
            if (::setns(ns, CLONE_NEWNET) == 0) {
                boost::system::error_code error;
                socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 19272), error);
                connected = !error;
            }
            ::close(ns);
        }).join();
        if (!connected)
            return;
        boost::asio::read_until(socket, buffer, "\r\n");
        buffer.consume(buffer.size());
        ready = command("connect admin pw") == "connect logged in as admin\n";
    }
    ~ConsoleUnit()
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }
    std::string command(const std::string& line)
    {
        boost::asio::write(socket, boost::asio::buffer(line + "\n"));
        const std::size_t got = boost::asio::read_until(socket, buffer, "\n");
        std::string reply(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_begin(buffer.data()) + got);
        buffer.consume(got);
        return reply;
    }
    // Switches to configuration `n` and waits for its end.
    bool switchTo(int n)
    {
        command("set this\\Node\\SV\\Configuration " + std::to_string(n));
        return unit.waitFor("Config " + std::to_string(n) + " now active");
    }

    using tcp = boost::asio::ip::tcp;
    testsupport::ModelProcess unit;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket { io };
    boost::asio::streambuf buffer;
    bool ready = false;
};

// A configuration's first visit, which also makes its default presets: each iteration boots
// a unit of its own (not timed) and switches it once, to configuration 2 and 3 in turn. It
// runs before the switch benchmark, whose unit keeps the console's port to the end. /1:
// the allocator takes huge pages (glibc.malloc.hugetlb=1, as `make run` starts the unit);
// /0: it does not (glibc.malloc.hugetlb=0, as a unit started directly without the setting).
void BM_ConfigurationFirstVisit(benchmark::State& state)
{
    int next = 2;
    double cpu = 0;
    double slowest = 0;
    const char* const tunables = std::getenv("GLIBC_TUNABLES");
    const std::string before = tunables ? tunables : "";
    ::setenv("GLIBC_TUNABLES", state.range(0) ? "glibc.malloc.hugetlb=1" : "glibc.malloc.hugetlb=0", 1);
    for (auto _ : state) {
        state.PauseTiming();
        auto u = std::make_unique<ConsoleUnit>();
        if (!u->ready) {
            state.SkipWithError("model did not boot, or its console did not take the login");
            break;
        }
        state.SetLabel(benchsupport::priorityMode(u->unit.processId()));
        const double before = cpuSeconds(u->unit.processId());
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const bool ended = u->switchTo(next);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        state.PauseTiming();
        if (!ended) {
            state.SkipWithError("the switch did not end");
            break;
        }
        slowest = std::max(slowest, took.count());
        cpu += cpuSeconds(u->unit.processId()) - before;
        u.reset();
        next = next == 2 ? 3 : 2;
        state.ResumeTiming();
    }
    if (tunables)
        ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_ConfigurationFirstVisit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// One switch an iteration, to configuration 2, then 3, then 2 again and so on: from the
// console's set to "Config N now active". The unit is shared by the repetitions, so only the
// first repetition meets each configuration's first visit.
void switchConfigurations(benchmark::State& state, ConsoleUnit& u)
{
    static std::map<const ConsoleUnit*, int> nextOf;
    int& next = nextOf.emplace(&u, 2).first->second;
    if (!u.ready) {
        state.SkipWithError("model did not boot, or its console did not take the login");
        return;
    }
    state.SetLabel(benchsupport::priorityMode(u.unit.processId()));
    double cpu = 0;
    double slowest = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(u.unit.processId());
        const auto started = std::chrono::steady_clock::now();
        if (!u.switchTo(next)) {
            state.SkipWithError("the switch did not end");
            break;
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        slowest = std::max(slowest, took.count());
        cpu += cpuSeconds(u.unit.processId()) - before;
        next = next == 2 ? 3 : 2;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    // The slowest switch of the run: a configuration's first visit, which makes its default
    // presets, is the slowest.
    state.counters["slowest_ms"] = slowest;
}

void BM_ConfigurationSwitch(benchmark::State& state)
{
    static ConsoleUnit shared;
    switchConfigurations(state, shared);
}
BENCHMARK(BM_ConfigurationSwitch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same with a unit started without the right to real-time priorities, as a user's
// `make run` runs.
void BM_ConfigurationSwitchWithoutPriorities(benchmark::State& state)
{
    static ConsoleUnit shared(false);
    switchConfigurations(state, shared);
}
BENCHMARK(BM_ConfigurationSwitchWithoutPriorities)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Several units on one host, each in a network namespace of its own, switching at once: from
// the first set to the last unit's "Config N now active". Each unit has met both
// configurations before (not timed), so every switch is a repeat visit, as is every switch of
// BM_ConfigurationSwitch after its first; /1 is one unit alone, for the ratio.
void BM_ConfigurationSwitchUnitsAtOnce(benchmark::State& state)
{
    std::vector<std::unique_ptr<ConsoleUnit>> units;
    for (int i = 0; i < state.range(0); ++i) {
        units.push_back(std::make_unique<ConsoleUnit>());
        if (!units.back()->ready || !units.back()->switchTo(2) || !units.back()->switchTo(3)) {
            state.SkipWithError("a unit did not boot or switch");
            return;
        }
    }
    state.SetLabel(benchsupport::priorityMode(units.front()->unit.processId()));
    int next = 2;
    double slowest = 0;
    for (auto _ : state) {
        std::vector<std::thread> switching;
        std::vector<char> ended(units.size(), 0);
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < units.size(); ++i)
            switching.emplace_back([&, i] { ended[i] = units[i]->switchTo(next); });
        for (std::thread& t : switching)
            t.join();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        if (std::find(ended.begin(), ended.end(), 0) != ended.end()) {
            state.SkipWithError("a switch did not end");
            break;
        }
        slowest = std::max(slowest, took.count());
        next = next == 2 ? 3 : 2;
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_ConfigurationSwitchUnitsAtOnce)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_TinyXmlParseOfTheSameFiles(benchmark::State& state)
{
    const std::vector<std::string> files = xmlFiles();
    for (auto _ : state) {
        for (const std::string& file : files) {
            TiXmlDocument document(file.c_str());
            benchmark::DoNotOptimize(document.LoadFile());
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_TinyXmlParseOfTheSameFiles)->Unit(benchmark::kMillisecond);

}
