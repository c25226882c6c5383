#include "network/transport/Node.h"

#include "network/messages/ConvertInternetAddress.h"
#include "network/messages/MessageIds.h"
#include "network/transport/MessageHandler.h"
#include "network/transport/TypedEntries.h"

#include <algorithm>
#include <cstdio>

namespace zynbuslibrary {

namespace {

// Stale sequences are looked for this often while any is open.
constexpr unsigned int MULTIPART_SWEEP_MS = 10000;

// The multi-part sequences age on the library's clock, which tests move by hand.
void useLibraryClock(MultiPartMessageHandler& handler)
{
    handler.setClock([] { return MultiPartMessageHandler::Clock::time_point(LibraryClock::now().time_since_epoch()); });
}

} // namespace

constexpr unsigned int Node::PEER_SILENCE_MS;
constexpr unsigned short Node::KEEP_ALIVE_PERIOD;
constexpr unsigned short Node::MIN_KEEP_ALIVE_PERIOD;
constexpr unsigned short Node::HELLO_FLAG_MASK;
constexpr unsigned int Node::DEFAULT_MAX_MESSAGE_SIZE;

Node::Node(io_service& ioService, UnicastRedirection& redirection, const ZynbusAddress& host,
           const NetworkInfo& hostRecord, const BLOCK& serialNumber)
    : _host(host), _hostRecord(hostRecord), _hostSerialNumber(serialNumber), _redirection(redirection),
      _socket(new TcpSocket(ioService)), _silenceTimer(ioService), _keepAliveTimer(ioService),
      _multiPartTimer(ioService), _connectTimer(ioService), _state(NodeSessionState::instance()),
      _retired(ioService)
{
    _socket->subscribe(this);
    useLibraryClock(_multiPart);
}

Node::Node(TcpSocket& accepted, UnicastRedirection& redirection, const ZynbusAddress& host,
           const NetworkInfo& hostRecord, const BLOCK& serialNumber)
    : _host(host), _hostRecord(hostRecord), _hostSerialNumber(serialNumber), _redirection(redirection),
      _socket(&accepted), _silenceTimer(accepted.getIoService()),
      _keepAliveTimer(accepted.getIoService()), _multiPartTimer(accepted.getIoService()),
      _connectTimer(accepted.getIoService()), _state(NodeSessionState::instance()), _retired(accepted.getIoService())
{
    useLibraryClock(_multiPart);
    _peerNetworkInfo.setIpAddress(accepted.getOrigin());
    knownAt(accepted.getOrigin());
    _socket->subscribe(this);
}

Node::~Node()
{
    stopConnectTimer();
    stopKeepAlives();
    releaseMultiPart();
    _socket->unsubscribe(this);
    delete _socket;
    if (_replaced)
        _replaced->unsubscribe(this);
    delete _replaced;
}

void Node::initialize(const DiscoInfo& disco, unsigned short hostSession)
{
    _peerNetworkInfo = disco.getNetworkInfo();
    knownAt(_peerNetworkInfo.getIpAddress());
    _peerAddress = ZynbusAddressImpl(disco.getNodeAddress(), 0, 0);
    _peerSerialNumber = disco.getSerialNumber();
    _cost = disco.getCost();
    _maxMessageSize = disco.getMaxMessageSize();
    // The floor holds from the first DiscoInfo on: a period of 0 would send without a pause.
    _keepAlivePeriod = std::max(disco.getKeepAlivePeriod(), MIN_KEEP_ALIVE_PERIOD);
    _initialized = true;
    _hostSessionNumber = hostSession;
}

void Node::uninitialize()
{
    // The peer's period is no longer known: nothing goes to it until it identifies itself
    // again (its DiscoInfo starts the keep-alives anew, at the period it announces).
    stopKeepAlives();
    _cost = 0;
    _initialized = false;
    _named = false;
    _hostSessionNumber = 0;
    _keepAlivePeriod = 0;
    _maxMessageSize = 0;
    std::fill(_peerSerialNumber.getData().begin(), _peerSerialNumber.getData().end(), 0);
    _peerAddress = ZynbusAddressImpl();
    _peerNetworkInfo.reset();
}

// ---- connection

bool Node::isReachable(const NetworkInfo& peer) const
{
    const unsigned int address = peer.getIpAddress();
    // Never a connection to an address that reaches more than one host.
    if (UdpSocket::reachesManyHosts(address, _hostRecord))
        return false;
    const unsigned int hostMask = _hostRecord.getSubnetMask();
    const unsigned int hostNet = _hostRecord.getIpAddress() & hostMask;
    if ((address & peer.getSubnetMask()) == hostNet)
        return true;
    if (peer.getIpGateway() == 0 || peer.getIpGateway() == 0xFFFFFFFF)
        return false;
    return hostNet == (_hostRecord.getIpGateway() & hostMask);
}

void Node::startSocket()
{
    if (!_socket || !isReachable(_peerNetworkInfo))
        return;
    STRING text;
    util::ConvertInternetAddress::ulongToString(_peerNetworkInfo.getIpAddress(), text);
    _ownConnection = true;
    if (_socket->getState() == TcpSocketStateStopped::instance())
        _openingSince = LibraryClock::now();
    _socket->start(text);
    if (_socket->getState() == TcpSocketStateWaitForConnect::instance() && !_connectTimer.running) {
        _connectTimer.subscribe(this);
        _connectTimer.wait(bounds::CONNECT_MS);
        _connectTimer.running = true;
    }
}

void Node::stopConnectTimer()
{
    if (!_connectTimer.running)
        return;
    _connectTimer.cancel();
    _connectTimer.running = false;
    _connectTimer.unsubscribe(this);
}

void Node::giveUpOpening()
{
    stopConnectTimer();
    // Given up: the connect completes as refused.
    if (isOpening())
        _socket->stop();
}

bool Node::isOpening() const
{
    return _ownConnection && _socket && _socket->getState() == TcpSocketStateWaitForConnect::instance();
}

unsigned int Node::getConnectionAddress() const
{
    return _socket->getOrigin();
}

bool Node::holdsOwnConnection() const
{
    return _ownConnection && _socket && _socket->getState() != TcpSocketStateStopped::instance();
}

void Node::acceptSocket()
{
    if (!_socket)
        return;
    _socket->accept();
    _connected = true;
}

void Node::releaseReplaced()
{
    if (!_replaced)
        return;
    _retired.retire(_replaced, this);
    _replaced = nullptr;
}

void Node::replaceSocket(TcpSocket& socket)
{
    // One slot for a displaced connection: an older one still held there goes for good.
    releaseReplaced();
    releaseMultiPart();
    stopConnectTimer();
    _replaced = _socket;
    _socket = &socket;
    _ownConnection = false;
    _named = false;
    _socket->subscribe(this);
    if (const unsigned int origin = socket.getOrigin()) {
        _peerNetworkInfo.setIpAddress(origin);
        knownAt(origin);
    }
    _replaced->stop();
}

void Node::knownAt(unsigned int address)
{
    if (address == 0)
        return;
    if (_knownAddress != 0 && address != _knownAddress) {
        // Only the first peer left keeps a claim: a taker that loses the node to it again
        // cannot take it back in turn.
        if (_formerAddress == address)
            _formerAddress = 0;
        else if (_formerAddress == 0)
            _formerAddress = _knownAddress;
    }
    _knownAddress = address;
}

void Node::stop(bool graceful)
{
    stopConnectTimer();
    stopKeepAlives();
    releaseMultiPart();
    if (graceful)
        _state->onStop(this);
    else
        setState(NodeSessionStateClosed::instance(), false);
    _socket->stop();
}

void Node::socketConnected(Socket* socket)
{
    if (socket != _socket) {
        if (_replaced && socket == _replaced)
            _replaced->stop();
        return;
    }
    stopConnectTimer();
    if (!_initialized)
        return;
    _connected = true;
    _state->onStart(this);
    startKeepAlives();
    if (_sink)
        _sink->nodeConnected(getNodeNumber());
}

void Node::socketRejected(Socket* socket)
{
    if (socket != _socket) {
        repeatedTrace(std::string(), "Node::socketRejected() (old/connected)\n");
        return;
    }
    stopConnectTimer();
    if (_initialized && _sink)
        _sink->nodeAdded(getNodeNumber());
}

void Node::socketClosed(Socket* socket)
{
    if (socket == _socket) {
        // Nothing of the dropped connection may leak into the next one.
        _socket->resetBuffers();
        releaseMultiPart();
        // Only a node its peer named on the connection was reported connected.
        const bool wasConnected = _connected && _named;
        _connected = false;
        _named = false;
        if (_sink && wasConnected)
            _sink->socketClosed(getNodeNumber());
        return;
    }
    if (_replaced && socket == _replaced) {
        _retired.retire(_replaced, this);
        _replaced = nullptr;
    }
}

// ---- receive path

void Node::messageReceived(const bytes& message, Socket*)
{
    const MessageHeader header(message);
    if (header.isErrorMessage()) {
        if (header.getMessageId() == MSG_HELLO)
            helloReceived(message, true);
        return;
    }
    switch (header.getMessageId()) {
    case MSG_HELLO:
        helloReceived(message, false);
        break;
    case MSG_GOODBYE:
        releaseMultiPart();
        _state->onGoodbye(this);
        break;
    default:
        if (header.isMultipartMessage()) {
            _multiPart.handleMessage(this, header, message);
            if (_multiPart.getOpenSequenceCount() != 0 && !_multiPartTimer.running) {
                _multiPartTimer.subscribe(this);
                _multiPartTimer.wait(MULTIPART_SWEEP_MS);
                _multiPartTimer.running = true;
            }
        } else {
            _state->onDataMessage(this, message);
        }
        break;
    }
}

void Node::helloReceived(const bytes& message, bool isError)
{
    if (!isError) {
        _state->onHello(this, message);
        return;
    }
    const MessageHeader header(message);
    consumeSVValues(_host, header.getSourceAddress(), std::vector<unsigned short>());
}

bool Node::standing()
{
    // Its connection's standing turns begin only once nothing of it waits in its newcomer's lane:
    // its messages stay in the order they came.
    if (!_standing && _state == NodeSessionStateStarted::instance() && _answered
        && LibraryClock::now() - _sessionSince >= std::chrono::milliseconds(STANDING_AFTER_MS) && _socket
        && _socket->waitingForMainThread() == 0)
        _standing = true;
    return _standing;
}

void Node::dataMessageReceived(const bytes& message)
{
    if (!_sink)
        return;
    const FromSession session(standing(), getNodeNumber());
    switch (MessageHeader(message).getMessageId()) {
    case MSG_DISCO_INFO:
        _sink->nodeDiscovered(message, this);
        break;
    case MSG_GET_NETWORK_INFO:
        _sink->routingMessageReceived(message);
        break;
    default:
        if (_silenceTimer.running)
            _silenceTimer.wait(PEER_SILENCE_MS);
        _sink->dataMessageReceived(message);
        break;
    }
}

void Node::onReassembledMessage(const bytes& message)
{
    _state->onDataMessage(this, message);
}

void Node::startKeepAlives()
{
    // Only at a period the peer announced: one not known yet starts nothing.
    if (_keepAlivesStarted || !_initialized || _keepAlivePeriod < MIN_KEEP_ALIVE_PERIOD)
        return;
    _keepAlivesStarted = true;
    _keepAliveTimer.subscribe(this);
    if (!_keepAliveTimer.running) {
        armKeepAlive(_keepAlivePeriod);
        _keepAliveTimer.running = true;
        _lastKeepAlive = LibraryClock::now();
    }
    _silenceTimer.subscribe(this);
    if (!_silenceTimer.running) {
        _silenceTimer.wait(PEER_SILENCE_MS);
        _silenceTimer.running = true;
    }
}

void Node::stopKeepAlives()
{
    if (!_keepAlivesStarted)
        return;
    _keepAlivesStarted = false;
    if (_silenceTimer.running) {
        _silenceTimer.cancel();
        _silenceTimer.running = false;
    }
    _silenceTimer.unsubscribe(this);
    if (_keepAliveTimer.running) {
        _keepAliveTimer.cancel();
        _keepAliveTimer.running = false;
    }
    _keepAliveTimer.unsubscribe(this);
}

void Node::releaseMultiPart()
{
    _multiPart.clear();
    if (_multiPartTimer.running) {
        _multiPartTimer.cancel();
        _multiPartTimer.running = false;
        _multiPartTimer.unsubscribe(this);
    }
}

void Node::closeSession()
{
    stopKeepAlives();
    releaseMultiPart();
    setState(NodeSessionStateClosed::instance(), false);
    _socket->stop();
}

void Node::onTimeout(const Timer& timer)
{
    if (&timer == &_keepAliveTimer) {
        // A peer whose period is not known (not identified, or no longer) is sent nothing:
        // the timer stops until its DiscoInfo starts the keep-alives again.
        if (!_initialized || _keepAlivePeriod < MIN_KEEP_ALIVE_PERIOD) {
            // Stopped as a whole, so that the DiscoInfo starts them again.
            stopKeepAlives();
            _keepAliveTimer.cancel();
            _keepAliveTimer.running = false;
            return;
        }
        _lastKeepAlive = LibraryClock::now();
        // A wait shortened by a change of period repeats at the period itself.
        if (_keepAliveArmedMs != _keepAlivePeriod)
            armKeepAlive(_keepAlivePeriod);
        // Without an open connection a keep-alive is not kept for the next one, which opens
        // with its own handshake.
        if (!_connected || !_socket->isOpen())
            return;
        sendDiscoInfo(true);
    } else if (&timer == &_connectTimer) {
        giveUpOpening();
    } else if (&timer == &_multiPartTimer) {
        _multiPart.expireStale();
        if (_multiPart.getOpenSequenceCount() == 0)
            releaseMultiPart();
    } else if (&timer == &_silenceTimer) {
        repeatedTrace(std::string(), "Node %u failed Keep Alive !\n", static_cast<unsigned int>(getNodeNumber()));
        _state->onTimeout(this);
        closeSession();
    }
}

void Node::peerKeepAliveReceived(unsigned short period, bool adjust)
{
    if (_silenceTimer.running)
        _silenceTimer.wait(PEER_SILENCE_MS);
    if (adjust && period != _keepAlivePeriod) {
        _keepAlivePeriod = period > 749 ? static_cast<unsigned short>(period - 500) : 250;
        if (_keepAliveTimer.running) {
            // The next keep-alive comes one new period after the last one sent, or at once
            // when that time has passed: a change of period, however often, never pushes it
            // further off.
            const LibraryClock::time_point due = _lastKeepAlive + std::chrono::milliseconds(_keepAlivePeriod);
            const LibraryClock::time_point now = LibraryClock::now();
            armKeepAlive(due > now ? static_cast<unsigned int>(
                                         std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count())
                                   : 0);
        }
    }
}

void Node::armKeepAlive(unsigned int waitMs)
{
    // A wait shorter than the period (the next keep-alive due sooner after a change of
    // period) is a single one: its expiry re-arms the timer at the period, never below the
    // floor, or stops it when the period is no longer known.
    _keepAliveTimer.wait(waitMs);
    _keepAliveArmedMs = waitMs;
}

void Node::discoInfoReceived(const DiscoInfo& disco, bool mayConnect)
{
    peerKeepAliveReceived(disco.getKeepAlivePeriod(), true);
    if (!_connected) {
        initialize(disco, _hostSessionNumber);
        if (mayConnect)
            startSocket();
    }
}

// ---- the session states' delegate

void Node::setState(NodeSessionState* next, bool trace)
{
    if (trace)
        repeatedTrace(std::string(), "Node %u changed session state from %s to %s\n", static_cast<unsigned int>(getNodeNumber()),
                   _state->getName().c_str(), next->getName().c_str());
    // A session stands from its handshake: the state Started, entered once the peer's Hello
    // is taken.
    if (next == NodeSessionStateStarted::instance() && _state != next) {
        _sessionSince = LibraryClock::now();
        _answered = false;
        _standing = false;
    }
    if (next != NodeSessionStateStarted::instance())
        _standing = false;
    _state = next;
}

void Node::sendHello(bool information)
{
    Hello hello(_host, _peerAddress, _hostSessionNumber, HELLO_FLAG_MASK);
    hello.setInformationFlag(information);
    _state->onSend(this, hello);
}

void Node::sendGoodbye()
{
    Goodbye goodbye(_host, _peerAddress, _host.getNode());
    _state->onSend(this, goodbye);
}

void Node::sendDiscoInfo(bool information)
{
    DiscoInfo disco(_host, _peerAddress, _hostSerialNumber, _hostRecord, KEEP_ALIVE_PERIOD);
    disco.setInformationFlag(information);
    _state->onSend(this, disco);
}

void Node::replaceSession(const bytes& hello)
{
    _peerSessionNumber = Hello(hello).getSessionNumber();
    // A new session (a peer back on a new connection, too) stands anew.
    _sessionSince = LibraryClock::now();
    _answered = false;
    _standing = false;
}

void Node::goodbyeReceived()
{
    closeSession();
}

unsigned int Node::getMaxMessageSize() const
{
    // 0: the peer's DiscoInfo has not been seen yet.
    return _maxMessageSize ? _maxMessageSize : DEFAULT_MAX_MESSAGE_SIZE;
}

void Node::writePart(const bytes& part)
{
    queueOnConnection(part);
}

void Node::queueOnConnection(const bytes& data)
{
    if (_socket->getQueuedBytes() + data.size() <= bounds::QUEUED_WRITE_BYTES) {
        _socket->onSend(data);
        return;
    }
    // A closed connection keeps what waits for the next one, up to the bound; the rest is
    // dropped.
    if (!_socket->isOpen())
        return;
    repeatedTrace(std::string(), "Node %u failed Keep Alive ! %u bytes wait unread\n", static_cast<unsigned int>(getNodeNumber()),
               static_cast<unsigned int>(_socket->getQueuedBytes()));
    _state->onTimeout(this);
    closeSession();
}

void Node::onSend(ZynbusMessage& message)
{
    // An answer in the session: the unit has taken one of the peer's requests. Its Hello and
    // DiscoInfo (the handshake's, the keep-alives) answer nothing the peer asked.
    const unsigned short id = message.getHeader().getMessageId();
    if (_state == NodeSessionStateStarted::instance() && message.getHeader().isInformationMessage() && id != MSG_HELLO
        && id != MSG_DISCO_INFO)
        _answered = true;
    message.setFlags(static_cast<Flags>(message.getFlags() | FLAG_GUARANTEED));
    if (message.getHeader().getMessageLength() > getMaxMessageSize()) {
        _multiPart.sendMessage(this, message);
        return;
    }
    queueOnConnection(encoded(message));
}

// ---- routes

void Node::sendSession(ZynbusMessage& message)
{
    _state->onSend(this, message);
}

void Node::sendBroadcastFallback(ZynbusMessage& message)
{
    if (_connected) {
        sendSession(message);
        return;
    }
    // Without a connection, by UDP to the address the node is known at, and only where that
    // reaches its host alone. One datagram (a DiscoInfo) puts a node in the table, and any
    // other names it as its source: to the subnet's broadcast address, such an answer would go
    // to every host there.
    if (!_redirection.sendToHost(encoded(message), _peerNetworkInfo.getIpAddress()))
        repeatedTrace(std::string(), "Node %u: reply dropped, without a connection its address reaches no single host\n",
                      static_cast<unsigned int>(getNodeNumber()));
}

void Node::sendSensor(ZynbusMessage& message)
{
    Flags flags = static_cast<Flags>(message.getFlags() & ~FLAG_GUARANTEED);
    if (_peerSessionNumber != 0) {
        flags = static_cast<Flags>(flags | FLAG_SESSION);
        message.setSessionNumber(_peerSessionNumber);
    }
    message.setFlags(flags);
    _redirection.sendUdp(encoded(message), _peerNetworkInfo.getIpAddress());
}

// ---- requests on the peer

void Node::sendGetNetworkInfoResponse()
{
    GetNetworkInfoInformation reply(_host, _peerAddress, _hostSerialNumber, _hostRecord);
    _state->onSend(this, reply);
}

void Node::locate(const ZynbusAddress& target, int time)
{
    Locate request(_host, target, static_cast<unsigned short>(time), _peerSerialNumber);
    _state->onSend(this, request);
}

void Node::setPeerAddressWithDHCP(unsigned short newNode)
{
    doSetPeerAddress(newNode, NetworkInfo(true, 0, 0, 0));
}

void Node::setPeerAddress(unsigned short newNode, const STRING& ip, const STRING& mask, const STRING& gateway)
{
    unsigned int address = 0, subnet = 0, router = 0;
    util::ConvertInternetAddress::stringToULong(ip, address);
    util::ConvertInternetAddress::stringToULong(mask, subnet);
    util::ConvertInternetAddress::stringToULong(gateway, router);
    NetworkInfo record = _peerNetworkInfo;
    record.setDhcp(false);
    record.setIpAddress(address);
    record.setSubnetMask(subnet);
    record.setIpGateway(router);
    doSetPeerAddress(newNode, record);
}

void Node::doSetPeerAddress(unsigned short newNode, const NetworkInfo& record)
{
    SetAddress request(_host, _peerAddress, _peerSerialNumber, newNode, record);
    if (_connected)
        _state->onSend(this, request);
    else
        _redirection.sendMsgBuffer(encoded(request), _peerNetworkInfo.getIpAddress());
}

// ---- state-variable values

void Node::addTyped(ValueList& list, unsigned short id, unsigned char type, int value)
{
    addTypedEntry<SVInfo>(list, id, type, value);
}

void Node::addTyped(ValueList& list, unsigned short id, unsigned char type, double value)
{
    addTypedEntry<SVInfo>(list, id, type, value);
}

void Node::addTyped(ValueList& list, unsigned short id, unsigned char type, long long value)
{
    addTypedEntry<SVInfo>(list, id, type, value);
}

void Node::addTyped(ValueList& list, unsigned short id, unsigned char type, const STRING& value)
{
    addTypedEntry<SVInfo>(list, id, type, value);
}

void Node::addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, int value)
{
    addTyped(list, id, type, value);
}

void Node::addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, double value)
{
    addTyped(list, id, type, value);
}

void Node::addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, long long value)
{
    addTyped(list, id, type, value);
}

void Node::addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, const BLOCK& value)
{
    addTypedEntry<SVInfo>(list, id, type, value.getData());
}

void Node::addSVInfo(ValueList& list, const unsigned short& id, unsigned char type, const STRING& value)
{
    addTyped(list, id, type, value);
}

void Node::setSVValues(const ZynbusAddress& source, const ZynbusAddress& destination, const ValueList& values)
{
    MultiSVSet message(source, destination, values);
    sendSession(message);
}

void Node::setSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                      unsigned char type, const std::vector<unsigned char>& value)
{
    ValueList list;
    if (!addTypedEntry<SVInfo>(list, id, type, value))
        return;
    MultiSVSet message(source, destination, list);
    sendSession(message);
}

void Node::setSVValuePercent(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                             unsigned short percent)
{
    ValueList list;
    list.add(SVIDValue(id, percent));
    MultiSVSetPercent message(source, destination, list);
    sendSession(message);
}

void Node::setSensorSVValuePercent(const ZynbusAddress& source, const ZynbusAddress& destination,
                                   unsigned short id, unsigned short percent)
{
    ValueList list;
    list.add(SVIDValue(id, percent));
    MultiSVSetPercent message(source, destination, list);
    sendSensor(message);
}

void Node::provideSVValues(const ZynbusAddress& source, const ZynbusAddress& destination, const ValueList& values)
{
    MultiSVGetInformation message(source, destination, values);
    sendSession(message);
}

void Node::provideSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, const unsigned short& id,
                          unsigned char type, const std::vector<unsigned char>& value)
{
    ValueList list;
    if (!addTypedEntry<SVInfo>(list, id, type, value))
        return;
    MultiSVGetInformation message(source, destination, list);
    sendSession(message);
}

void Node::provideSVValuesPercent(const ZynbusAddress& source, const ZynbusAddress& destination,
                                  const std::vector<unsigned short>& ids, const std::vector<unsigned short>& percents)
{
    ValueList list;
    // Paired by index, as far as both lists go.
    for (std::size_t i = 0; i < ids.size() && i < percents.size(); ++i)
        list.add(SVIDValue(ids[i], percents[i]));
    MultiSVGetPercentInformation message(source, destination, list);
    sendSession(message);
}

void Node::provideSVValuesString(const ZynbusAddress& source, const ZynbusAddress& destination,
                                 const std::vector<unsigned short>& ids, const std::vector<STRING>& texts)
{
    SVIDValueStringList list;
    for (std::size_t i = 0; i < ids.size() && i < texts.size(); ++i)
        list.add(SVIDValueString(ids[i], texts[i]));
    MultiSVGetValueStringInformation message(source, destination, list);
    sendSession(message);
}

void Node::sendMultiObjectSVSetInfo(const ZynbusAddress& source, const ZynbusAddress& destination,
                                    const ObjectCollection& objects)
{
    MultiObjectSVSetInformation message(source, destination, objects);
    sendSession(message);
}

void Node::consumeSVValues(const ZynbusAddress& source, const ZynbusAddress& destination,
                           const std::vector<unsigned short>& ids)
{
    ValueList list;
    const unsigned short count = static_cast<unsigned short>(ids.size());
    for (unsigned short i = 0; i < count; ++i)
        list.add(BaseValueGroup(ids[i]));
    MultiSVGet message(source, destination, list);
    sendSession(message);
}

void Node::consumeSVValue(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id)
{
    consumeSVValues(source, destination, std::vector<unsigned short>{id});
}

} // namespace zynbuslibrary
