#include "network/transport/Nodes.h"

#include "network/messages/DiscoveryMessages.h"
#include "network/messages/MessageIds.h"


#include "platform/core/Random.h"

#include <algorithm>

namespace zynbuslibrary {

constexpr unsigned int Nodes::SEARCH_PERIOD_MS;
constexpr unsigned short Nodes::KEEP_ALIVE_PERIOD;

namespace {

// Guards the search against running inside itself.
bool inTimer = false;

constexpr unsigned short ALL_NODES = 0xFFFF;

// The DiscoInfo with the address it came from in place of the one its record names; as it
// is when that address is not known (0).
DiscoInfo cameFrom(const bytes& message, unsigned int sender)
{
    DiscoInfo disco(message);
    if (sender != 0 && disco.getNetworkInfo().getIpAddress() != sender) {
        NetworkInfo record = disco.getNetworkInfo();
        record.setIpAddress(sender);
        disco.setNetworkInfo(record);
    }
    return disco;
}

} // namespace

Nodes::Nodes(io_service& ioService, MessageHandler& handler, UdpSocket& udpSocket, const ZynbusAddress& host,
             const NetworkInfo& hostRecord, const BLOCK& serialNumber, bool searchPeriodically)
    : _ioService(ioService), _handler(handler), _udpSocket(udpSocket), _host(host), _hostRecord(hostRecord),
      _serialNumber(serialNumber), _redirection(udpSocket, serialNumber, host, hostRecord),
      _startup(ioService, udpSocket, host, hostRecord, serialNumber), _server(ioService), _searchTimer(ioService),
      _searchPeriodically(searchPeriodically), _silentTimer(ioService), _retired(ioService)
{
    if (_searchPeriodically)
        _searchTimer.subscribe(this);
    _silentTimer.subscribe(this);
}

Nodes::~Nodes()
{
    _leaving.deleteAll();
    for (Node* node : _nodes)
        delete node;
    _nodes.clear();
    while (!_takingBack.empty())
        deleteTakeBack(_takingBack.begin()->second);
    if (_searchPeriodically)
        _searchTimer.unsubscribe(this);
    _silentTimer.unsubscribe(this);
    for (TcpSocket* socket : _accepted)
        delete socket;
    _accepted.clear();
    _acceptedAt.clear();
    _unidentified.clear();
    _retired.deleteAll();
}

void Nodes::onStart(const STRING& local)
{
    resetHostSessionNumber();
    // The host record may have changed since the last start.
    _answerBytes = 0;
    _server.start(this, local);
    _udpSocket.subscribe(this);
    _udpSocket.setNetworkInfo(_hostRecord);
    _udpSocket.start(local);
    // Both sockets or none: a unit without its UDP socket would neither answer discovery
    // nor hear announcements, while its TCP server seemed to run.
    if (_udpSocket.getState() != UdpSocketStateStarted::instance())
        throw NetworkExceptionImpl("port " + std::to_string(UdpSocket::PORT) + ": " +
                                   std::string(_udpSocket.getStartFailure().c_str()));
    if (_searchPeriodically)
        searchForAllNodes();
    _startup.run();
    if (!_searchTimer.running) {
        _searchTimer.wait(SEARCH_PERIOD_MS);
        _searchTimer.running = true;
    }
    if (!_silentTimer.running) {
        _silentTimer.wait(bounds::FIRST_MESSAGE_MS / 4);
        _silentTimer.running = true;
    }
}

void Nodes::onStop()
{
    if (_searchTimer.running) {
        _searchTimer.cancel();
        _searchTimer.running = false;
    }
    if (_silentTimer.running) {
        _silentTimer.cancel();
        _silentTimer.running = false;
    }
    _startup.stop();
    _udpSocket.stop();
    _udpSocket.unsubscribe(this);
    _server.stop(this);
    while (!_accepted.empty())
        retire(_accepted.front());
    for (const auto& probe : _takingBack)
        probe.second->stop(false);
    Node* lastUnidentified = nullptr;
    for (Node* node : std::list<Node*>(_nodes)) {
        if (node->isInitialized())
            node->stop(true);
        else
            lastUnidentified = node;
    }
    if (lastUnidentified)
        removeNode(lastUnidentified);
}

Node* Nodes::findNode(unsigned short number) const
{
    for (Node* node : _nodes)
        if (node->getNodeNumber() == number)
            return node;
    return nullptr;
}

Node* Nodes::getNode(const ZynbusAddress& address) const
{
    return findNode(address.getNode());
}

void Nodes::getNodes(std::vector<unsigned short>& numbers) const
{
    std::lock_guard<std::mutex> lock(_numbersMutex);
    numbers.insert(numbers.end(), _numbers.begin(), _numbers.end());
}

void Nodes::publishNodeNumbers()
{
    std::vector<unsigned short> numbers;
    numbers.reserve(_nodes.size());
    for (Node* node : _nodes)
        numbers.push_back(node->getNodeNumber());
    std::lock_guard<std::mutex> lock(_numbersMutex);
    _numbers.swap(numbers);
}

void Nodes::sendOurGoodbyes()
{
    for (Node* node : _nodes)
        node->sendGoodbye();
}

void Nodes::removeNode(Node* node)
{
    _nodes.remove(node);
    _unidentified.erase(node);
    publishNodeNumbers();
    node->unsubscribe(this);
    delete node;
}

void Nodes::clear()
{
    std::list<Node*> nodes;
    nodes.swap(_nodes);
    _unidentified.clear();
    publishNodeNumbers();
    for (Node* node : nodes) {
        _handler.removingNode(node->getNodeNumber());
        node->unsubscribe(this);
        delete node;
    }
    while (!_takingBack.empty())
        deleteTakeBack(_takingBack.begin()->second);
    for (TcpSocket* socket : _accepted)
        delete socket;
    _accepted.clear();
    _acceptedAt.clear();
    _retired.deleteAll();
}

void Nodes::resetHostSessionNumber()
{
    // Different on every start and every unit, so that peers see a restart (the shared C
    // generator is left as it is); 0 stands for no session, so it is drawn again.
    do
        _hostSessionNumber = static_cast<unsigned short>(
            platform::uniqueRandom(_hostRecord.getMacAddress(), 6) ^ _hostSessionNumber);
    while (_hostSessionNumber == 0);
    debugTrace("host session number is %u\n", static_cast<unsigned int>(_hostSessionNumber));
}

void Nodes::sendSearch(unsigned short node, bool bothBroadcasts)
{
    const bytes query =
        encoded(DiscoInfo(_host, ZynbusAddressImpl(node, 0, 0), _serialNumber, _hostRecord, KEEP_ALIVE_PERIOD));
    const unsigned int subnetBroadcast = _hostRecord.getIpAddress() | ~_hostRecord.getSubnetMask();
    if (bothBroadcasts) {
        _udpSocket.onSendTo(query, 0xFFFFFFFF);
        LibraryClock::sleepFor(std::chrono::milliseconds(100));
    }
    _udpSocket.onSendTo(query, subnetBroadcast);
}

void Nodes::searchForAllNodes()
{
    if (inTimer)
        return;
    inTimer = true;
    try {
        sendSearch(ALL_NODES, true);
    } catch (...) {
        inTimer = false;
        throw;
    }
    inTimer = false;
}

void Nodes::discoverNode(unsigned short node)
{
    sendSearch(node, false);
}

void Nodes::sendAddressUsed(unsigned short)
{
    _redirection.sendAddressUsed();
}

void Nodes::nodeAdded(unsigned short node)
{
    // A node's connection of its own was refused or given up.
    if (const Node* found = findNode(node))
        openingEnded(found->getPeerNetworkInfo().getIpAddress(), false);
    if (node != 0)
        _handler.nodeAdded(node);
}

void Nodes::nodeConnected(unsigned short node)
{
    // A node's connection of its own connected. The node is connected once the peer there
    // names it on the connection (see nodeDiscovered): an announcement naming it proves nothing.
    if (const Node* found = findNode(node))
        openingEnded(found->getPeerNetworkInfo().getIpAddress(), true);
}

void Nodes::openingEnded(unsigned int address, bool connected)
{
    if (connected)
        _announcements.connected(address);
    else
        _announcements.failed(address, LibraryClock::now());
}

void Nodes::socketClosed(unsigned short node)
{
    if (node != 0)
        _handler.nodeDisconnected(node);
}

void Nodes::dataMessageReceived(const bytes& message)
{
    _handler.dataMessageReceived(message);
}

void Nodes::onTimeout(const Timer& timer)
{
    if (&timer == &_searchTimer)
        searchForAllNodes();
    else if (&timer == &_silentTimer)
        closeSilentConnections();
}

void Nodes::closeSilentConnections()
{
    // A connection that holds its place without a word would lock peers out at the bound
    // of connections.
    const LibraryClock::time_point limit = LibraryClock::now() - std::chrono::milliseconds(bounds::FIRST_MESSAGE_MS);
    std::vector<TcpSocket*> silent;
    for (TcpSocket* socket : _accepted) {
        auto at = _acceptedAt.find(socket);
        if (at != _acceptedAt.end() && at->second <= limit)
            silent.push_back(socket);
    }
    for (TcpSocket* socket : silent) {
        repeatedTrace(std::string(), "TCP connection closed: no message within %u s\n", bounds::FIRST_MESSAGE_MS / 1000);
        retire(socket);
    }
    // Nor may one that talks but never says who it is: its node has no keep-alive that would
    // end it.
    const LibraryClock::time_point identifyLimit = LibraryClock::now() - std::chrono::milliseconds(bounds::IDENTIFY_MS);
    std::vector<Node*> unidentified;
    for (auto it = _unidentified.begin(); it != _unidentified.end();) {
        if (it->first->isInitialized()) {
            it = _unidentified.erase(it);
            continue;
        }
        if (it->second <= identifyLimit)
            unidentified.push_back(it->first);
        ++it;
    }
    for (Node* node : unidentified) {
        repeatedTrace(std::string(), "TCP connection closed: no DiscoInfo within %u s\n", bounds::IDENTIFY_MS / 1000);
        closeUnidentified(node);
    }
    // Nor one the unit opened to an announcer whose peer never names its node on it: only the
    // announcement put that node in the table, and it goes with the connection.
    std::vector<Node*> unnamed;
    for (Node* node : _nodes)
        if (node->holdsOwnConnection() && !node->isNamed() && node->openingSince() <= identifyLimit)
            unnamed.push_back(node);
    for (Node* node : unnamed) {
        repeatedTrace(std::string(), "TCP connection closed: no DiscoInfo within %u s\n", bounds::IDENTIFY_MS / 1000);
        const unsigned short number = node->getNodeNumber();
        closeUnidentified(node);
        if (number != 0)
            _handler.removingNode(number);
    }
    sweepTakeBacks();
}

void Nodes::closeUnidentified(Node* node)
{
    node->stop(false);
    removeNode(node);
}

bool Nodes::makeWayForConnection()
{
    TcpSocket* oldestSocket = nullptr;
    Node* oldestNode = nullptr;
    LibraryClock::time_point oldest = LibraryClock::time_point::max();
    for (TcpSocket* socket : _accepted) {
        auto at = _acceptedAt.find(socket);
        if (at != _acceptedAt.end() && at->second < oldest) {
            oldest = at->second;
            oldestSocket = socket;
        }
    }
    for (const auto& entry : _unidentified) {
        if (!entry.first->isInitialized() && entry.first->getSocket()->isOpen() && entry.second < oldest) {
            oldest = entry.second;
            oldestNode = entry.first;
            oldestSocket = nullptr;
        }
    }
    if (oldestNode)
        closeUnidentified(oldestNode);
    else if (oldestSocket)
        retire(oldestSocket);
    else
        return false;
    return true;
}

std::size_t Nodes::openConnections() const
{
    std::size_t open = _accepted.size();
    for (const Node* node : _nodes)
        if (node->getSocket()->isOpen() && !node->holdsOwnConnection())
            ++open;
    return open;
}

std::size_t Nodes::openingConnections() const
{
    std::size_t opening = 0;
    for (const Node* node : _nodes)
        if (node->isOpening())
            ++opening;
    for (const auto& probe : _takingBack)
        if (probe.second->isOpening())
            ++opening;
    return opening;
}

bool Nodes::roomForNode()
{
    if (_nodes.size() < bounds::NODES)
        return true;
    // Departed: no connection open or opening, no session, nothing owed to the peer. Failing
    // those, a session whose connection has ended: a peer that connects again begins a new
    // one, so it has nothing left to carry, and peers that drop their connections without a
    // goodbye would otherwise hold every place until their keep-alives run out.
    Node* departed = nullptr;
    Node* dropped = nullptr;
    for (Node* node : _nodes) {
        if (node->isConnected() || node->getSocket()->isOpen())
            continue;
        if (node->getState() == NodeSessionStateClosed::instance()) {
            departed = node;
            break;
        }
        if (!dropped && !node->isOpening())
            dropped = node;
    }
    if (Node* node = departed ? departed : dropped) {
        const unsigned short number = node->getNodeNumber();
        node->stop(false);
        removeNode(node);
        if (number != 0)
            _handler.removingNode(number);
        return true;
    }
    return false;
}

void Nodes::socketAccepted(TcpSocket& socket)
{
    if (openConnections() >= bounds::CONNECTIONS && !makeWayForConnection()) {
        // Refused at once: what the connection would hold is never taken.
        boost::system::error_code ignored;
        socket.getSocket().close(ignored);
        delete &socket;
        return;
    }
    _accepted.push_back(&socket);
    _acceptedAt[&socket] = LibraryClock::now();
    socket.subscribe(this);
    socket.accept();
}

void Nodes::messageReceived(const bytes& message, Socket* socket)
{
    if (socket == &_udpSocket) {
        routeUdpMessage(message);
        return;
    }
    auto it = std::find(_accepted.begin(), _accepted.end(), socket);
    if (it != _accepted.end())
        routeAcceptedMessage(message, *it);
}

void Nodes::socketClosed(Socket* socket)
{
    auto it = std::find(_accepted.begin(), _accepted.end(), socket);
    if (it != _accepted.end())
        retire(*it);
}

void Nodes::retire(TcpSocket* socket)
{
    forgetAccepted(socket);
    _retired.retire(socket, this);
}

void Nodes::forgetAccepted(TcpSocket* socket)
{
    _accepted.remove(socket);
    _acceptedAt.erase(socket);
}

void Nodes::routeAcceptedMessage(const bytes& message, TcpSocket* socket)
{
    unsigned short source = 0;
    try {
        source = MessageHeader(message).getSourceAddress().getNode();
    } catch (const Exception&) {
        // A connection that opens with an unusable message is not a peer.
        retire(socket);
        return;
    }
    Node* node = findNode(source);
    const unsigned int origin = socket->getOrigin();
    if (node && node->isInitialized() && node->holdsOwnConnection() && _host.getNode() < source &&
        (origin == 0 || origin == node->getPeerNetworkInfo().getIpAddress())) {
        // Both ends connected at once. Each side would take the other's connection and
        // close its own, which is the one the other side took: both sessions would drop
        // and be opened again from both ends. Both keep the connection opened by the lower
        // node number: this one keeps its own and closes the peer's. A connection from
        // another address is not the same peer's: it takes the node over like any other.
        retire(socket);
        return;
    }
    if (node && !node->isInitialized()) {
        // Only a node not yet identified has number 0: the connection cannot be told apart
        // from it, so it is closed.
        retire(socket);
        return;
    }
    LibraryClock::time_point acceptedAt = LibraryClock::now();
    auto at = _acceptedAt.find(socket);
    if (at != _acceptedAt.end())
        acceptedAt = at->second;
    forgetAccepted(socket);
    socket->unsubscribe(this);
    if (node) {
        node->uninitialize();
        node->replaceSocket(*socket);
        node->acceptSocket();
        // A peer that connects anew begins a new session: the one it held on the old
        // connection ends here. Left Started, it would take the peer's Hello without an
        // answer and live on through the keep-alives the peer sends on the new connection.
        node->setState(NodeSessionStateClosed::instance(), false);
    } else {
        if (!roomForNode()) {
            retire(socket);
            return;
        }
        node = new Node(*socket, _redirection, _host, _hostRecord, _serialNumber);
        _nodes.push_back(node);
        node->subscribe(this);
        node->acceptSocket();
    }
    // Its peer has its time from the connection's acceptance to identify itself.
    _unidentified[node] = acceptedAt;
    publishNodeNumbers();
    node->messageReceived(message, socket);
}

void Nodes::routeUdpMessage(const bytes& message)
{
    // What it posts for the main thread takes the turns of its sender's address.
    const FromDatagram from(_udpSocket.getSenderAddress());
    const MessageHeader header(message);
    if (header.isErrorMessage()) {
        if (header.getMessageId() == MSG_HELLO)
            helloReceived(message, true);
        return;
    }
    switch (header.getMessageId()) {
    case MSG_DISCO_INFO: {
        const unsigned int sender = _udpSocket.getSenderAddress();
        if (sender == 0)
            return;
        // An answer or a connection there would reach every host of a subnet: no host sends
        // from such an address, only a forger does.
        if (UdpSocket::reachesManyHosts(sender, _udpSocket.getNetworkInfo())) {
            ++_fromManyHosts;
            repeatedTrace(std::string(), "DiscoInfo dropped: its source address reaches more than one host\n");
            return;
        }
        const DiscoInfo disco = cameFrom(message, sender);
        nodeDiscovered(disco, nullptr, message.size());
        replyToSearch(disco);
        return;
    }
    case MSG_HELLO:
        helloReceived(message, false);
        return;
    case MSG_GOODBYE:
        goodbyeReceived(message, _udpSocket.getSenderAddress());
        return;
    default:
        break;
    }
    // A datagram is a sign of life of its node only from where that node is known.
    if (Node* node = findNode(header.getSourceAddress().getNode()))
        if (node->getPeerNetworkInfo().getIpAddress() == _udpSocket.getSenderAddress())
            node->peerKeepAliveReceived(KEEP_ALIVE_PERIOD, false);
    const unsigned short destination = header.getDestinationAddress().getNode();
    if (destination == _host.getNode() || destination == ALL_NODES)
        dataMessageReceived(message);
}

void Nodes::helloReceived(const bytes& message, bool isError)
{
    if (Node* node = findNode(MessageHeader(message).getSourceAddress().getNode()))
        node->helloReceived(message, isError);
}

void Nodes::endNode(Node* node)
{
    const unsigned short number = node->getNodeNumber();
    node->stop(false);
    removeNode(node);
    _handler.nodeDisconnected(number);
    _handler.removingNode(number);
}

void Nodes::goodbyeReceived(const bytes& message, unsigned int from)
{
    const Goodbye goodbye(message);
    // Only a peer may say goodbye for itself, and only from where it is known: the numbers
    // in a datagram are whatever its sender wrote.
    if (goodbye.getNodeAddress() != goodbye.getSourceAddress().getNode())
        return;
    Node* node = findNode(goodbye.getNodeAddress());
    if (!node)
        return;
    if (node->getPeerNetworkInfo().getIpAddress() != from)
        return;
    endNode(node);
}

void Nodes::routingMessageReceived(const bytes& message)
{
    const MessageHeader header(message);
    if (header.getMessageId() != MSG_GET_NETWORK_INFO || header.isInformationMessage())
        return;
    if (Node* node = findNode(header.getSourceAddress().getNode()))
        node->sendGetNetworkInfoResponse();
}

void Nodes::nodeDiscovered(const bytes& message, Node* from)
{
    // The origin of a DiscoInfo on a connection is where the connection was accepted from
    // (or went to), recorded once: read from the socket now, a peer that has reset the
    // connection would leave only the address the DiscoInfo names.
    const unsigned int origin = from ? from->getConnectionAddress() : 0;
    if (origin == 0)
        return;
    nodeDiscovered(cameFrom(message, origin), from);
}

bool Nodes::isKnownAt(const Node* node, unsigned int address) const
{
    if (node->getPeerNetworkInfo().getIpAddress() == address)
        return true;
    // A departed node (no connection open or opening, no session) is anyone's to take again
    // from their own address: nothing of the old peer is left in it.
    return !node->isConnected() && !node->getSocket()->isOpen() &&
           node->getState() == NodeSessionStateClosed::instance();
}

bool Nodes::mayStart(const Node* node, const DiscoInfo& disco) const
{
    return !node->isConnected() && node->getSocket()->getState() == TcpSocketStateStopped::instance() &&
           node->isReachable(disco.getNetworkInfo());
}

bool Nodes::considerAnnouncement(const DiscoInfo& disco, std::size_t received, bool startable)
{
    Announcements::Heard heard;
    heard.address = disco.getNetworkInfo().getIpAddress();
    heard.node = disco.getNodeAddress();
    heard.toUnit = disco.getHeader().isInformationMessage() && disco.getDestinationAddress().getNode() == _host.getNode();
    heard.received = received;
    const NetworkInfo& own = _udpSocket.getNetworkInfo();
    heard.inSubnet = ((heard.address ^ own.getIpAddress()) & own.getSubnetMask()) == 0 &&
                     !UdpSocket::reachesManyHosts(heard.address, own);
    if (_answerBytes == 0) {
        DiscoInfo answer(_host, ZynbusAddressImpl(ALL_NODES), _serialNumber, _hostRecord, KEEP_ALIVE_PERIOD);
        answer.setInformationFlag(true);
        _answerBytes = encoded(answer).size();
    }
    heard.answerBytes = _answerBytes;
    heard.startable = startable;
    for (const Node* node : _nodes) {
        const unsigned int address = node->getPeerNetworkInfo().getIpAddress();
        if (node->isConnected() && node->isNamed() && address == heard.address)
            heard.connectedThere.push_back(node->getNodeNumber());
        if (node->isOpening())
            heard.openingTo.push_back(address);
    }
    for (const auto& probe : _takingBack)
        if (probe.second->isOpening())
            heard.openingTo.push_back(probe.second->getPeerNetworkInfo().getIpAddress());
    const Announcements::Decision decision = _announcements.decide(heard, LibraryClock::now());
    if (decision.answer) {
        // This unit's DiscoInfo, to the address the announcement came from: a peer there that
        // is not connected connects in.
        const ZynbusAddressImpl to = decision.answerTo == heard.node
                                         ? ZynbusAddressImpl(disco.getSourceAddress())
                                         : ZynbusAddressImpl(decision.answerTo);
        DiscoInfo answer(_host, to, _serialNumber, _hostRecord, KEEP_ALIVE_PERIOD);
        answer.setInformationFlag(true);
        _udpSocket.onSendTo(encoded(answer), heard.address);
    }
    return decision.begin;
}

void Nodes::started(const Node* node)
{
    _connectionsBegun += node->isOpening();
}

void Nodes::beginTakeBack(const DiscoInfo& disco, std::size_t received)
{
    sweepTakeBacks();
    const unsigned short number = disco.getNodeAddress();
    Node* probe = new Node(_ioService, _redirection, _host, _hostRecord, _serialNumber);
    probe->initialize(disco, _hostSessionNumber);
    const bool startable = !_takingBack.count(number) && probe->isReachable(disco.getNetworkInfo());
    if (!considerAnnouncement(disco, received, startable)) {
        delete probe;
        return;
    }
    probe->subscribe(&_takeBackSink);
    _takingBack[number] = probe;
    probe->startSocket();
    started(probe);
}

void Nodes::takeBackEnded(unsigned short number, bool connected)
{
    const auto it = _takingBack.find(number);
    if (it != _takingBack.end())
        openingEnded(it->second->getPeerNetworkInfo().getIpAddress(), connected);
}

void Nodes::takeBackIdentified(const bytes& message, Node* probe)
{
    auto it = std::find_if(_takingBack.begin(), _takingBack.end(), [&](const auto& entry) { return entry.second == probe; });
    const unsigned int origin = probe->getConnectionAddress();
    if (it == _takingBack.end() || origin == 0 || origin != probe->getPeerNetworkInfo().getIpAddress())
        return;
    const DiscoInfo disco = cameFrom(message, origin);
    const unsigned short number = it->first;
    if (disco.getNodeAddress() != number) {
        // The peer there says first that it is another node: the node is not its to take
        // back, whatever it says later on this connection.
        _takingBack.erase(it);
        leave(probe);
        return;
    }
    // The peer the node was known at identified itself on a connection from there: the node
    // is its own again, and the taker's connection and session end.
    Node* taker = findNode(number);
    if (taker)
        endNode(taker);
    else if (!roomForNode())
        return;
    _takingBack.erase(it);
    probe->unsubscribe(&_takeBackSink);
    probe->subscribe(this);
    _nodes.push_back(probe);
    probe->discoInfoReceived(disco, false);
    probe->setNamed();
    _announcements.identified(origin, number);
    publishNodeNumbers();
    _handler.nodeConnected(number);
}

void Nodes::sweepTakeBacks()
{
    const LibraryClock::time_point limit = LibraryClock::now() - std::chrono::milliseconds(bounds::IDENTIFY_MS);
    std::vector<Node*> ended;
    for (const auto& entry : _takingBack) {
        Node* probe = entry.second;
        if ((!probe->isOpening() && !probe->isConnected()) || probe->openingSince() <= limit)
            ended.push_back(probe);
    }
    for (Node* probe : ended)
        deleteTakeBack(probe);
}

void Nodes::deleteTakeBack(Node* probe)
{
    for (auto it = _takingBack.begin(); it != _takingBack.end(); ++it)
        if (it->second == probe) {
            _takingBack.erase(it);
            break;
        }
    probe->unsubscribe(&_takeBackSink);
    probe->stop(false);
    delete probe;
}

void Nodes::nodeDiscovered(const DiscoInfo& disco, Node* from, std::size_t received)
{
    const unsigned short number = disco.getNodeAddress();
    if (number == _host.getNode() || number == ALL_NODES)
        return;
    if (!_searchPeriodically && disco.getDestinationAddress().getNode() != _host.getNode())
        return;
    const unsigned int address = disco.getNetworkInfo().getIpAddress();
    if (address == 0)
        return;
    Node* node = findNode(number);
    if (from) {
        // A DiscoInfo on a connection names the peer of that connection, whatever other
        // connection from the same address has not identified itself. It never makes the
        // unit open a connection.
        if (!node && !from->isInitialized()) {
            initializeNode(from, disco);
            node = findNode(number);
        }
        if (from->isInitialized() && !from->isNamed() && from->holdsOwnConnection() && node != from) {
            // The peer the unit connected to for an announcement says first that it is another
            // node. What it says later names nothing: the connection is that node's.
            ownConnectionNamed(from, disco, node);
            publishNodeNumbers();
            return;
        }
        if (node && isKnownAt(node, address)) {
            node->discoInfoReceived(disco, false);
            // A handshake completed with a peer there, and it said who it is.
            if (node == from) {
                _announcements.identified(address, number);
                if (!from->isNamed()) {
                    from->setNamed();
                    // An accepted connection's node was reported when it was identified.
                    if (from->holdsOwnConnection())
                        _handler.nodeConnected(number);
                }
            }
        }
        publishNodeNumbers();
        return;
    }
    // By UDP. A connection that never identified itself is never taken for the sender's: the
    // unit connects to the sender, as to any peer that announces itself. A known node's
    // DiscoInfo counts only from the address that node is known at, as its Goodbye does.
    if (node && !isKnownAt(node, address) && node->getFormerAddress() == address &&
        disco.getHeader().isInformationMessage() && disco.getDestinationAddress().getNode() == _host.getNode()) {
        // The peer this node was known at before another address took it announces itself
        // again: the unit connects there. No datagram ends the taker's session: only that
        // connection, once its peer identifies itself as the node.
        beginTakeBack(disco, received);
        publishNodeNumbers();
        return;
    }
    if (!node) {
        newNodeDiscovered(disco, received);
        publishNodeNumbers();
        return;
    }
    const bool here = isKnownAt(node, address);
    const bool begin = considerAnnouncement(disco, received, here && mayStart(node, disco));
    if (here) {
        node->discoInfoReceived(disco, begin);
        if (begin)
            started(node);
    }
    publishNodeNumbers();
}

void Nodes::ownConnectionNamed(Node* from, const DiscoInfo& disco, Node* node)
{
    const unsigned short number = disco.getNodeAddress();
    const unsigned int address = disco.getNetworkInfo().getIpAddress();
    if (node && node->isConnected() && node->isNamed()) {
        // A peer has a session as that node already, on another connection: this
        // connection is not needed, and the node the announcement named never spoke.
        leave(from);
        return;
    }
    if (node) {
        // The node waits for its peer, or its own connection has not been named yet: nothing
        // but announcements put it where it is, and the session is on this connection.
        node->stop(false);
        removeNode(node);
        _handler.removingNode(number);
    }
    // The node the announcement named is forgotten: this connection's session is the
    // peer's own node.
    from->initialize(disco, _hostSessionNumber);
    from->discoInfoReceived(disco, false);
    from->setNamed();
    _announcements.identified(address, number);
    _handler.nodeConnected(number);
}

void Nodes::leave(Node* node)
{
    node->unsubscribe(this);
    node->stop(false);
    _nodes.remove(node);
    _unidentified.erase(node);
    // It may be in the middle of handing on a message of its own: deleted once that is done.
    _leaving.later(node);
}

void Nodes::initializeNode(Node* node, const DiscoInfo& disco)
{
    if (node->getPeerNetworkInfo().getIpAddress() != disco.getNetworkInfo().getIpAddress())
        return;
    node->initialize(disco, _hostSessionNumber);
    publishNodeNumbers();
    node->startKeepAlives();
    const unsigned short source = disco.getSourceAddress().getNode();
    if (source != 0)
        _handler.nodeConnected(source);
}

void Nodes::newNodeDiscovered(const DiscoInfo& disco, std::size_t received)
{
    const bool toUnit =
        disco.getHeader().isInformationMessage() && disco.getDestinationAddress().getNode() == _host.getNode();
    if (!roomForNode()) {
        considerAnnouncement(disco, received, false);
        return;
    }
    Node* node = new Node(_ioService, _redirection, _host, _hostRecord, _serialNumber);
    _nodes.push_back(node);
    node->initialize(disco, _hostSessionNumber);
    publishNodeNumbers();
    node->subscribe(this);
    // An announcement addressed to this unit makes it connect to the peer, as far as the
    // announcements let; a query or a broadcast waits for the peer to connect.
    if (considerAnnouncement(disco, received, toUnit && node->isReachable(node->getPeerNetworkInfo()))) {
        node->startSocket();
        started(node);
    }
}

void Nodes::replyToSearch(const DiscoInfo& query)
{
    if (query.getHeader().isInformationMessage())
        return;
    const unsigned short source = query.getSourceAddress().getNode();
    const unsigned short destination = query.getDestinationAddress().getNode();
    if (source == _host.getNode() || (destination != _host.getNode() && destination != ALL_NODES))
        return;
    // To the address the query came from, never where a datagram merely says, and only where
    // the answer reaches that host alone: a host of the subnet, or a static route. Elsewhere
    // it would go as a broadcast, to every host of the link and every static route.
    DiscoInfo reply(_host, query.getSourceAddress(), _serialNumber, _hostRecord, KEEP_ALIVE_PERIOD);
    reply.setInformationFlag(true);
    if (!_udpSocket.onSendToHost(encoded(reply), query.getNetworkInfo().getIpAddress())) {
        ++_fromManyHosts;
        repeatedTrace(std::string(), "DiscoInfo query unanswered: an answer to its source address would reach more than one host\n");
    }
}

} // namespace zynbuslibrary
