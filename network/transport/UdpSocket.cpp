#include "network/transport/UdpSocket.h"

#include "network/messages/MessageHeader.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace zynbuslibrary {

using boost::asio::ip::udp;

namespace {

const char* const BroadcastAddress = "255.255.255.255";

// Runs one named step of the socket layer; a failure becomes the library exception
// "step: message".
template <class Step>
void namedStep(const char* name, Step step)
{
    try {
        step();
    } catch (const boost::system::system_error& e) {
        throw NetworkExceptionImpl(std::string(name) + ": " + e.code().message());
    }
}

udp::endpoint endpointOf(unsigned int ipAddress)
{
    return udp::endpoint(boost::asio::ip::address_v4(ipAddress), UdpSocket::PORT);
}

} // namespace

constexpr unsigned short UdpSocket::PORT;
constexpr std::size_t UdpSocket::RECEIVE_BUFFER_SIZE;
constexpr std::size_t UdpSocket::MAX_QUEUED;
constexpr unsigned int UdpSocket::MAX_SEND_ATTEMPTS;

// ---- states

UdpSocketState* UdpSocketState::instance()
{
    return UdpSocketStateStopped::instance();
}

void UdpSocketState::changeState(UdpSocket* socket, UdpSocketState* next, bool trace)
{
    socket->setSocketState(next, trace);
}

UdpSocketStateStopped* UdpSocketStateStopped::instance()
{
    static UdpSocketStateStopped* state = new UdpSocketStateStopped;
    return state;
}

const STRING& UdpSocketStateStopped::getName() const
{
    static const STRING* name = new STRING("Stopped");
    return *name;
}

void UdpSocketStateStopped::onStart(UdpSocket* socket)
{
    try {
        socket->initialize();
        socket->setStartFailure(STRING());
        changeState(socket, UdpSocketStateStarted::instance(), false);
    } catch (const NetworkException& e) {
        socket->setStartFailure(e.getErrorText());
        socket->close();
    }
}

UdpSocketStateStarted* UdpSocketStateStarted::instance()
{
    static UdpSocketStateStarted* state = new UdpSocketStateStarted;
    return state;
}

const STRING& UdpSocketStateStarted::getName() const
{
    static const STRING* name = new STRING("Started");
    return *name;
}

void UdpSocketStateStarted::onStop(UdpSocket* socket)
{
    try {
        socket->close();
    } catch (const NetworkException&) {
    }
    changeState(socket, UdpSocketStateStopped::instance(), true);
}

void UdpSocketStateStarted::onRead(UdpSocket* socket)
{
    try {
        if (socket->readMessage())
            socket->processData();
    } catch (const NetworkException&) {
        socket->communicationError();
    }
}

void UdpSocketStateStarted::onWrite(UdpSocket* socket)
{
    socket->writeData();
}

void UdpSocketStateStarted::onWriteTo(UdpSocket* socket, unsigned int ipAddress)
{
    socket->writeData(ipAddress);
}

// ---- socket

UdpSocket::UdpSocket(io_service& ioService)
    : Socket(ioService), _socket(ioService), _receiveBuffer(std::make_shared<bytes>(RECEIVE_BUFFER_SIZE, 0)),
      _state(UdpSocketStateStopped::instance()),
      _broadcastEndpoint(boost::asio::ip::make_address_v4(BroadcastAddress), PORT)
{
}

UdpSocket::~UdpSocket()
{
    boost::system::error_code ignored;
    if (_socket.is_open())
        _socket.close(ignored);
}

void UdpSocket::start(const STRING& address)
{
    _address = address;
    _state->onStart(this);
}

void UdpSocket::stop()
{
    _state->onStop(this);
}

void UdpSocket::queue(const bytes& message, bool toAddress, unsigned int address)
{
    if (_datagrams.size() >= MAX_QUEUED) {
        repeatedTrace(std::string(), "UDP socket queue full: oldest datagram dropped\n");
        _datagrams.pop_front();
    }
    Datagram datagram;
    datagram.data = message;
    datagram.toAddress = toAddress;
    datagram.address = address;
    _datagrams.push_back(std::move(datagram));
}

void UdpSocket::onSend(const bytes& message)
{
    queue(message, false, 0);
    _state->onWrite(this);
}

void UdpSocket::onSendTo(const bytes& message, unsigned int ipAddress)
{
    const unsigned int mask = _networkInfo.getSubnetMask();
    if ((ipAddress & mask) != (_networkInfo.getIpAddress() & mask)) {
        queue(message, false, 0);
        _state->onWrite(this);
    } else {
        queue(message, true, ipAddress);
        _state->onWriteTo(this, ipAddress);
    }
}

bool UdpSocket::onSendToHost(const bytes& message, unsigned int ipAddress)
{
    if (ipAddress == 0 || reachesManyHosts(ipAddress, _networkInfo))
        return false;
    const unsigned int mask = _networkInfo.getSubnetMask();
    if ((ipAddress & mask) != (_networkInfo.getIpAddress() & mask)) {
        std::lock_guard<std::mutex> lock(_routeMutex);
        if (std::find(_staticRoutes.begin(), _staticRoutes.end(), endpointOf(ipAddress)) == _staticRoutes.end())
            return false;
    }
    queue(message, true, ipAddress);
    _state->onWriteTo(this, ipAddress);
    return true;
}

void UdpSocket::sendTo(const bytes& message, const udp::endpoint& destination)
{
    _socket.send_to(boost::asio::buffer(message), destination);
}

bool UdpSocket::sendOnce(const bytes& message, const udp::endpoint& destination, boost::system::error_code& passing)
{
    try {
        sendTo(message, destination);
        return true;
    } catch (const boost::system::system_error& e) {
        if (isUnreachable(e.code())) {
            traceFailure(destination, e.code(), "datagram dropped");
            return true;
        }
        traceFailure(destination, e.code(), "to be sent again");
        if (!passing)
            passing = e.code();
        return false;
    }
}

boost::system::error_code UdpSocket::sendDatagram(Datagram& datagram)
{
    boost::system::error_code passing;
    if (!datagram.destinationDone)
        datagram.destinationDone =
            sendOnce(datagram.data, datagram.toAddress ? endpointOf(datagram.address) : _broadcastEndpoint, passing);
    // A broadcast, limited or of the own subnet, is copied to the static routes; a datagram
    // to one address (a static route's among them) is not, whatever became of it.
    const unsigned int mask = _networkInfo.getSubnetMask();
    const bool inSubnet = ((datagram.address ^ _networkInfo.getIpAddress()) & mask) == 0;
    if (datagram.toAddress && (!inSubnet || (datagram.address & ~mask) != ~mask))
        return passing;
    std::lock_guard<std::mutex> lock(_routeMutex);
    for (const auto& route : _staticRoutes) {
        const unsigned int address = route.address().to_v4().to_uint();
        if (reachesManyHosts(address, _networkInfo) ||
            std::find(datagram.routesDone.begin(), datagram.routesDone.end(), address) != datagram.routesDone.end())
            continue;
        if (sendOnce(datagram.data, route, passing))
            datagram.routesDone.push_back(address);
    }
    return passing;
}

void UdpSocket::traceFailure(const udp::endpoint& destination, const boost::system::error_code& error,
                             const char* outcome)
{
    const std::string address = destination.address().to_string();
    _failureTrace.trace(address + " " + std::to_string(error.value()),
                        "send_to: " + error.message() + ": " + address + ", " + outcome,
                        Vorn::PeriodicTrace::Clock::time_point(LibraryClock::now().time_since_epoch()));
}

bool UdpSocket::isUnreachable(const boost::system::error_code& error)
{
    namespace e = boost::asio::error;
    // A shortage passes; a socket that broke is mended by opening it again.
    const bool passing = error == e::no_buffer_space || error == e::no_memory || error == e::would_block ||
                         error == e::try_again || error == e::interrupted;
    const bool ofTheSocket = error == e::bad_descriptor || error == e::not_socket || error == e::shut_down ||
                             error == e::broken_pipe || error == e::not_connected;
    return !passing && !ofTheSocket;
}

bool UdpSocket::reachesManyHosts(unsigned int address, const NetworkInfo& own)
{
    if (address == 0 || address == 0xFFFFFFFFu || (address >> 28) == 0xE)
        return true;
    const unsigned int mask = own.getSubnetMask();
    if (~mask <= 1 || ((address ^ own.getIpAddress()) & mask) != 0)
        return false;
    const unsigned int host = address & ~mask;
    return host == 0 || host == ~mask;
}

void UdpSocket::writeData()
{
    // A datagram leaves the queue once every destination of it is served or given up. A
    // destination this host cannot reach (no route, a blackhole, not allowed, too long) would
    // fail the same way at every write: it is given up at once, and the rest go on. A send
    // that fails for another reason keeps the datagram at the front, to go again before the
    // newer ones, with the next write, only where it has not gone yet, while the socket
    // restarts; after MAX_SEND_ATTEMPTS such failures it is dropped, so that it cannot hold
    // the others back for ever.
    while (!_datagrams.empty()) {
        Datagram& datagram = _datagrams.front();
        const boost::system::error_code error = sendDatagram(datagram);
        if (!error) {
            _datagrams.pop_front();
            continue;
        }
        if (++datagram.failures >= MAX_SEND_ATTEMPTS) {
            repeatedTrace(std::string(), "send_to: %s, datagram dropped after %u attempts\n", error.message().c_str(), MAX_SEND_ATTEMPTS);
            _datagrams.pop_front();
            continue;
        }
        communicationError();
        return;
    }
}

void UdpSocket::writeData(unsigned int)
{
    writeData();
}

void UdpSocket::sendToStaticRoutes(const bytes& message)
{
    std::lock_guard<std::mutex> lock(_routeMutex);
    boost::system::error_code first;
    for (const auto& route : _staticRoutes) {
        if (reachesManyHosts(route.address().to_v4().to_uint(), _networkInfo))
            continue;
        try {
            sendTo(message, route);
        } catch (const boost::system::system_error& e) {
            if (!first)
                first = e.code();
        }
    }
    if (first)
        throw boost::system::system_error(first);
}

bool UdpSocket::addStaticRoute(const STRING& address)
{
    udp::endpoint route(boost::asio::ip::make_address_v4(address.c_str()), PORT);
    if (reachesManyHosts(route.address().to_v4().to_uint(), NetworkInfo()))
        return false;
    std::lock_guard<std::mutex> lock(_routeMutex);
    if (std::find(_staticRoutes.begin(), _staticRoutes.end(), route) != _staticRoutes.end())
        return false;
    _staticRoutes.push_back(route);
    return true;
}

bool UdpSocket::deleteStaticRoute(const STRING& address)
{
    udp::endpoint route(boost::asio::ip::make_address_v4(address.c_str()), PORT);
    std::lock_guard<std::mutex> lock(_routeMutex);
    auto it = std::find(_staticRoutes.begin(), _staticRoutes.end(), route);
    if (it == _staticRoutes.end())
        return false;
    _staticRoutes.erase(it);
    return true;
}

void UdpSocket::clearStaticRoutes()
{
    std::lock_guard<std::mutex> lock(_routeMutex);
    _staticRoutes.clear();
}

std::size_t UdpSocket::getStaticRouteCount()
{
    std::lock_guard<std::mutex> lock(_routeMutex);
    return _staticRoutes.size();
}

bool UdpSocket::initialize()
{
    _localEndpoint = udp::endpoint(boost::asio::ip::address_v4::any(), PORT);
    namedStep("open", [this] {
        if (_socket.is_open())
            throw boost::system::system_error(boost::asio::error::already_open);
        _socket.open(udp::v4());
    });
    namedStep("set_option", [this] { _socket.set_option(boost::asio::socket_base::reuse_address(true)); });
    namedStep("bind", [this] { _socket.bind(_localEndpoint); });
    namedStep("set_option", [this] { _socket.set_option(boost::asio::socket_base::broadcast(true)); });
    receive();
    return true;
}

void UdpSocket::receive()
{
    std::shared_ptr<bool> alive = _alive;
    std::shared_ptr<bytes> buffer = _receiveBuffer;
    _receiving = true;
    _socket.async_receive_from(boost::asio::buffer(*buffer), _senderEndpoint,
                               [this, alive, buffer](const boost::system::error_code& error, std::size_t count) {
                                   if (*alive) // the object may be gone
                                       onReceive(error, count, alive, buffer);
                               });
}

void UdpSocket::onReceive(const boost::system::error_code& error, std::size_t count,
                          const std::shared_ptr<bool>& alive, const std::shared_ptr<bytes>& buffer)
{
    if (!*alive)
        return;
    if (error == boost::asio::error::operation_aborted || !_socket.is_open()) {
        repeatedTrace(std::string(), "onReceive(): other error\n");
        return;
    }
    _receiving = false;
    if (!error && count > 0 && _senderEndpoint.address() != _localEndpoint.address()) {
        const boost::asio::ip::address from = _senderEndpoint.address();
        datagramReceived(buffer->data(), count, from.is_v4() ? from.to_v4().to_uint() : 0);
    }
    // Every other outcome (an empty datagram, a passing receive error) keeps the socket
    // listening, unless the handling above stopped it.
    if (*alive && !_receiving && _socket.is_open() && _state == UdpSocketStateStarted::instance())
        receive();
}

void UdpSocket::datagramReceived(const unsigned char* data, std::size_t count, unsigned int from)
{
    _message.assign(data, data + count);
    _sender = from;
    _state->onRead(this);
    _sender = 0;
    _message.clear();
}

bool UdpSocket::readMessage()
{
    if (_message.size() >= 6 && MessageHeader::getMessageLength(_message) == _message.size())
        return true;
    _message.clear();
    return false;
}

void UdpSocket::processData()
{
    try {
        if (_sink)
            _sink->messageReceived(_message, this);
    } catch (...) {
    }
    _message.clear();
}

void UdpSocket::communicationError()
{
    stop();
    attemptRestart();
}

void UdpSocket::attemptRestart()
{
    if (_state == UdpSocketStateStopped::instance()) {
        debugTrace("Restarting UDP socket\n");
        _state->onStart(this);
    }
}

void UdpSocket::close()
{
    _receiving = false;
    namedStep("cancel", [this] { _socket.cancel(); });
    boost::system::error_code ignored;
    _socket.shutdown(udp::socket::shutdown_both, ignored);
    namedStep("close", [this] { _socket.close(); });
}

void UdpSocket::resetReadBuffer(unsigned int count)
{
    if (count > _receiveBuffer->size())
        throw std::out_of_range("resetReadBuffer");
    std::fill(_receiveBuffer->begin(), _receiveBuffer->begin() + count, 0);
}

void UdpSocket::setSocketState(UdpSocketState* next, bool trace)
{
    if (trace)
        debugTrace("changed UDP socket state from %s to %s\n", _state->getName().c_str(), next->getName().c_str());
    _state = next;
}

} // namespace zynbuslibrary
