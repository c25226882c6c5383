// The boot of `model` on its simulators to "Running Model" against data/, beside a bare
// TinyXML parse of the class and design files it reads: the ratio is the figure. And the
// switch between two configurations through the console as a user makes it, beside the
// boot: both counted in wall time and in the CPU time of the program ("cpu_s").
//
// The switch talks to the console's fixed port, so run the bench in a network namespace of
// its own: tests/support/netns-run build/bench/bin/model_boot_bench. Every `model` it starts
// runs in that namespace, the boots too: a namespace made for each boot would put its own
// making (tens of milliseconds) into the boot's time.
//
// Run as root, `model` takes the unit's priorities (main thread round-robin 11, the DSP
// interrupt thread 20) as on the unit; elsewhere they are refused and it runs at normal
// priority. Each benchmark's label says which of the two it measured.
#include "bench/support/ModelPriority.h"
#include "framework/config/Security.h"
#include "tests/support/ModelProcess.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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

// A running `model` with a console client logged in.
struct ConsoleUnit {
    ConsoleUnit()
    {
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        unit.start({ "-eth", "lo" });
        if (!unit.waitFor("Running Model"))
            return;
        using boost::asio::ip::tcp;
        socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 19272));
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

    testsupport::ModelProcess unit;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket { io };
    boost::asio::streambuf buffer;
    bool ready = false;
};

// A configuration's first visit, which also makes its default presets: each iteration boots
// a unit of its own (not timed) and switches it once, to configuration 2 and 3 in turn. It
// runs before the switch benchmark, whose unit keeps the console's port to the end.
void BM_ConfigurationFirstVisit(benchmark::State& state)
{
    int next = 2;
    double cpu = 0;
    double slowest = 0;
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
        u->command("set this\\Node\\SV\\Configuration " + std::to_string(next));
        const bool ended = u->unit.waitFor("Config " + std::to_string(next) + " now active");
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
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_ConfigurationFirstVisit)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// One switch an iteration, to configuration 2, then 3, then 2 again and so on: from the
// console's set to "Config N now active". The unit is shared by the repetitions, so only the
// first repetition meets each configuration's first visit.
void BM_ConfigurationSwitch(benchmark::State& state)
{
    static std::unique_ptr<ConsoleUnit> shared(new ConsoleUnit);
    static int next = 2;
    ConsoleUnit& u = *shared;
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
        u.command("set this\\Node\\SV\\Configuration " + std::to_string(next));
        if (!u.unit.waitFor("Config " + std::to_string(next) + " now active")) {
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
BENCHMARK(BM_ConfigurationSwitch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
