// What peers send to the controller role: arbitrary bytes cut into messages by their
// declared lengths and delivered as the library delivers them, through the consumer sink
// to a controller that mirrors node 3 into a small proxy model (VD 1 "Main" with "Strip",
// object 5: Gain, Mute, the sensor Meter; inside it "EQ", object 7). The library is not
// started: what the controller sends waits on its I/O service, is run on this thread and
// dropped for want of a connected peer. The first byte chooses the node events around the
// messages; after each message the controller's two ticks run. Every input must end
// without a crash, a hang or a leak.
#include "framework/objects/ZynInterface.h"
#include "fuzz/NetworkInput.h"
#include "network/agent/ZynbusClientImpl.h"
#include "network/controller/ZynBusControllerImpl.h"
#include "network/transport/MessageHandler.h"
#include "tests/framework/objects/Fixture.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

using namespace zynbuslibrary;
using fuzznet::drain;
using fuzznet::guarded;

namespace {

constexpr unsigned short kUnit = 0x1234;
constexpr unsigned short kRemote = 3;

struct Unit {
    Unit()
    {
        MessageHandler::setDispatcher(&dispatcher);
        local.setNodeAddress(kUnit);
        proxy.setNodeAddress(kRemote);
    }
    Vorn::DispatcherBase dispatcher;
    ZynbusClientImpl client { false };
    Vorn::test::Tree localTree, remoteTree;
    Vorn::ZynInterface local { *localTree.device, nullptr };
    Vorn::ZynInterface proxy { *remoteTree.device, nullptr };
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Unit unit;
    if (size < 1)
        return 0;
    io_service& io = unit.client.getLibrary()->getIoService();
    std::vector<Vorn::ZynInterface*> proxies { &unit.proxy };
    auto controller = std::make_unique<ZynBusControllerImpl>(&unit.local, proxies, &unit.dispatcher, nullptr, false);
    controller->start(&unit.client);
    const std::list<ConsumerEventSink*> sinks { controller.get() };
    const unsigned char events = data[0];
    if (events & 1)
        guarded([&] { MessageHandlerBase::notifyConsumerNodeMessage(sinks, kRemote, MessageHandlerBase::NodeAdded); });
    if (events & 2)
        guarded(
            [&] { MessageHandlerBase::notifyConsumerNodeMessage(sinks, kRemote, MessageHandlerBase::NodeConnected); });
    drain(unit.dispatcher, io);

    fuzznet::eachMessage(data, size, 1, [&](const bytes& message) {
        guarded([&] { MessageHandlerBase::notifyConsumerDataMessage(sinks, message); });
        drain(unit.dispatcher, io);
        guarded([&] { controller->onSubscriptionTimerTimeout(); });
        if (events & 4)
            guarded([&] { controller->onActiveMonotorTimerTimeout(); });
        drain(unit.dispatcher, io);
    });
    if (events & 8)
        guarded([&] {
            MessageHandlerBase::notifyConsumerNodeMessage(sinks, kRemote, MessageHandlerBase::NodeDisconnected);
        });
    if (events & 16)
        guarded(
            [&] { MessageHandlerBase::notifyConsumerNodeMessage(sinks, kRemote, MessageHandlerBase::RemovingNode); });
    drain(unit.dispatcher, io);
    controller->stop();
    controller.reset();
    drain(unit.dispatcher, io);
    return 0;
}
