#include "network/transport/ZynbusLibrary.h"

#include "network/messages/ConvertInternetAddress.h"
#include "network/messages/MessageHeader.h"

#include <boost/asio/post.hpp>

#include <csignal>
#include <cstring>
#include <exception>

namespace zynbuslibrary {

namespace {

ZynbusLibraryImpl* theLibrary = nullptr;

// Writes to a closed socket fail with an error instead of ending the process.
bool ignoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool isBigEndianHost()
{
    const unsigned int one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first != 1;
}

} // namespace

ZynbusLibraryImpl::ZynbusLibraryImpl(bool searchPeriodically)
    : _ioService((ignoreBrokenPipe(), 1)), _udpSocket(_ioService), _messageHandler(),
      _nodes(_ioService, _messageHandler, _udpSocket, _hostAddress, _hostNetworkInfo, _serialNumber,
             searchPeriodically),
      _dispatchUtil(_ioService), _eventLog(_messageHandler),
      _provider(DefaultProviderFactory::current().MakeProvider(_messageHandler, _nodes, _dispatchUtil)),
      _consumer(DefaultConsumerFactory::current().MakeConsumer(_messageHandler, _nodes, _hostAddress, _dispatchUtil)),
      _recall(_udpSocket, _hostAddress, _dispatchUtil)
{
}

ZynbusLibraryImpl::~ZynbusLibraryImpl()
{
    stop();
    if (_thread) {
        _thread->join();
        delete _thread;
        _thread = nullptr;
    }
    DefaultConsumerFactory::current().DestroyConsumer(_consumer);
    DefaultProviderFactory::current().DestroyProvider(_provider);
}

void ZynbusLibraryImpl::release()
{
    if (--_references == 0) {
        if (theLibrary == this)
            theLibrary = nullptr;
        delete this;
    }
}

bool ZynbusLibraryImpl::isStarted() const
{
    std::lock_guard<std::mutex> lock(_stateMutex);
    return _started;
}

void ZynbusLibraryImpl::createSerialNumber(const STRING& text, BLOCK& serialNumber)
{
    BLOCK values;
    values.setValueFromString(text);
    const std::vector<unsigned char>& read = values.getData();
    std::vector<unsigned char> number(16, 0);
    for (std::size_t k = 0; k < 16 && k < read.size(); ++k)
        number[15 - k] = read[k];
    serialNumber.setData(number);
}

void ZynbusLibraryImpl::start(unsigned short nodeAddress, bool dhcp, const unsigned char* macAddress,
                              const char* ipAddress, const char* subnetMask, const char* gateway,
                              const char* serialNumber)
{
    if (isBigEndianHost()) {
        _errorHandling.onError(
            "Please Compile ZynBus Library for Big-Endian target. (Add __BIGENDIAN__ compile definition).\n");
        return;
    }
    if (isStarted()) {
        _errorHandling.onError("Zynbus library is started already. Do not call start twice!\n");
        return;
    }
    unsigned int ip = 0;
    unsigned int mask = 0;
    unsigned int gatewayAddress = 0;
    util::ConvertInternetAddress::stringToULong(STRING(ipAddress), ip);
    util::ConvertInternetAddress::stringToULong(STRING(subnetMask), mask);
    if (gateway && *gateway)
        util::ConvertInternetAddress::stringToULong(STRING(gateway), gatewayAddress);
    if (nodeAddress == 0 || nodeAddress == 0xFFFF) {
        _errorHandling.onError("Zynbus node address should be in range 1..65534\n");
        return;
    }
    _hostAddress.setNode(nodeAddress);
    _hostNetworkInfo = NetworkInfo(dhcp, macAddress, ip, mask, gatewayAddress);
    _localAddress = STRING(ipAddress);
    createSerialNumber(STRING(serialNumber ? serialNumber : ""), _serialNumber);

    initializeThread();

    bool failed;
    {
        std::unique_lock<std::mutex> lock(_stateMutex);
        _stateCondition.wait(lock, [this] { return _started || _startFailed; });
        failed = _startFailed;
    }
    if (failed) {
        _errorHandling.onError("Error starting Zynbus");
        // The thread has ended; a later start may try again.
        _thread->join();
        delete _thread;
        _thread = nullptr;
        std::lock_guard<std::mutex> lock(_stateMutex);
        _startFailed = false;
        _started = false;
    }
}

void ZynbusLibraryImpl::initializeThread()
{
    if (_thread)
        return;
    const unsigned int generation = ++_generation;
    _work = std::make_unique<boost::asio::executor_work_guard<io_service::executor_type>>(_ioService.get_executor());
    _thread = new std::thread([this, generation] { zynbusThread(generation); });
}

void ZynbusLibraryImpl::uninitializeThread()
{
    if (!_thread)
        return;
    if (std::this_thread::get_id() == _thread->get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    const unsigned int generation = _generation.load();
    boost::asio::post(_ioService, [this, generation] { onStop(generation); });
    _thread->join();
    delete _thread;
    _thread = nullptr;
}

void ZynbusLibraryImpl::stop()
{
    if (!isStarted())
        return;
    uninitializeThread();
    std::lock_guard<std::mutex> lock(_stateMutex);
    _started = false;
}

void ZynbusLibraryImpl::zynbusThread(unsigned int generation)
{
    _ioService.restart();
    try {
        onStart();
    } catch (const Exception& e) {
        _errorHandling.onError(e.getErrorText());
        _work.reset();
        return;
    } catch (const std::exception& e) {
        _errorHandling.onError(STRING(e.what()));
        _work.reset();
        return;
    } catch (...) {
        _errorHandling.onError(STRING("Network error"));
        _work.reset();
        return;
    }
    // Every failure of a handler is reported and the loop goes on: only the stop step of
    // this thread's own generation ends it.
    while (_generation.load() == generation && !_ioService.stopped()) {
        try {
            _ioService.run();
        } catch (const Exception& e) {
            _errorHandling.onError(e.getErrorText());
        } catch (const std::exception& e) {
            _errorHandling.onError(STRING(e.what()));
        } catch (...) {
            _errorHandling.onError(STRING("Network error"));
        }
    }
    _nodes.clear();
}

void ZynbusLibraryImpl::onStart()
{
    try {
        if (!_dispatchUtil.threadIdValid.load()) {
            _dispatchUtil.threadId.store(std::this_thread::get_id());
            _dispatchUtil.threadIdValid.store(true);
        }
        MessageHeader::resetSequenceNumber();
        _nodes.onStart(_localAddress);
        std::lock_guard<std::mutex> lock(_stateMutex);
        _started = true;
        _stateCondition.notify_all();
    } catch (...) {
        // Leave nothing half open for the next start.
        try {
            _nodes.onStop();
        } catch (...) {
        }
        _dispatchUtil.threadIdValid.store(false);
        _dispatchUtil.threadId.store(std::thread::id());
        std::lock_guard<std::mutex> lock(_stateMutex);
        _startFailed = true;
        _stateCondition.notify_all();
        throw;
    }
}

void ZynbusLibraryImpl::onStop(unsigned int generation)
{
    if (generation != _generation.load())
        return;
    try {
        _nodes.onStop();
    } catch (const Exception& e) {
        _errorHandling.onError(e.getErrorText());
    } catch (const std::exception& e) {
        _errorHandling.onError(STRING(e.what()));
    }
    _dispatchUtil.threadIdValid.store(false);
    _dispatchUtil.threadId.store(std::thread::id());
    _work.reset();
    _ioService.stop();
}

} // namespace zynbuslibrary

extern "C" void GetZynbusLibrary(zynbuslibrary::ZynbusLibrary** library, bool searchPeriodically)
{
    using zynbuslibrary::theLibrary;
    if (!theLibrary)
        theLibrary = new zynbuslibrary::ZynbusLibraryImpl(searchPeriodically);
    theLibrary->addRef();
    *library = theLibrary;
}
