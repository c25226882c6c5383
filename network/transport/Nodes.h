// The table of known peers and the pieces that face the whole network: TCP server, UDP
// routing, discovery answers, start-up announcement and search timer.
#pragma once

#include "network/messages/NetworkInfo.h"
#include "network/messages/ZynbusAddress.h"
#include "network/transport/MessageHandler.h"
#include "network/transport/Node.h"
#include "network/transport/Announcements.h"
#include "network/transport/DeferredDelete.h"
#include "network/transport/StartupSequence.h"
#include "network/transport/TcpServer.h"
#include "network/transport/Timer.h"
#include "network/transport/UdpSocket.h"
#include "network/transport/UnicastRedirection.h"

#include <list>
#include <map>
#include <mutex>
#include <vector>

namespace zynbuslibrary {

class Nodes : public NodeEventSink, public SocketEventSink, public TcpServerEventSink, public TimerEventSink {
public:
    static constexpr unsigned int SEARCH_PERIOD_MS = 60000;
    static constexpr unsigned short KEEP_ALIVE_PERIOD = 10000;

    Nodes(io_service& ioService, MessageHandler& handler, UdpSocket& udpSocket, const ZynbusAddress& host,
          const NetworkInfo& hostRecord, const BLOCK& serialNumber, bool searchPeriodically);
    virtual ~Nodes();
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;

    void onStart(const STRING& local);
    void onStop();
    void clear();

    void searchForAllNodes();
    void discoverNode(unsigned short node);
    void resetHostSessionNumber();
    unsigned short getHostSessionNumber() const { return _hostSessionNumber; }
    void sendAddressUsed(unsigned short node);

    // The first node with the address's node number, or null. Network thread only.
    Node* getNode(const ZynbusAddress& address) const;
    // Appends the node number of every node in table order (0 for nodes not yet
    // identified). Safe from any thread: it reads the numbers the network thread last
    // published, after its latest change to the table.
    void getNodes(std::vector<unsigned short>& numbers) const;
    // Network thread only.
    std::size_t getNodeCount() const { return _nodes.size(); }
    void sendOurGoodbyes();

    // Node events and data messages towards the message handler.
    void nodeDiscovered(const bytes& message, Node* from) override;
    void nodeAdded(unsigned short node) override;
    void nodeConnected(unsigned short node) override;
    void socketClosed(unsigned short node) override;
    void dataMessageReceived(const bytes& message) override;
    void routingMessageReceived(const bytes& message) override;

    void messageReceived(const bytes& message, Socket* socket) override;
    void socketConnected(Socket*) override {}
    void socketRejected(Socket*) override {}
    void socketClosed(Socket* socket) override;
    void socketAccepted(TcpSocket& socket) override;
    void onTimeout(const Timer& timer) override;

    // A DiscoInfo by UDP (`received`: the datagram's bytes), or through the session of the node
    // `from`. Its sender is taken to be where the DiscoInfo came from (the datagram's sender,
    // the address the connection was accepted from), not where its record says: the unit
    // connects and answers there only; one whose origin is not known (0) is dropped. One on a
    // connection never makes the unit open a connection; one by UDP never identifies an
    // accepted connection; either counts for a known node only from the address that node is
    // known at. Whether one by UDP is answered, and whether the unit connects to its sender, is
    // the announcements' choice (see Announcements).
    void nodeDiscovered(const DiscoInfo& disco, Node* from, std::size_t received = 0);
    void replyToSearch(const DiscoInfo& query);
    void initializeNode(Node* node, const DiscoInfo& disco);
    void newNodeDiscovered(const DiscoInfo& disco, std::size_t received = 0);
    void helloReceived(const bytes& message, bool isError);
    // A Goodbye by UDP from the IPv4 address `from`: it ends the session of the node it names
    // only when that node is known at that address.
    void goodbyeReceived(const bytes& message, unsigned int from);

    const UnicastRedirection& getUnicastRedirection() const { return _redirection; }
    StartupSequence& getStartupSequence() { return _startup; }
    TcpServer& getTcpServer() { return _server; }
    // Connections accepted that no peer node has taken yet.
    std::size_t getAcceptedCount() const { return _accepted.size(); }
    // Connections accepted on port 3804 now open, whether a node took them or not. Network
    // thread only.
    std::size_t openConnections() const;
    // Connections the nodes opened that are still connecting. Network thread only.
    std::size_t openingConnections() const;
    // Connections begun to announcers since the table was made.
    std::uint64_t connectionsBegun() const { return _connectionsBegun; }
    // Whether a peer identified itself at `address` (a handshake completed there and its
    // DiscoInfo on the connection named its node), as the announcements remember it.
    bool isIdentifiedAt(unsigned int address) const { return _announcements.isKnown(address); }
    // DiscoInfos by UDP dropped because their source address reaches more than one host (a
    // subnet's network or broadcast address, 255.255.255.255, a multicast group), and queries
    // left unanswered because an answer to their source would (outside the subnet, but for a
    // static route, it would go as a broadcast).
    std::uint64_t droppedFromManyHosts() const { return _fromManyHosts; }
    // Whether a DiscoInfo from `address` counts for the node: it is known there, or it has
    // departed.
    bool isKnownAt(const Node* node, unsigned int address) const;

private:
    void routeUdpMessage(const bytes& message);
    void routeAcceptedMessage(const bytes& message, TcpSocket* socket);
    // Closes an accepted connection and deletes it once the current handler has returned.
    void retire(TcpSocket* socket);
    // The accepted connection leaves the table's keeping (a node took it, or it is retired).
    void forgetAccepted(TcpSocket* socket);
    // Closes the accepted connections that have sent no complete message, or whose peer has
    // not identified itself, and the unit's own connections whose peer has not named its node,
    // in their time.
    void closeSilentConnections();
    // Closes the connection accepted longest ago whose peer has not identified itself, to make
    // way for a new one. False when there is none.
    bool makeWayForConnection();
    // Closes the connection of a node whose peer never identified itself, and removes the node.
    void closeUnidentified(Node* node);
    // Ends the node's connection and session and removes it, telling the handler.
    void endNode(Node* node);
    void sendSearch(unsigned short node, bool bothBroadcasts);

    Node* findNode(unsigned short number) const;
    void removeNode(Node* node);
    // Makes room for one more node within the table's bound: removes the oldest node whose
    // peer has departed. False when every node is in use.
    bool roomForNode();
    // Whether the node would connect to its peer at the DiscoInfo's address now (no connection,
    // reachable).
    bool mayStart(const Node* node, const DiscoInfo& disco) const;
    // What the announcements decide for a DiscoInfo by UDP whose node would connect now when
    // `startable`; its answer is sent here.
    bool considerAnnouncement(const DiscoInfo& disco, std::size_t received, bool startable);
    // The node's connection of its own, begun for an announcement, counted.
    void started(const Node* node);
    // What became of a connection of the unit's own to `address`: it connected, or failed.
    void openingEnded(unsigned int address, bool connected);
    // The peer a node was known at before another address took it announces itself from
    // there: the unit connects there, apart from the node (see takeBackIdentified).
    void beginTakeBack(const DiscoInfo& disco, std::size_t received);
    // A DiscoInfo on such a connection: when it identifies the node from the address it was
    // known at, the node goes back to that connection and the taker's session ends.
    void takeBackIdentified(const bytes& message, Node* probe);
    // Removes the connections opened to take a node back that ended, or whose peer did not
    // identify itself in time.
    void sweepTakeBacks();
    void deleteTakeBack(Node* probe);
    // The connection opened to take the node back connected, or failed.
    void takeBackEnded(unsigned short number, bool connected);
    // The peer on the connection `from` opened for an announcement named another node than
    // the one announced: the session there is that node's (`node`: the table's node of that
    // number, if any), or, when a peer has a session as that node already, the connection
    // goes.
    void ownConnectionNamed(Node* from, const DiscoInfo& disco, Node* node);
    // Ends the node's connection and takes it out of the table; it is deleted once the
    // handler running now has returned (it may be the node's own).
    void leave(Node* node);
    // Copies the table's node numbers for readers on other threads.
    void publishNodeNumbers();

    std::list<Node*> _nodes;
    io_service& _ioService;
    MessageHandler& _handler;
    UdpSocket& _udpSocket;
    const ZynbusAddress& _host;
    const NetworkInfo& _hostRecord;
    const BLOCK& _serialNumber;
    unsigned short _hostSessionNumber = 0;
    UnicastRedirection _redirection;
    StartupSequence _startup;
    TcpServer _server;
    Timer _searchTimer;
    bool _searchPeriodically;
    // Accepted connections before a peer node takes them; the table owns them.
    std::list<TcpSocket*> _accepted;
    // When each of them was accepted.
    std::map<TcpSocket*, LibraryClock::time_point> _acceptedAt;
    // Nodes that took an accepted connection and whose peer has not identified itself yet,
    // with the time the connection was accepted.
    std::map<Node*, LibraryClock::time_point> _unidentified;
    // Looks for silent accepted connections while the table runs.
    Timer _silentTimer;
    RetiredSockets _retired;
    // What a connection opened to take a node back reports: only a DiscoInfo counts, until its
    // peer identified itself as that node.
    class TakeBackSink : public NodeEventSink {
    public:
        explicit TakeBackSink(Nodes& nodes) : _nodes(nodes) {}
        void nodeDiscovered(const bytes& message, Node* from) override { _nodes.takeBackIdentified(message, from); }
        void dataMessageReceived(const bytes&) override {}
        void routingMessageReceived(const bytes&) override {}
        void nodeAdded(unsigned short node) override { _nodes.takeBackEnded(node, false); }
        void nodeConnected(unsigned short node) override { _nodes.takeBackEnded(node, true); }
        void socketClosed(unsigned short) override {}

    private:
        Nodes& _nodes;
    };
    TakeBackSink _takeBackSink{*this};
    // The connections opened to take a node back, by node number; not in the table.
    std::map<unsigned short, Node*> _takingBack;
    Announcements _announcements;
    // The bytes of this unit's answer to an announcement (0: not known yet).
    std::size_t _answerBytes = 0;
    std::uint64_t _connectionsBegun = 0;
    std::uint64_t _fromManyHosts = 0;
    // Nodes out of the table, waiting to be deleted.
    DeferredDelete<Node> _leaving { _ioService };
    mutable std::mutex _numbersMutex;
    std::vector<unsigned short> _numbers;
};

} // namespace zynbuslibrary
