#include "network/transport/MessageHandler.h"

#include "framework/core/PeriodicTrace.h"
#include "network/messages/MessageHeader.h"
#include "network/messages/MessageIds.h"
#include "network/messages/ValueMessages.h"

#include <thread>

namespace zynbuslibrary {

Vorn::DispatcherBase* MessageHandler::_dispatcher = nullptr;

namespace {

thread_local const WaitingCount* handingOver = nullptr;
thread_local std::uint64_t datagramFrom = 0;
thread_local bool sessionStanding = false;
thread_local unsigned short sessionNode = 0;

// The turns of the main thread: a connection's are its own (named by its count of waiting
// messages), among the standing senders' once its session stands, else among the newcomers';
// datagrams' are in the newcomers' lanes they share, by what names them (an address, a node
// number).
constexpr std::uint64_t DATAGRAMS = std::uint64_t { 1 } << 63;
constexpr std::uint64_t UNNAMED_DATAGRAMS = DATAGRAMS | (std::uint64_t { 1 } << 32);
constexpr std::uint64_t NODE_EVENTS = DATAGRAMS | (std::uint64_t { 2 } << 32);

std::uint64_t senderOf(const WaitingCount& stream)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(stream.get()));
}

// The lane of each node's last work and its class, and how much of its work waits: while any
// waits, all of it is in that lane, and the node's next work follows it there. A node's work
// is its session's messages, as the node handing them over names it (a message names whatever
// source its sender likes), and the events of its coming and going. Written by the network
// thread alone; the main thread counts down what it has taken.
std::atomic<std::uint64_t>* lastSenders()
{
    static auto* senders = new std::atomic<std::uint64_t>[65536]();
    return senders;
}

std::atomic<unsigned char>* lastClasses()
{
    static auto* classes = new std::atomic<unsigned char>[65536]();
    return classes;
}

std::atomic<int>* nodeWaiting()
{
    static auto* waiting = new std::atomic<int>[65536]();
    return waiting;
}

struct Turn {
    std::uint64_t lane;
    Vorn::TurnClass turnClass;
};

// The turns of the connection handing over: its own, a standing sender's while its session
// stands, else a newcomer's.
Turn ownTurn(const WaitingCount& stream)
{
    if (sessionStanding)
        return { senderOf(stream), Vorn::TurnClass::STANDING };
    return { Vorn::DispatcherBase::newcomerConnectionLane(senderOf(stream)), Vorn::TurnClass::NEWCOMER };
}

// Where the node's next work goes. While any of its work waits, behind it: the end of a
// connection comes before what the node's next connection brings, though that connection has
// turns of its own. Otherwise the turns of whoever brings it, never those of the node's last
// work (what that proved, a session that stood, is not this sender's): `own` when there is one
// (the node's session handing over), else the connection handing over, else newcomers' turns
// (a datagram, or the unit's own timers ending a node).
Turn nodeTurn(unsigned short node, const Turn* own)
{
    if (nodeWaiting()[node].load() == 0) {
        Turn next { Vorn::DispatcherBase::newcomerLane(NODE_EVENTS | node), Vorn::TurnClass::NEWCOMER };
        if (own)
            next = *own;
        else if (const WaitingCount* stream = FromStream::current())
            next = ownTurn(*stream);
        lastClasses()[node].store(static_cast<unsigned char>(next.turnClass));
        lastSenders()[node].store(next.lane);
    }
    return { lastSenders()[node].load(), static_cast<Vorn::TurnClass>(lastClasses()[node].load()) };
}

// Used by every thread until the process ends: never destroyed.
const WaitingCount& datagramsWaiting()
{
    static const WaitingCount* waiting = new WaitingCount(std::make_shared<std::atomic<int>>(0));
    return *waiting;
}

std::atomic<unsigned long> datagramsDropped { 0 };

}

FromStream::FromStream(const WaitingCount& waiting) : _previous(handingOver)
{
    handingOver = &waiting;
}

FromStream::~FromStream()
{
    handingOver = _previous;
}

const WaitingCount* FromStream::current()
{
    return handingOver;
}

FromSession::FromSession(bool standing, unsigned short node) : _previous(sessionStanding), _previousNode(sessionNode)
{
    sessionStanding = standing;
    sessionNode = node;
}

FromSession::~FromSession()
{
    sessionStanding = _previous;
    sessionNode = _previousNode;
}

NodeWork::NodeWork(unsigned short node) : _node(node)
{
    if (_node != 0)
        nodeWaiting()[_node].fetch_add(1);
}

NodeWork::~NodeWork()
{
    if (_node != 0)
        nodeWaiting()[_node].fetch_sub(1);
}

FromDatagram::FromDatagram(unsigned int address) : _previous(datagramFrom)
{
    datagramFrom = DATAGRAMS | address;
}

FromDatagram::~FromDatagram()
{
    datagramFrom = _previous;
}

int MessageHandler::waitingDatagrams()
{
    return datagramsWaiting()->load();
}

unsigned long MessageHandler::droppedDatagrams()
{
    return datagramsDropped.load();
}

MessageHandler::~MessageHandler()
{
    if (_dispatcher)
        _dispatcher->removeHandlers(this, true);
    _eventLogSinks.clear();
    _providerSinks.clear();
    _consumerSinks.clear();
}

void MessageHandler::postEvent(const bytes& message)
{
    if (!_dispatcher) {
        notifyEvent(message);
        return;
    }
    if (const WaitingCount* stream = FromStream::current()) {
        Turn turn = ownTurn(*stream);
        if (sessionNode != 0)
            turn = nodeTurn(sessionNode, &turn);
        _dispatcher->post(
            new ZynbusDispatchHandlerDataMsg(this, message, *stream, turn.lane, turn.turnClass, sessionNode));
        return;
    }
    // A datagram is a newcomer's; what comes from neither a connection nor a datagram is what
    // the library hands over of its own.
    const bool datagram = datagramFrom != 0;
    const std::uint64_t sender = datagram ? Vorn::DispatcherBase::newcomerLane(datagramFrom) : UNNAMED_DATAGRAMS;
    const int dropped = _dispatcher->offer(new ZynbusDispatchHandlerDataMsg(
        this, message, datagramsWaiting(), sender, datagram ? Vorn::TurnClass::NEWCOMER : Vorn::TurnClass::UNIT));
    if (dropped == 0)
        return;
    const unsigned long total = datagramsDropped.fetch_add(static_cast<unsigned long>(dropped)) + dropped;
    Vorn::traceOutput("Datagram dropped: the bound of what waits for the main thread is reached (" +
                          std::to_string(total) + " dropped so far)",
                      "datagram dropped");
    // The receiving thread runs at the main thread's priority, on its processor: while a
    // flood only fills what the main thread has to take, it gives the processor to the
    // main thread rather than spinning through datagrams it drops.
    std::this_thread::yield();
}

bool MessageHandler::nextSetsOnly(Vorn::DispatcherBase& dispatcher, unsigned char vd, unsigned int object,
                                  unsigned short sv, const std::function<bool(double)>& made)
{
    return dispatcher.nextIs([&](Vorn::DispatchHandler& next) {
        const auto* data = dynamic_cast<const ZynbusDispatchHandlerDataMsg*>(&next);
        if (!data)
            return false;
        try {
            const MessageHeader header(data->message());
            const ZynbusAddressImpl& target = header.getDestinationAddress();
            if (header.getMessageId() != MSG_MULTI_SV_SET || target.getVD() != vd || target.getObject() != object)
                return false;
            const MultiSVSetInformation sets(data->message());
            if (sets.getEntryCount() == 0)
                return false;
            bool makes = false;
            for (unsigned short i = 0; i < sets.getEntryCount(); ++i) {
                double number = 0;
                if (sets.getEntryAt(i)->getID() != sv)
                    return false;
                makes = makes || (numberOf(*sets.getEntryAt(i), number) && made(number));
            }
            return makes;
        } catch (const std::exception&) {
            return false;
        }
    });
}

void MessageHandler::postEvent(unsigned short node, MessageType type)
{
    if (!_dispatcher) {
        notifyEvent(node, type);
        return;
    }
    // After the node's work waiting, and before what it sends next, whatever connection
    // brings it.
    const WaitingCount* stream = FromStream::current();
    Turn own {};
    if (stream && node == sessionNode)
        own = ownTurn(*stream);
    const Turn turn = nodeTurn(node, own.lane != 0 ? &own : nullptr);
    _dispatcher->post(new ZynbusDispatchHandlerNodeMsg(this, type, node, turn.lane, turn.turnClass));
}

void MessageHandler::notifyEvent(const bytes& message)
{
    notifyEventLogMessage(_eventLogSinks, message);
    notifyProviderMessage(_providerSinks, message);
    notifyConsumerDataMessage(_consumerSinks, message);
}

void MessageHandler::notifyEvent(unsigned short node, MessageType type)
{
    if (_presence) {
        if (type == NodeAdded || type == NodeConnected)
            _presence->nodePresent(node);
        else
            _presence->nodeGone(node);
    }
    notifyConsumerNodeMessage(_consumerSinks, node, type);
    notifyProviderNodeMessage(_providerSinks, node, type);
}

void MessageHandlerBase::notifyProviderMessage(const std::list<ProviderEventSink*>& sinks, const bytes& message)
{
    for (ProviderEventSink* sink : sinks) {
        notifyDataMessage(message, sink);
        sink->dataActive();
    }
}

void MessageHandlerBase::notifyConsumerDataMessage(const std::list<ConsumerEventSink*>& sinks, const bytes& message)
{
    for (ConsumerEventSink* sink : sinks)
        notifyDataMessage(message, sink);
}

void MessageHandlerBase::notifyEventLogMessage(const std::list<EventLogEventSink*>& sinks, const bytes& message)
{
    for (EventLogEventSink* sink : sinks)
        notifyDataMessage(message, sink);
}

void MessageHandlerBase::notifyProviderNodeMessage(const std::list<ProviderEventSink*>& sinks, unsigned short node,
                                                   MessageType event)
{
    if (event != NodeDisconnected)
        return;
    const ZynbusAddressImpl address(node, 0, 0);
    for (ProviderEventSink* sink : sinks)
        sink->nodeDisconnected(address);
}

void MessageHandlerBase::notifyConsumerNodeMessage(const std::list<ConsumerEventSink*>& sinks, unsigned short node,
                                                   MessageType event)
{
    const ZynbusAddressImpl address(node, 0, 0);
    for (ConsumerEventSink* sink : sinks) {
        switch (event) {
        case NodeAdded:
            sink->nodeAdded(address);
            break;
        case NodeConnected:
            sink->nodeConnected(address);
            break;
        case NodeDisconnected:
            sink->nodeDisconnected(address);
            break;
        case RemovingNode:
            sink->removingNode(address);
            break;
        default:
            break;
        }
    }
}

} // namespace zynbuslibrary
