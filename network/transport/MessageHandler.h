// The receiving end of the library: received data messages and peer events go to the
// subscribed event-log, provider and consumer sinks, on the main dispatcher's thread when
// one is registered.
#pragma once

#include "framework/core/Dispatcher.h"
#include "network/transport/Sinks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

namespace zynbuslibrary {

class BaseValueGroup;

// Told of the peer nodes' coming and going on the thread that delivers the node events,
// before the sinks are.
class NodePresenceObserver {
public:
    virtual void nodePresent(unsigned short node) = 0;
    virtual void nodeGone(unsigned short node) = 0;

protected:
    ~NodePresenceObserver() = default;
};

class MessageHandlerBase {
public:
    enum MessageType { NodeAdded = 0, NodeConnected = 1, NodeDisconnected = 2, RemovingNode = 3, DataMessage = 4 };

    virtual ~MessageHandlerBase() = default;

    virtual void subscribe(EventLogEventSink* sink) = 0;
    virtual void unsubscribe(EventLogEventSink* sink) = 0;
    virtual void subscribe(ProviderEventSink* sink) = 0;
    virtual void unsubscribe(ProviderEventSink* sink) = 0;
    virtual void subscribe(ConsumerEventSink* sink) = 0;
    virtual void unsubscribe(ConsumerEventSink* sink) = 0;
    virtual void nodeAdded(unsigned short node) = 0;
    virtual void nodeConnected(unsigned short node) = 0;
    virtual void nodeDisconnected(unsigned short node) = 0;
    virtual void removingNode(unsigned short node) = 0;
    virtual void dataMessageReceived(const bytes& message) = 0;

    // Every provider sink in order: the message, then its dataActive().
    static void notifyProviderMessage(const std::list<ProviderEventSink*>& sinks, const bytes& message);
    static void notifyConsumerDataMessage(const std::list<ConsumerEventSink*>& sinks, const bytes& message);
    static void notifyEventLogMessage(const std::list<EventLogEventSink*>& sinks, const bytes& message);
    static void notifyProviderNodeMessage(const std::list<ProviderEventSink*>& sinks, unsigned short node,
                                          MessageType event);
    static void notifyConsumerNodeMessage(const std::list<ConsumerEventSink*>& sinks, unsigned short node,
                                          MessageType event);

    // Decode one message and dispatch it by id to one sink.
    static void notifyDataMessage(const bytes& message, ProviderEventSink* sink);
    static void notifyDataMessage(const bytes& message, ConsumerEventSink* sink);
    static void notifyDataMessage(const bytes& message, EventLogEventSink* sink);
};

// The messages one source has waiting for the main thread: every datagram together, or one
// connection's.
using WaitingCount = std::shared_ptr<std::atomic<int>>;

// While a connection hands over what it read on this thread, the messages posted meanwhile
// are counted as its own: it reads no more while too many of them wait (WAITING_FROM_STREAM).
// They are its own turns of the main thread, too.
class FromStream {
public:
    explicit FromStream(const WaitingCount& waiting);
    ~FromStream();
    FromStream(const FromStream&) = delete;
    FromStream& operator=(const FromStream&) = delete;
    // The connection handing over on this thread, or null (a datagram's).
    static const WaitingCount* current();

private:
    const WaitingCount* _previous;
};

// While a peer's session hands over a message on this thread, whether it is standing: its
// handshake completed some seconds ago (Node). A standing session's messages take its
// connection's own turns of the main thread, before newcomers'; the rest (a session younger
// than that, any datagram) are newcomers', in the few lanes they share.
// `node`: the node whose session it is, as this side identified it (0: not identified yet).
// Whatever of a node waits for the main thread (its session's messages, the events of its
// coming and going) is taken in the order it came, whichever connection brought it: a peer
// back at once on a new connection is heard after the end of its old one.
class FromSession {
public:
    explicit FromSession(bool standing, unsigned short node = 0);
    ~FromSession();
    FromSession(const FromSession&) = delete;
    FromSession& operator=(const FromSession&) = delete;

private:
    bool _previous;
    unsigned short _previousNode;
};

// One handler's part in what waits of its node for the main thread; the node's next work
// goes where it waits (MessageHandler.cpp). Node 0 counts nothing.
class NodeWork {
public:
    explicit NodeWork(unsigned short node);
    ~NodeWork();
    NodeWork(const NodeWork&) = delete;
    NodeWork& operator=(const NodeWork&) = delete;

private:
    unsigned short _node;
};

// While a datagram from an IPv4 address is handed over on this thread, what is posted
// meanwhile is that address's: its turns of the main thread, and its share of what may wait.
class FromDatagram {
public:
    explicit FromDatagram(unsigned int address);
    ~FromDatagram();
    FromDatagram(const FromDatagram&) = delete;
    FromDatagram& operator=(const FromDatagram&) = delete;

private:
    std::uint64_t _previous;
};

class MessageHandler : public MessageHandlerBase {
public:
    // What waits for the main thread is bounded, and it takes its senders' work in turns
    // (Dispatcher.h): each standing session's, the newcomers' (datagrams by their address,
    // younger sessions by their connection, in the few lanes newcomers share), and the unit's
    // own. Datagrams: a sender with no session can send without end, so they are offered
    // within the bound of bytes of what waits in one lane and in all together
    // (DispatcherBase::SENDER_WEIGHT, OFFERED_WEIGHT); beyond, the fullest lane's latest
    // gives way, and each one dropped is counted.
    // One connection's messages: while this many wait, its reads wait (TcpSocket), so that a
    // peer that sends faster than the unit answers slows its own connection only.
    static constexpr int WAITING_FROM_STREAM = 64;

    MessageHandler() = default;
    // Drops the events still queued for this handler without delivering them.
    ~MessageHandler() override;
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // The main dispatcher that delivers events on its thread; null delivers at once.
    static void setDispatcher(Vorn::DispatcherBase* dispatcher) { _dispatcher = dispatcher; }
    static Vorn::DispatcherBase* getDispatcher() { return _dispatcher; }

    void setNodePresenceObserver(NodePresenceObserver* observer) { _presence = observer; }

    void subscribe(EventLogEventSink* sink) override { add(_eventLogSinks, sink); }
    void unsubscribe(EventLogEventSink* sink) override { remove(_eventLogSinks, sink); }
    void subscribe(ProviderEventSink* sink) override { add(_providerSinks, sink); }
    void unsubscribe(ProviderEventSink* sink) override { remove(_providerSinks, sink); }
    void subscribe(ConsumerEventSink* sink) override { add(_consumerSinks, sink); }
    void unsubscribe(ConsumerEventSink* sink) override { remove(_consumerSinks, sink); }

    void nodeAdded(unsigned short node) override { postEvent(node, NodeAdded); }
    void nodeConnected(unsigned short node) override { postEvent(node, NodeConnected); }
    void nodeDisconnected(unsigned short node) override { postEvent(node, NodeDisconnected); }
    void removingNode(unsigned short node) override { postEvent(node, RemovingNode); }
    void dataMessageReceived(const bytes& message) override { postEvent(message); }

    void postEvent(const bytes& message);
    void postEvent(unsigned short node, MessageType type);

    // True when the next work `dispatcher` runs is a received set (typed values) of state
    // variable `sv` alone, on object `object` of virtual device `vd`, of a number that `made`
    // accepts (a set of text or bytes is never one).
    static bool nextSetsOnly(Vorn::DispatcherBase& dispatcher, unsigned char vd, unsigned int object,
                             unsigned short sv, const std::function<bool(double)>& made);
    // The number a set entry carries: false for text and bytes.
    static bool numberOf(const BaseValueGroup& entry, double& number);

    // Datagrams waiting for the main thread now, and dropped so far for the bound.
    static int waitingDatagrams();
    static unsigned long droppedDatagrams();
    void notifyEvent(const bytes& message);
    void notifyEvent(unsigned short node, MessageType type);

    class ZynbusDispatchHandlerBase : public Vorn::DispatchHandler {
    public:
        ZynbusDispatchHandlerBase(MessageHandler* owner, MessageType type) : _owner(owner), _type(type) {}
        bool needsDelete() override { return true; }
        bool isOwnedBy(void* owner) override { return owner == _owner; }

    protected:
        MessageHandler* _owner;
        MessageType _type;
    };

    class ZynbusDispatchHandlerNodeMsg : public ZynbusDispatchHandlerBase {
    public:
        // `sender`: whose turns it takes (those of the node's work waiting, after it).
        ZynbusDispatchHandlerNodeMsg(MessageHandler* owner, MessageType type, unsigned short node,
                                     std::uint64_t sender = 0, Vorn::TurnClass turnClass = Vorn::TurnClass::UNIT)
            : ZynbusDispatchHandlerBase(owner, type), _node(node), _sender(sender), _class(turnClass), _work(node)
        {
        }
        void runHandler(Vorn::DispatcherBase*, bool cancelled) override
        {
            if (!cancelled)
                _owner->notifyEvent(_node, _type);
        }
        std::uint64_t sender() const override { return _sender; }
        Vorn::TurnClass turnClass() const override { return _sender == 0 ? Vorn::TurnClass::UNIT : _class; }

    private:
        unsigned short _node;
        std::uint64_t _sender;
        Vorn::TurnClass _class;
        NodeWork _work;
    };

    class ZynbusDispatchHandlerDataMsg : public ZynbusDispatchHandlerBase {
    public:
        // `waiting` counts it from here until it has run or was dropped; `sender`: whose turns
        // of the main thread it takes; `node`: the node whose session sent it (0: none).
        ZynbusDispatchHandlerDataMsg(MessageHandler* owner, const bytes& message, WaitingCount waiting = nullptr,
                                     std::uint64_t sender = 0, Vorn::TurnClass turnClass = Vorn::TurnClass::UNIT,
                                     unsigned short node = 0)
            : ZynbusDispatchHandlerBase(owner, DataMessage), _message(message), _waiting(std::move(waiting)),
              _sender(sender), _class(turnClass), _work(node)
        {
            if (_waiting)
                _waiting->fetch_add(1);
        }
        ~ZynbusDispatchHandlerDataMsg() override
        {
            if (_waiting)
                _waiting->fetch_sub(1);
        }
        void runHandler(Vorn::DispatcherBase*, bool cancelled) override
        {
            if (!cancelled)
                _owner->notifyEvent(_message);
        }
        const bytes& message() const { return _message; }
        std::uint64_t sender() const override { return _sender; }
        Vorn::TurnClass turnClass() const override { return _sender == 0 ? Vorn::TurnClass::UNIT : _class; }
        std::size_t weight() const override { return _message.size(); }

    private:
        bytes _message;
        WaitingCount _waiting;
        std::uint64_t _sender;
        Vorn::TurnClass _class;
        NodeWork _work;
    };

private:
    template <class Sink>
    static void add(std::list<Sink*>& sinks, Sink* sink)
    {
        for (Sink* s : sinks)
            if (s == sink)
                return;
        sinks.push_back(sink);
    }
    template <class Sink>
    static void remove(std::list<Sink*>& sinks, Sink* sink)
    {
        for (auto it = sinks.begin(); it != sinks.end(); ++it)
            if (*it == sink) {
                sinks.erase(it);
                return;
            }
    }

    std::list<EventLogEventSink*> _eventLogSinks;
    std::list<ProviderEventSink*> _providerSinks;
    std::list<ConsumerEventSink*> _consumerSinks;
    NodePresenceObserver* _presence = nullptr;

    static Vorn::DispatcherBase* _dispatcher;
};

} // namespace zynbuslibrary
