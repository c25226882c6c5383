// The library's one UDP endpoint on port 3804: receives the datagrams of the control
// network, sends to the limited broadcast or to addresses of the own subnet, and copies
// broadcasts to the static routes.
#pragma once

#include "network/messages/NetworkInfo.h"
#include "framework/core/PeriodicTrace.h"
#include "network/transport/Socket.h"

#include <boost/asio/ip/udp.hpp>

#include <map>
#include <mutex>
#include <vector>

namespace zynbuslibrary {

class UdpSocket;

class UdpSocketState {
public:
    virtual void onStart(UdpSocket*) {}
    virtual void onStop(UdpSocket*) {}
    virtual void onRead(UdpSocket*) {}
    virtual void onWrite(UdpSocket*) {}
    virtual void onWriteTo(UdpSocket*, unsigned int) {}
    virtual void onClose(UdpSocket*) {}
    virtual const STRING& getName() const = 0;

    static UdpSocketState* instance();
    static void changeState(UdpSocket* socket, UdpSocketState* next, bool trace);

protected:
    ~UdpSocketState() = default;
};

class UdpSocketStateStopped : public UdpSocketState {
public:
    void onStart(UdpSocket* socket) override;
    const STRING& getName() const override;
    static UdpSocketStateStopped* instance();
};

class UdpSocketStateStarted : public UdpSocketState {
public:
    void onStop(UdpSocket* socket) override;
    void onRead(UdpSocket* socket) override;
    void onWrite(UdpSocket* socket) override;
    void onWriteTo(UdpSocket* socket, unsigned int ipAddress) override;
    const STRING& getName() const override;
    static UdpSocketStateStarted* instance();
};

class UdpSocket : public Socket {
public:
    static constexpr unsigned short PORT = 3804;
    static constexpr std::size_t RECEIVE_BUFFER_SIZE = 65535;
    // Datagrams kept while the socket is stopped; older ones are dropped.
    static constexpr std::size_t MAX_QUEUED = 256;
    // Sends of one datagram that may fail for a passing reason before it is dropped.
    static constexpr unsigned int MAX_SEND_ATTEMPTS = 3;

    explicit UdpSocket(io_service& ioService);
    ~UdpSocket() override;

    void setNetworkInfo(const NetworkInfo& info) { _networkInfo = info; }
    const NetworkInfo& getNetworkInfo() const { return _networkInfo; }

    void start(const STRING& address) override;
    void stop() override;
    // To the limited broadcast and every static route.
    void onSend(const bytes& message) override;
    // To the address when it lies in the own subnet, else as onSend.
    virtual void onSendTo(const bytes& message, unsigned int ipAddress);
    // To the address alone, when a datagram there reaches that one host: a host of the own
    // subnet (not its network or broadcast address), or a static route. False, and nothing
    // sent, for any other address: outside the subnet, onSendTo would broadcast it.
    virtual bool onSendToHost(const bytes& message, unsigned int ipAddress);
    // Sends every queued datagram to its own destination and, for a broadcast, to the static
    // routes, each at most once. A destination that a send cannot reach while the host stays
    // as it is (no route, a blackhole, not allowed, too long...) is given up at once and the
    // rest go on; one that fails for a passing reason keeps the datagram at the front for the
    // next write, which sends it only where it has not gone yet, at most MAX_SEND_ATTEMPTS
    // times, and the socket restarts.
    void writeData() override;
    virtual void writeData(unsigned int ipAddress);
    void processData() override;
    bool initialize() override;
    void communicationError() override;
    void attemptRestart();
    virtual void close();
    virtual void resetReadBuffer(unsigned int count);

    // A route to an address that reaches more than one host (0.0.0.0, the limited broadcast,
    // a multicast group) is refused (false); one that is the own subnet's network or broadcast
    // address is kept but never sent to.
    bool addStaticRoute(const STRING& address);
    bool deleteStaticRoute(const STRING& address);
    void clearStaticRoutes();
    std::size_t getStaticRouteCount();
    // Sends the bytes once to every static route; every route is tried, and the first
    // failure is thrown at the end of the walk.
    void sendToStaticRoutes(const bytes& message);
    // How often a failed destination is named in the trace: once per destination and error
    // in this period, with the count of the failures in between.
    static constexpr unsigned int SEND_TRACE_PERIOD_MS = 60000;

    void setSocketState(UdpSocketState* next, bool trace);
    UdpSocketState* getState() const { return _state; }
    // Why the last start left the socket stopped ("bind: Address already in use"); empty
    // after a start that bound it.
    const STRING& getStartFailure() const { return _startFailure; }
    void setStartFailure(const STRING& text) { _startFailure = text; }
    // Whether a send failed in a way that neither sending again nor reopening the socket
    // mends while the host's routes and addresses stay as they are: every error but those of
    // a passing shortage or of the socket itself.
    static bool isUnreachable(const boost::system::error_code& error);
    // Whether a datagram or connection to `address` would reach more than one host: 0.0.0.0,
    // the limited broadcast, a multicast group, or the network or broadcast address of the
    // subnet of `own` (a subnet of one or two addresses has neither). Nothing that came from
    // outside the unit is ever sent there.
    static bool reachesManyHosts(unsigned int address, const NetworkInfo& own);
    std::size_t getQueuedDatagrams() const { return _datagrams.size(); }
    // The IPv4 address (host order) the datagram being handed to the sink came from; 0
    // outside that hand-over.
    unsigned int getSenderAddress() const { return _sender; }
    // Takes one received datagram from the IPv4 address `from`: a complete message goes to
    // the sink.
    void datagramReceived(const unsigned char* data, std::size_t count, unsigned int from = 0);
    bool readMessage();
    void receive();

protected:
    // One send of the bytes; a failure throws boost::system::system_error.
    virtual void sendTo(const bytes& message, const boost::asio::ip::udp::endpoint& destination);

private:
    void queue(const bytes& message, bool toAddress, unsigned int address);
    // Sends the datagram where it has not gone yet: its destination and, for a broadcast,
    // the static routes. Destinations that cannot be reached are given up; the error of the
    // first send that failed for a passing reason, or none.
    boost::system::error_code sendDatagram(Datagram& datagram);
    // One send to one destination; false when it failed for a passing reason, whose error is
    // then kept in `passing` unless one is kept already.
    bool sendOnce(const bytes& message, const boost::asio::ip::udp::endpoint& destination,
                  boost::system::error_code& passing);
    // Names a failed destination in the trace, once per destination and error per period.
    void traceFailure(const boost::asio::ip::udp::endpoint& destination, const boost::system::error_code& error,
                      const char* outcome);
    void onReceive(const boost::system::error_code& error, std::size_t count, const std::shared_ptr<bool>& alive,
                   const std::shared_ptr<bytes>& buffer);

    boost::asio::ip::udp::socket _socket;
    boost::asio::ip::udp::endpoint _localEndpoint;
    boost::asio::ip::udp::endpoint _senderEndpoint;
    std::shared_ptr<bytes> _receiveBuffer;
    bytes _message;
    UdpSocketState* _state;
    STRING _startFailure;
    boost::asio::ip::udp::endpoint _broadcastEndpoint;
    NetworkInfo _networkInfo;
    std::vector<boost::asio::ip::udp::endpoint> _staticRoutes;
    std::mutex _routeMutex;
    // A receive is outstanding.
    bool _receiving = false;
    // Failed destinations named in the trace, once per destination and error per period.
    Vorn::PeriodicTrace _failureTrace{std::chrono::milliseconds(SEND_TRACE_PERIOD_MS), stdout, 1};
    unsigned int _sender = 0;
};

} // namespace zynbuslibrary
