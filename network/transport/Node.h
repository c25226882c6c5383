// One peer device as this unit sees it: what it announced, its TCP connection, its session
// and keep-alive, the check of every message it sends and the channel of every message
// sent to it.
#pragma once

#include "network/messages/AttributeMessages.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/EventLogInfo.h"
#include "network/messages/MultiPart.h"
#include "network/messages/ValueMessages.h"
#include "network/messages/VenueTable.h"
#include "network/transport/NodeSession.h"
#include "network/transport/TcpSocket.h"
#include "network/transport/Timer.h"
#include "network/transport/UnicastRedirection.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zynbuslibrary {

// The node's outward events; the node table is the one receiver.
class Node;

class NodeEventSink {
public:
    // A DiscoInfo that came through the session of the node `from`.
    virtual void nodeDiscovered(const bytes& message, Node* from) = 0;
    virtual void dataMessageReceived(const bytes& message) = 0;
    virtual void routingMessageReceived(const bytes& message) = 0;
    virtual void nodeAdded(unsigned short node) = 0;
    virtual void nodeConnected(unsigned short node) = 0;
    virtual void socketClosed(unsigned short node) = 0;

protected:
    ~NodeEventSink() = default;
};

class Node : public SocketEventSink, public TimerEventSink, public NodeSessionStateDelegate, public MultiPartNode {
public:
    static constexpr unsigned int PEER_SILENCE_MS = 25000;
    // A session whose handshake completed this long ago, and that the unit has answered since
    // (a reply of its own, not the handshake's nor a keep-alive), is standing (while the
    // connection has nothing waiting for the main thread, and from then on until the session
    // ends): its messages go before newcomers' on the main thread (MessageHandler,
    // FromSession).
    static constexpr unsigned int STANDING_AFTER_MS = 3000;
    static constexpr unsigned short KEEP_ALIVE_PERIOD = 10000;
    // The shortest keep-alive period taken from a peer, its first DiscoInfo included: at
    // most four keep-alives a second go to one peer.
    static constexpr unsigned short MIN_KEEP_ALIVE_PERIOD = 250;
    static constexpr unsigned short HELLO_FLAG_MASK = 0x012F;
    // The largest message assumed while the peer has not said what it takes.
    static constexpr unsigned int DEFAULT_MAX_MESSAGE_SIZE = 32768;

    // A peer found by discovery: the node opens its own connection.
    Node(io_service& ioService, UnicastRedirection& redirection, const ZynbusAddress& host,
         const NetworkInfo& hostRecord, const BLOCK& serialNumber);
    // A connection the TCP server accepted; the node owns it.
    Node(TcpSocket& accepted, UnicastRedirection& redirection, const ZynbusAddress& host,
         const NetworkInfo& hostRecord, const BLOCK& serialNumber);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    void initialize(const DiscoInfo& disco, unsigned short hostSession);
    void uninitialize();
    bool isInitialized() const { return _initialized; }
    bool isConnected() const { return _connected; }
    // Whether the peer on the current connection named this node (its DiscoInfo on it did):
    // only then is the node connected at its address, whatever an announcement said.
    bool isNamed() const { return _named; }
    void setNamed() { _named = true; }
    virtual void subscribe(NodeEventSink* sink) { _sink = sink; }
    virtual void unsubscribe(NodeEventSink*) { _sink = nullptr; }

    unsigned short getNodeNumber() const { return _peerAddress.getNode(); }
    const ZynbusAddressImpl& getPeerAddress() const { return _peerAddress; }
    const NetworkInfo& getPeerNetworkInfo() const { return _peerNetworkInfo; }
    const BLOCK& getPeerSerialNumber() const { return _peerSerialNumber; }
    unsigned short getKeepAlivePeriod() const { return _keepAlivePeriod; }
    NodeSessionState* getState() const { return _state; }
    TcpSocket* getSocket() const { return _socket; }
    bool keepAlivesStarted() const { return _keepAlivesStarted; }

    // Connection. A connection the node opens that has not connected within
    // bounds::CONNECT_MS is given up as refused.
    void startSocket();
    // Whether the current connection is one this node opened and it is still connecting
    // or open.
    bool holdsOwnConnection() const;
    // Whether the current connection is one this node opened and it is still connecting.
    bool isOpening() const;
    // When the connection still opening was begun.
    LibraryClock::time_point openingSince() const { return _openingSince; }
    // Gives up the connection still opening, as when its time runs out: it completes as
    // refused.
    void giveUpOpening();
    // The IPv4 address the current connection comes from (host order), as recorded when it
    // was accepted or begun; 0 when not known.
    unsigned int getConnectionAddress() const;
    void acceptSocket();
    void replaceSocket(TcpSocket& socket);
    bool isReachable(const NetworkInfo& peer) const;
    // The address the node was known at before a peer of another address took it (its peer
    // had departed, or a connection of another address took it over): the peer there may take
    // it back. 0 when the node has only ever been known at one address, or was taken back.
    unsigned int getFormerAddress() const { return _formerAddress; }
    virtual void stop(bool graceful);

    // Receive path.
    void messageReceived(const bytes& message, Socket* socket) override;
    void socketConnected(Socket* socket) override;
    void socketRejected(Socket* socket) override;
    void socketClosed(Socket* socket) override;
    void helloReceived(const bytes& message, bool isError);
    // A DiscoInfo of the peer; a node not connected connects to it when `mayConnect`.
    void discoInfoReceived(const DiscoInfo& disco, bool mayConnect = true);
    void peerKeepAliveReceived(unsigned short period, bool adjust);
    void onTimeout(const Timer& timer) override;
    virtual void startKeepAlives();
    virtual void stopKeepAlives();

    // The session states' delegate.
    void setState(NodeSessionState* next, bool trace) override;
    void sendHello(bool information) override;
    void sendGoodbye() override;
    void sendDiscoInfo(bool information) override;
    void sendErrorMessage() override {}
    void onSend(ZynbusMessage& message) override;
    bool matchesHostSessionNumber(unsigned short session) override { return session == _hostSessionNumber; }
    void replaceSession(const bytes& hello) override;
    unsigned short getPeerSessionNumber() override { return _peerSessionNumber; }
    unsigned short getHostSessionNumber() const { return _hostSessionNumber; }
    void dataMessageReceived(const bytes& message) override;
    void goodbyeReceived() override;
    void onSessionStart() override {}
    void onSessionStop() override {}
    // Whether the session is standing now (STANDING_AFTER_MS, answered since its handshake).
    bool standing();

    // The multi-part handler's view of the node.
    unsigned int getMaxMessageSize() const override;
    void writePart(const bytes& part) override;
    void onReassembledMessage(const bytes& message) override;

    // Requests on the peer.
    void sendGetNetworkInfoResponse();
    void locate(const ZynbusAddress& target, int time);
    void setPeerAddressWithDHCP(unsigned short newNode);
    void setPeerAddress(unsigned short newNode, const STRING& ip, const STRING& mask, const STRING& gateway);
    void doSetPeerAddress(unsigned short newNode, const NetworkInfo& record);

    // State-variable values.
    static void addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, int value);
    static void addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, double value);
    static void addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, long long value);
    static void addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, const BLOCK& value);
    static void addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, const STRING& value);

    void setSVValues(const ZynbusAddress& source, const ZynbusAddress& destination, const ValueList& values);
    template <class V>
    void setSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                    unsigned char type, const V& value)
    {
        ValueList list;
        addTyped(list, id, type, value);
        MultiSVSet message(source, destination, list);
        sendSession(message);
    }
    void setSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                    unsigned char type, const std::vector<unsigned char>& value);
    template <class V>
    void setSensorSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                          unsigned char type, const V& value)
    {
        ValueList list;
        addTyped(list, id, type, value);
        MultiSVSet message(source, destination, list);
        sendSensor(message);
    }
    void setSVValuePercent(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                           unsigned short percent);
    void setSensorSVValuePercent(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                                 unsigned short percent);
    void provideSVValues(const ZynbusAddress& source, const ZynbusAddress& destination, const ValueList& values);
    template <class V>
    void provideSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, const unsigned short& id,
                        unsigned char type, const V& value)
    {
        ValueList list;
        addTyped(list, id, type, value);
        MultiSVGetInformation message(source, destination, list);
        sendSession(message);
    }
    void provideSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, const unsigned short& id,
                        unsigned char type, const std::vector<unsigned char>& value);
    void provideSVValuesPercent(const ZynbusAddress& source, const ZynbusAddress& destination,
                                const std::vector<unsigned short>& ids, const std::vector<unsigned short>& percents);
    void provideSVValuesString(const ZynbusAddress& source, const ZynbusAddress& destination,
                               const std::vector<unsigned short>& ids, const std::vector<STRING>& texts);
    void sendMultiObjectSVSetInfo(const ZynbusAddress& source, const ZynbusAddress& destination,
                                  const ObjectCollection& objects);
    void consumeSVValues(const ZynbusAddress& source, const ZynbusAddress& destination,
                         const std::vector<unsigned short>& ids);
    void consumeSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id);

    // Lists of virtual devices, objects and state variables. The replies pair each item of
    // the first list with the class id at its index, as far as both lists go.
    void getVirtualDevices();
    void provideVirtualDevices(const ZynbusAddress& destination, const std::vector<unsigned char>& vdIds,
                               const std::vector<unsigned short>& classIds);
    void describeVirtualDevice(const ZynbusAddress& address);
    void getObjects(const ZynbusAddress& address);
    void provideObjects(const ZynbusAddress& destination, const std::vector<unsigned int>& objectIds,
                        const std::vector<unsigned short>& classIds);
    void getStateVariables(const ZynbusAddress& address);
    void provideSVs(const ZynbusAddress& destination, const std::vector<unsigned short>& svIds,
                    const std::vector<unsigned short>& classIds);

    // Attributes. provideAttribute gathers one entry in the node's pending list; the next
    // provideAttributes, sendSetAttributes or sendSetSvAttributes sends and empties it.
    void provideAttribute(unsigned short attributeId, unsigned char type, int value);
    void provideAttribute(unsigned short attributeId, unsigned char type, double value);
    void provideAttribute(unsigned short attributeId, unsigned char type, long long value);
    void provideAttribute(unsigned short attributeId, unsigned char type, const STRING& value);
    void provideAttribute(unsigned short attributeId, unsigned char type, const std::vector<unsigned char>& value);
    void provideAttributes(const ZynbusAddress& source, const ZynbusAddress& destination);
    void sendAttributes(const ZynbusAddress& source, const ZynbusAddress& destination, const ValueList& attributes);
    void sendSetAttributes(const ZynbusAddress& source, const ZynbusAddress& destination);
    void sendSetSvAttributes(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short svId);
    void provideSvAttributes(const ZynbusAddress& source, const ZynbusAddress& destination,
                             const SVCollection& attributes);
    void getAttributes(const ZynbusAddress& address, const std::vector<unsigned short>& svIds);
    void getAttributes(const ZynbusAddress& address, unsigned short svId);
    void getAttributes(const ZynbusAddress& address);
    void getNodeManagerAttributes();
    const ValueList& getPendingAttributes() const { return _pendingAttributes; }

    // Subscriptions: source is the subscribing address, destination the publishing one.
    void svSubscribe(const ZynbusAddress& source, const ZynbusAddress& destination,
                     const std::vector<unsigned short>& svIds, unsigned short period);
    void svSubscribePercent(const ZynbusAddress& source, const ZynbusAddress& destination,
                            const std::vector<unsigned short>& svIds, unsigned short period);
    void svSubscribeString(const ZynbusAddress& source, const ZynbusAddress& destination,
                           const std::vector<unsigned short>& svIds);
    void svUnSubscribe(const ZynbusAddress& source, const ZynbusAddress& destination,
                       const std::vector<unsigned short>& svIds);
    void svSubscribeAll(const ZynbusAddress& source, const ZynbusAddress& destination, bool initialUpdate,
                        bool sensorChanges);
    void svUnSubscribeAll(const ZynbusAddress& source, const ZynbusAddress& destination);

    // Event log, store and recall, venue table; all from the host address.
    void sendRequestEventLogInfo();
    void sendRequestEventLogInfo(const EventLogInfoList& entries);
    void sendSubscribeEventLog(Category category);
    void sendUnSubscribeEventLog(Category category);
    void requestStore(unsigned short number, unsigned char action);
    void requestRecall(unsigned short number, unsigned char action);
    void requestVenueTable();
    void provideVenueTable(const ZynbusAddress& destination, const VenueTable& table);
    void sendVenueTable(const VenueTable& table);

    PackMultiObjectSVSet& getMultiObjectPayload() { return _multiObject; }
    MultiPartMessageHandler& getMultiPartHandler() { return _multiPart; }

    // The sending routes.
    void sendSession(ZynbusMessage& message);
    // The session while connected; otherwise by UDP to the node's address when that reaches
    // its host alone, else nowhere.
    void sendBroadcastFallback(ZynbusMessage& message);
    void sendSensor(ZynbusMessage& message);
    // The session route while connected; otherwise the redirection's own request by UDP.
    template <class Fallback>
    void sendRequestFallback(ZynbusMessage& message, Fallback fallback)
    {
        if (_connected)
            sendSession(message);
        else
            fallback();
    }

private:
    static void addTyped(ValueList& list, unsigned short id, unsigned char type, int value);
    static void addTyped(ValueList& list, unsigned short id, unsigned char type, double value);
    static void addTyped(ValueList& list, unsigned short id, unsigned char type, long long value);
    static void addTyped(ValueList& list, unsigned short id, unsigned char type, const STRING& value);
    void sendPending(ZynbusMessage& message);
    void closeSession();
    // The parts of messages the ended connection or session had begun are not finished on
    // another: their buffers go.
    void releaseMultiPart();
    void releaseReplaced();
    void stopConnectTimer();
    // Arms the keep-alive timer with the wait, which it repeats until armed again.
    void armKeepAlive(unsigned int waitMs);
    // Queues bytes on the current connection, within the bound of what may wait for the
    // peer: a peer past it is dropped as when its keep-alive fails.
    void queueOnConnection(const bytes& data);
    // The peer is now at `address` (0 leaves what is known as it is): a move to another
    // address keeps the first one left as the former address, until the peer there takes the
    // node back.
    void knownAt(unsigned int address);

    const ZynbusAddress& _host;
    const NetworkInfo& _hostRecord;
    const BLOCK& _hostSerialNumber;
    UnicastRedirection& _redirection;
    NetworkInfo _peerNetworkInfo;
    // The last address the peer was known at, kept while the node is not identified.
    unsigned int _knownAddress = 0;
    unsigned int _formerAddress = 0;
    TcpSocket* _socket;
    TcpSocket* _replaced = nullptr;
    ZynbusAddressImpl _peerAddress;
    BLOCK _peerSerialNumber;
    NodeEventSink* _sink = nullptr;
    unsigned char _cost = 0;
    unsigned int _maxMessageSize = 0;
    Timer _silenceTimer;
    Timer _keepAliveTimer;
    // Releases the multi-part sequences that have gone stale, while any is open.
    Timer _multiPartTimer;
    // Gives up a connection this node opens that does not connect in its time.
    Timer _connectTimer;
    LibraryClock::time_point _openingSince;
    unsigned short _keepAlivePeriod = 0;
    // When the last keep-alive went (or the keep-alives began), and the wait the timer repeats.
    LibraryClock::time_point _lastKeepAlive;
    unsigned int _keepAliveArmedMs = 0;
    unsigned short _hostSessionNumber = 0;
    unsigned short _peerSessionNumber = 0;
    NodeSessionState* _state;
    bool _initialized = false;
    bool _keepAlivesStarted = false;
    bool _connected = false;
    bool _named = false;
    // When the session's handshake completed, whether the unit has answered it since, and
    // whether it is standing.
    LibraryClock::time_point _sessionSince;
    bool _answered = false;
    bool _standing = false;
    // The current connection was opened by this node (startSocket), not accepted.
    bool _ownConnection = false;
    ValueList _pendingAttributes;
    PackMultiObjectSVSet _multiObject;
    MultiPartMessageHandler _multiPart;
    RetiredSockets _retired;
};

} // namespace zynbuslibrary
