#include "network/agent/ZynbusClientImpl.h"

ZynbusClientImpl::ZynbusClientImpl(bool searchAllNodes) : _searchAllNodes(searchAllNodes)
{
    GetZynbusLibrary(&_library, _searchAllNodes);
    _recall = _library->getRecall();
    _eventLog = _library->getEventLog();
    _provider = _library->getProvider();
    _consumer = _library->getConsumer();
}

ZynbusClientImpl::~ZynbusClientImpl()
{
    _library->stop();
    _library->release();
}

void ZynbusClientImpl::loadLibrary()
{
    GetZynbusLibrary(&_library, _searchAllNodes);
}

void ZynbusClientImpl::releaseLibrary()
{
    _library->release();
}

void ZynbusClientImpl::startLibrary(unsigned short nodeAddress, bool dhcp, const unsigned char* macAddress,
                                    const char* ipAddress, const char* subnetMask, const char* gateway,
                                    const char* serialNumber)
{
    _library->start(nodeAddress, dhcp, macAddress, ipAddress, subnetMask, gateway, serialNumber);
}

void ZynbusClientImpl::stopLibrary()
{
    _library->stop();
}

void ZynbusClientImpl::venueRecall(int number)
{
    _recall->sendVenueRecall(number);
}

void ZynbusClientImpl::subscribeEventLog(zynbuslibrary::EventLogEventSink& sink)
{
    _eventLog->subscribe(&sink);
}

void ZynbusClientImpl::unsubscribeEventLog(zynbuslibrary::EventLogEventSink& sink)
{
    _eventLog->unsubscribe(&sink);
}

void ZynbusClientImpl::subscribeProvider(zynbuslibrary::ProviderEventSink& sink)
{
    _provider->subscribe(&sink);
}

void ZynbusClientImpl::unsubscribeProvider(zynbuslibrary::ProviderEventSink& sink)
{
    _provider->unsubscribe(&sink);
}

void ZynbusClientImpl::subscribeConsumer(zynbuslibrary::ConsumerEventSink& sink)
{
    _consumer->subscribe(&sink);
}

void ZynbusClientImpl::unsubscribeConsumer(zynbuslibrary::ConsumerEventSink& sink)
{
    _consumer->unsubscribe(&sink);
}

void ZynbusClientImpl::subscribeErrorHandler(zynbuslibrary::ErrorHandlingEventSink* sink)
{
    _library->getErrorHandling()->subscribe(sink);
}

void ZynbusClientImpl::unsubscribeErrorHandler(zynbuslibrary::ErrorHandlingEventSink* sink)
{
    _library->getErrorHandling()->unsubscribe(sink);
}

bool ZynbusClientImpl::serialNumberMatchesHostNode(const zynbuslibrary::BLOCK& serial) const
{
    const std::vector<unsigned char>& own = _library->getSerialNumber().getData();
    return serial.getData().size() == own.size() && serial.getData() == own;
}
