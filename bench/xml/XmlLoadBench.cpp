// Reading the class and design files of the flash image (data/) as `model` reads them at
// start-up: the device-abstraction classes, the processing-object classes (registered in
// the factories) and the eight design files; beside a bare TinyXML parse of the same
// files. The ratio of the two is the figure.
#include "app/controllaws/HalvoControlLaws.h"
#include "app/controllaws/PelmorControlLaws.h"
#include "app/controllaws/TlxControlLaws.h"
#include "app/controllaws/vmkControlLaws.h"
#include "framework/core/ZynDataType.h"
#include "framework/config/Configuration.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "platform/core/Paths.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const daFolder = "/mnt/nandfs/usr/xml/DA";
const char* const poFolder = "/mnt/nandfs/usr/xml/PO";

std::vector<std::string> designFiles()
{
    std::vector<std::string> files { "/mnt/nandfs/usr/xml/Config/vantle_main.xml" };
    for (int n = 1; n <= 6; ++n)
        files.push_back("/mnt/nandfs/usr/xml/Config/vantle_config" + std::to_string(n) + ".xml");
    files.push_back("/mnt/nandfs/usr/xml/Config/vantle_config0.xml");
    return files;
}

// Every file the loaders read, as unit paths.
std::vector<std::string> allFiles()
{
    std::vector<std::string> files = Vorn::listClassFiles(daFolder);
    for (const std::string& path : Vorn::listClassFiles(poFolder))
        files.push_back(path);
    for (const std::string& path : designFiles())
        files.push_back(path);
    return files;
}

// The framework and the laws as `model` starts them, for one run of a benchmark; the
// framework's shutdown at its end ends the classes registered by the loads.
struct Framework {
    Framework()
    {
        platform::setRoot(VANTLE_DATA_DIR);
        Vorn::installStructureTreeBuilder();
        Vorn::startup();
        Vorn::addPelmorControlLaws();
        Vorn::addHalvoControlLaws();
        Vorn::add_vmkControlLaws();
        Vorn::add_TlxControlLaws();
    }
    ~Framework() { Vorn::shutdown(); }
};

void BM_LoadClassAndDesignFiles(benchmark::State& state)
{
    Framework framework;
    const std::vector<std::string> daFiles = Vorn::listClassFiles(daFolder);
    const std::vector<std::string> poFiles = Vorn::listClassFiles(poFolder);
    const std::vector<std::string> designs = designFiles();
    for (auto _ : state) {
        try {
            Vorn::DAParser daParser;
            for (const std::string& path : daFiles)
                std::unique_ptr<Vorn::DeviceAbstractionInterface>(daParser.pParseDefinitionFile(path));
            Vorn::CPOClassInfo info;
            Vorn::CPOParser poParser;
            for (const std::string& path : poFiles)
                poParser.vParseDefinitionFile(info, path);
            Vorn::CDesignParser designParser(poParser);
            std::list<Vorn::Configuration> configurations;
            for (const std::string& path : designs)
                designParser.vParseFile(path, configurations);
            benchmark::DoNotOptimize(configurations.size());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters["files"] = static_cast<double>(daFiles.size() + poFiles.size() + designs.size());
}
BENCHMARK(BM_LoadClassAndDesignFiles)->Unit(benchmark::kMicrosecond);

void BM_TinyXmlParseOfTheSameFiles(benchmark::State& state)
{
    platform::setRoot(VANTLE_DATA_DIR);
    std::vector<std::string> files;
    for (const std::string& path : allFiles())
        files.push_back(platform::hostPath(path));
    for (auto _ : state) {
        for (const std::string& file : files) {
            TiXmlDocument document(file.c_str());
            benchmark::DoNotOptimize(document.LoadFile());
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_TinyXmlParseOfTheSameFiles)->Unit(benchmark::kMicrosecond);

}
