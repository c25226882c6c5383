// The boot of `model` on its simulators to "Running Model" against data/, beside a bare
// TinyXML parse of the class and design files it reads: the ratio is the figure.
#include "tests/support/ModelProcess.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <csignal>
#include <filesystem>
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

void BM_BootToRunningModel(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::ModelProcess unit;
        state.ResumeTiming();
        unit.start({ "-eth", "lo" }, true);
        if (!unit.waitFor("Running Model")) {
            state.SkipWithError("model did not boot");
            break;
        }
        state.PauseTiming();
        unit.signal(SIGTERM);
        unit.waitForExit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BootToRunningModel)->Unit(benchmark::kMillisecond)->Iterations(5);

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
