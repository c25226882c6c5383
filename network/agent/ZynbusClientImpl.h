// The application's handle on the protocol library: takes a reference on the process-wide
// library object, caches its interfaces and forwards each operation to one library call.
#pragma once

#include "network/transport/ZynbusLibrary.h"

class ZynbusClientImpl {
public:
    explicit ZynbusClientImpl(bool searchAllNodes);
    // Stops the library and gives the reference back. Virtual: the class has virtual
    // members, and owners delete it through this type.
    virtual ~ZynbusClientImpl();
    ZynbusClientImpl(const ZynbusClientImpl&) = delete;
    ZynbusClientImpl& operator=(const ZynbusClientImpl&) = delete;

    void loadLibrary();
    void releaseLibrary();
    void startLibrary(unsigned short nodeAddress, bool dhcp, const unsigned char* macAddress, const char* ipAddress,
                      const char* subnetMask, const char* gateway, const char* serialNumber);
    void stopLibrary();
    bool isLibraryStarted() const { return _library->isStarted(); }
    void venueRecall(int number);
    void subscribeEventLog(zynbuslibrary::EventLogEventSink& sink);
    void unsubscribeEventLog(zynbuslibrary::EventLogEventSink& sink);
    void subscribeProvider(zynbuslibrary::ProviderEventSink& sink);
    void unsubscribeProvider(zynbuslibrary::ProviderEventSink& sink);
    void subscribeConsumer(zynbuslibrary::ConsumerEventSink& sink);
    void unsubscribeConsumer(zynbuslibrary::ConsumerEventSink& sink);
    virtual void subscribeErrorHandler(zynbuslibrary::ErrorHandlingEventSink* sink);
    virtual void unsubscribeErrorHandler(zynbuslibrary::ErrorHandlingEventSink* sink);
    // True when the block has the library's serial number's length and bytes.
    bool serialNumberMatchesHostNode(const zynbuslibrary::BLOCK& serial) const;

    zynbuslibrary::Provider* getProvider() const { return _provider; }
    zynbuslibrary::Recall* getRecall() const { return _recall; }
    zynbuslibrary::Consumer* getConsumer() const { return _consumer; }
    zynbuslibrary::ZynbusLibrary* getLibrary() const { return _library; }

private:
    zynbuslibrary::ZynbusLibrary* _library = nullptr;
    zynbuslibrary::Recall* _recall = nullptr;
    zynbuslibrary::EventLog* _eventLog = nullptr;
    zynbuslibrary::Provider* _provider = nullptr;
    zynbuslibrary::Consumer* _consumer = nullptr;
    bool _searchAllNodes;
};
