// The protocol library's entry object: owns the I/O service, sockets, node table and
// services, holds the unit's address, network record and serial number, and runs the
// network thread on which all socket, timer and peer work happens.
#pragma once

#include "network/messages/NetworkInfo.h"
#include "network/messages/ZynbusAddress.h"
#include "network/transport/Consumer.h"
#include "network/transport/MessageHandler.h"
#include "network/transport/Nodes.h"
#include "network/transport/Provider.h"
#include "network/transport/Recall.h"
#include "network/transport/Services.h"
#include "network/transport/UdpSocket.h"

#include <boost/asio/executor_work_guard.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zynbuslibrary {

class ZynbusLibrary {
public:
    virtual void start(unsigned short nodeAddress, bool dhcp, const unsigned char* macAddress, const char* ipAddress,
                       const char* subnetMask, const char* gateway, const char* serialNumber) = 0;
    virtual void stop() = 0;
    virtual bool isStarted() const = 0;
    virtual void release() = 0;
    virtual EventLog* getEventLog() = 0;
    virtual ErrorHandling* getErrorHandling() = 0;
    virtual Provider* getProvider() = 0;
    virtual Recall* getRecall() = 0;
    virtual Consumer* getConsumer() = 0;
    virtual io_service& getIoService() = 0;
    virtual const BLOCK& getSerialNumber() = 0;
    virtual void addStaticRoute(const STRING& address) = 0;
    virtual void deleteStaticRoute(const STRING& address) = 0;
    virtual void clearStaticRoutes() = 0;

protected:
    virtual ~ZynbusLibrary() = default;
};

// Shared with the provider and the consumer: calls made on the network thread act at
// once, calls from other threads are posted to it.
struct DispatchUtil {
    explicit DispatchUtil(io_service& service) : ioService(service) {}
    io_service& ioService;
    std::atomic<std::thread::id> threadId{std::thread::id()};
    std::atomic<bool> threadIdValid{false};

    bool onNetworkThread() const { return threadIdValid.load() && threadId.load() == std::this_thread::get_id(); }
};

class ZynbusLibraryImpl : public ZynbusLibrary {
public:
    explicit ZynbusLibraryImpl(bool searchPeriodically);
    ~ZynbusLibraryImpl() override;

    void start(unsigned short nodeAddress, bool dhcp, const unsigned char* macAddress, const char* ipAddress,
               const char* subnetMask, const char* gateway, const char* serialNumber) override;
    void stop() override;
    bool isStarted() const override;
    void release() override;
    EventLog* getEventLog() override { return &_eventLog; }
    ErrorHandling* getErrorHandling() override { return &_errorHandling; }
    Provider* getProvider() override { return _provider->getProvider(); }
    Recall* getRecall() override { return _recall.getRecall(); }
    Consumer* getConsumer() override { return _consumer->getConsumer(); }
    io_service& getIoService() override { return _ioService; }
    const BLOCK& getSerialNumber() override { return _serialNumber; }
    void addStaticRoute(const STRING& address) override { _udpSocket.addStaticRoute(address); }
    void deleteStaticRoute(const STRING& address) override { _udpSocket.deleteStaticRoute(address); }
    void clearStaticRoutes() override { _udpSocket.clearStaticRoutes(); }

    void addRef() { ++_references; }
    int getReferenceCount() const { return _references; }

    // What the library's parts need of each other.
    ErrorHandlingImpl& errorHandling() { return _errorHandling; }
    MessageHandler& getMessageHandler() { return _messageHandler; }
    Nodes& getNodes() { return _nodes; }
    UdpSocket& getUdpSocket() { return _udpSocket; }
    DispatchUtil& getDispatchUtil() { return _dispatchUtil; }
    const ZynbusAddressImpl& getHostAddress() const { return _hostAddress; }
    const NetworkInfo& getHostNetworkInfo() const { return _hostNetworkInfo; }
    const STRING& getLocalAddress() const { return _localAddress; }

    static void createSerialNumber(const STRING& text, BLOCK& serialNumber);

private:
    void zynbusThread(unsigned int generation);
    void initializeThread();
    void uninitializeThread();
    void onStart();
    void onStop(unsigned int generation);

    int _references = 0;
    std::thread* _thread = nullptr;
    mutable std::mutex _stateMutex;
    std::condition_variable _stateCondition;
    bool _started = false;
    bool _startFailed = false;
    io_service _ioService;
    UdpSocket _udpSocket;
    BLOCK _serialNumber;
    ZynbusAddressImpl _hostAddress;
    NetworkInfo _hostNetworkInfo;
    MessageHandler _messageHandler;
    Nodes _nodes;
    STRING _localAddress;
    DispatchUtil _dispatchUtil;
    EventLogImpl _eventLog;
    ErrorHandlingImpl _errorHandling;
    ProviderImpl* _provider;
    ConsumerImpl* _consumer;
    RecallImpl _recall;
    // Keeps the I/O service running while the library is started.
    std::unique_ptr<boost::asio::executor_work_guard<io_service::executor_type>> _work;
    // Counts the network threads, so that a stop step meant for one never reaches another.
    std::atomic<unsigned int> _generation{0};
};

} // namespace zynbuslibrary

// The process's one library object, with a reference added for the caller.
extern "C" void GetZynbusLibrary(zynbuslibrary::ZynbusLibrary** library, bool searchPeriodically);
