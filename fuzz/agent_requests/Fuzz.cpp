// Control-network requests applied to the unit: arbitrary bytes cut into messages by their
// declared lengths and delivered as the library delivers them, through the provider and
// event-log sinks to the device agent over a small live unit (sets, bumps, reads,
// attributes, subscriptions, lists, store, recall, venue table, locate, event log). The
// agent is started without the library's network thread and sockets; what it sends is run
// on this thread and dropped for want of a connected peer. After each message the agent's
// tick runs. Every input must end without a crash, a hang or a leak.
#include "framework/storage/Storage.h"
#include "fuzz/NetworkInput.h"
#include "network/agent/ZynClientObject.h"
#include "network/agent/ZynEventLog.h"
#include "network/agent/ZynbusClientImpl.h"
#include "network/transport/MessageHandler.h"
#include "tests/framework/console/ConsoleTree.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

using namespace zynbuslibrary;

namespace {

struct Unit {
    Unit() { tree.iface().enableValidation(true); }
    consoletest::ConsoleTree tree;
    Vorn::DispatcherBase dispatcher;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Unit unit;
    if (size < 1)
        return 0;
    Vorn::MemDataBlockProvider store;
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    ZynEventLog log(store);
    auto agent = std::make_unique<ZynClientObject>(&unit.tree.iface(), &unit.dispatcher, &log, false);
    agent->startDetached();
    io_service& io = agent->getLibraryClient()->getLibrary()->getIoService();
    // The first byte: which peers are known (so that the agent keeps packers for them).
    for (unsigned short node = 1; node <= 8; ++node)
        if (data[0] & (1u << (node - 1)))
            static_cast<ProviderImpl*>(agent->getProvider())->nodePresent(node);

    const std::list<ProviderEventSink*> providers { agent.get() };
    const std::list<EventLogEventSink*> logs { agent.get() };
    fuzznet::eachMessage(data, size, 1, [&](const bytes& message) {
        fuzznet::guarded([&] { MessageHandlerBase::notifyEventLogMessage(logs, message); });
        fuzznet::guarded([&] { MessageHandlerBase::notifyProviderMessage(providers, message); });
        fuzznet::drain(unit.dispatcher, io);
        fuzznet::guarded([&] { agent->subscriptionTimer(); });
        fuzznet::drain(unit.dispatcher, io);
    });
    agent.reset();
    while (unit.dispatcher.runOne()) {
    }
    return 0;
}
