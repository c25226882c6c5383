#include "network/transport/Nodes.h"

#include "network/messages/DiscoveryMessages.h"
#include "network/messages/MessageIds.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace zynbuslibrary {

constexpr unsigned int Nodes::SEARCH_PERIOD_MS;
constexpr unsigned short Nodes::KEEP_ALIVE_PERIOD;

namespace {

// Guards the search against running inside itself.
bool inTimer = false;

constexpr unsigned short ALL_NODES = 0xFFFF;

} // namespace

Nodes::Nodes(io_service& ioService, MessageHandler& handler, UdpSocket& udpSocket, const ZynbusAddress& host,
             const NetworkInfo& hostRecord, const BLOCK& serialNumber, bool searchPeriodically)
    : _ioService(ioService), _handler(handler), _udpSocket(udpSocket), _host(host), _hostRecord(hostRecord),
      _serialNumber(serialNumber), _redirection(udpSocket, serialNumber, host, hostRecord),
      _startup(ioService, udpSocket, host, hostRecord, serialNumber), _server(ioService), _searchTimer(ioService),
      _searchPeriodically(searchPeriodically), _alive(std::make_shared<bool>(true))
{
    if (_searchPeriodically)
        _searchTimer.subscribe(this);
}

Nodes::~Nodes()
{
    *_alive = false;
    if (_searchPeriodically)
        _searchTimer.unsubscribe(this);
    for (TcpSocket* socket : _accepted)
        delete socket;
    _accepted.clear();
    deleteRetired();
}

void Nodes::onStart(const STRING& local)
{
    resetHostSessionNumber();
    _server.start(this, local);
    _udpSocket.subscribe(this);
    _udpSocket.setNetworkInfo(_hostRecord);
    _udpSocket.start(local);
    if (_searchPeriodically)
        searchForAllNodes();
    _startup.run();
    if (!_searchTimer.running) {
        _searchTimer.wait(SEARCH_PERIOD_MS);
        _searchTimer.running = true;
    }
}

void Nodes::onStop()
{
    if (_searchTimer.running) {
        _searchTimer.cancel();
        _searchTimer.running = false;
    }
    _startup.stop();
    _udpSocket.stop();
    _udpSocket.unsubscribe(this);
    _server.stop(this);
    while (!_accepted.empty())
        retire(_accepted.front());
}

void Nodes::clear()
{
    for (TcpSocket* socket : _accepted)
        delete socket;
    _accepted.clear();
    deleteRetired();
}

void Nodes::resetHostSessionNumber()
{
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    _hostSessionNumber = static_cast<unsigned short>(std::rand());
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
    if (node != 0)
        _handler.nodeAdded(node);
}

void Nodes::nodeConnected(unsigned short node)
{
    if (node != 0)
        _handler.nodeConnected(node);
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
}

void Nodes::socketAccepted(TcpSocket& socket)
{
    _accepted.push_back(&socket);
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
    _accepted.remove(socket);
    socket->unsubscribe(this);
    socket->stop();
    _retired.push_back(socket);
    std::shared_ptr<bool> alive = _alive;
    boost::asio::post(_ioService, [this, alive] {
        if (*alive)
            deleteRetired();
    });
}

void Nodes::deleteRetired()
{
    std::list<TcpSocket*> retired;
    retired.swap(_retired);
    for (TcpSocket* socket : retired)
        delete socket;
}

void Nodes::routeAcceptedMessage(const bytes& message, TcpSocket* socket)
{
    try {
        MessageHeader header(message);
        (void)header;
    } catch (const Exception&) {
        // A connection that opens with an unusable message is not a peer.
        retire(socket);
        return;
    }
}

void Nodes::routeUdpMessage(const bytes& message)
{
    MessageHeader header(message);
    if (header.isErrorMessage())
        return;
    switch (header.getMessageId()) {
    case MSG_DISCO_INFO:
        replyToSearch(message);
        return;
    case MSG_HELLO:
    case MSG_GOODBYE:
        return;
    default:
        break;
    }
    const unsigned short destination = header.getDestinationAddress().getNode();
    if (destination == _host.getNode() || destination == ALL_NODES)
        dataMessageReceived(message);
}

void Nodes::replyToSearch(const bytes& message)
{
    DiscoInfo query(message);
    if (query.getHeader().isInformationMessage())
        return;
    const unsigned short source = query.getSourceAddress().getNode();
    const unsigned short destination = query.getDestinationAddress().getNode();
    if (source == _host.getNode() || (destination != _host.getNode() && destination != ALL_NODES))
        return;
    DiscoInfo reply(_host, query.getSourceAddress(), _serialNumber, _hostRecord, KEEP_ALIVE_PERIOD);
    reply.setInformationFlag(true);
    _udpSocket.onSendTo(encoded(reply), query.getNetworkInfo().getIpAddress());
}

} // namespace zynbuslibrary
