// Arbitrary bytes as console command lines against a small live unit: the lines go in turn
// to two consoles that share the tree, so subscriptions, locks and transfers of one meet the
// changes of the other. Every line must end in a reply or a framework exception, never in
// a crash, a hang or a leak.
#include "framework/console/Console.h"
#include "framework/storage/Storage.h"
#include "tests/framework/console/ConsoleTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace Vorn;

namespace {

struct Unit {
    Unit()
    {
        tree.iface().enableValidation(true);
        storage.addDataProvider("Mem", &store);
    }
    consoletest::ConsoleTree tree;
    MemDataBlockProvider store;
    StorageManager storage;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Unit shared;
    Unit* unit = &shared;
    std::unique_ptr<Console> consoles[2];
    for (auto& console : consoles) {
        console = std::make_unique<Console>(&unit->tree.iface(), true);
        console->addInterface(&unit->tree.remoteIface());
        console->enableStorage(&unit->storage);
    }
    consoles[1]->setMultiDevice(true);
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    unsigned int index = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        Console& console = *consoles[index++ % 2];
        try {
            console.parseCommand(text.substr(start, end - start));
        } catch (const VornException&) {
        }
        ZynString queued;
        while (console.getResponse(queued)) {
        }
        start = end;
    }
    return 0;
}
