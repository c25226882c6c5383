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

// The turns of the main thread: a standing session's are its connection's own (named by its
// count of waiting messages); newcomers' are in the lanes they share, by what names them (a
// connection, an address, a node number of a datagram's).
constexpr std::uint64_t DATAGRAMS = std::uint64_t { 1 } << 63;
constexpr std::uint64_t UNNAMED_DATAGRAMS = DATAGRAMS | (std::uint64_t { 1 } << 32);
constexpr std::uint64_t NODE_EVENTS = DATAGRAMS | (std::uint64_t { 2 } << 32);

std::uint64_t senderOf(const WaitingCount& stream)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(stream.get()));
}

// The lane whose last message came from each node, and its class: its node events follow its
// messages (a datagram names whatever node its sender likes, so none is noted for one).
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

void noteSender(const bytes& message, std::uint64_t sender, Vorn::TurnClass turnClass)
{
    if (message.size() < MessageHeader::getDefaultHeaderLength())
        return;
    try {
        const unsigned short node = MessageHeader(message).getSourceAddress().getNode();
        lastClasses()[node].store(static_cast<unsigned char>(turnClass));
        lastSenders()[node].store(sender);
    } catch (const std::exception&) {
        // Not a message the sinks can read either.
    }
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

FromSession::FromSession(bool standing) : _previous(sessionStanding)
{
    sessionStanding = standing;
}

FromSession::~FromSession()
{
    sessionStanding = _previous;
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
        const Vorn::TurnClass turnClass = sessionStanding ? Vorn::TurnClass::STANDING : Vorn::TurnClass::NEWCOMER;
        const std::uint64_t sender = sessionStanding ? senderOf(*stream)
                                                     : Vorn::DispatcherBase::newcomerLane(senderOf(*stream));
        noteSender(message, sender, turnClass);
        _dispatcher->post(new ZynbusDispatchHandlerDataMsg(this, message, *stream, sender, turnClass));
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
    // After the node's messages waiting, in their turns; before a connection's first message,
    // in turns of the node's own that begin before that connection's.
    const std::uint64_t last = lastSenders()[node].load();
    if (last == 0) {
        _dispatcher->post(new ZynbusDispatchHandlerNodeMsg(
            this, type, node, Vorn::DispatcherBase::newcomerLane(NODE_EVENTS | node), Vorn::TurnClass::NEWCOMER));
        return;
    }
    const auto turnClass = static_cast<Vorn::TurnClass>(lastClasses()[node].load());
    _dispatcher->post(new ZynbusDispatchHandlerNodeMsg(this, type, node, last, turnClass));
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
