#include "network/transport/StartupSequence.h"

#include "network/messages/DiscoveryMessages.h"
#include "network/transport/UnicastRedirection.h"

namespace zynbuslibrary {

constexpr unsigned int StartupSequence::PERIOD_MS;
constexpr unsigned int StartupSequence::ANNOUNCEMENTS;

StartupSequence::StartupSequence(io_service& ioService, UdpSocket& socket, const ZynbusAddress& host,
                                 const NetworkInfo& hostRecord, const BLOCK& serialNumber)
    : _ioService(ioService), _socket(socket), _host(host), _hostRecord(hostRecord), _serialNumber(serialNumber),
      _timer(ioService)
{
    _timer.subscribe(this);
}

StartupSequence::~StartupSequence()
{
    _timer.unsubscribe(this);
}

void StartupSequence::run()
{
    if (_running)
        return;
    _subnetBroadcast = _hostRecord.getIpAddress() | ~_hostRecord.getSubnetMask();
    _running = true;
    if (!_timer.running) {
        _timer.wait(PERIOD_MS);
        _timer.running = true;
    }
}

void StartupSequence::end()
{
    _running = false;
    _sent = 0;
    if (_timer.running) {
        _timer.cancel();
        _timer.running = false;
    }
}

void StartupSequence::stop()
{
    if (_running)
        end();
}

void StartupSequence::onTimeout(const Timer&)
{
    if (_sent < ANNOUNCEMENTS) {
        ++_sent;
        sendDiscoInfo();
    } else if (_running) {
        end();
    }
}

void StartupSequence::sendDiscoInfo()
{
    DiscoInfo announcement(_host, ZynbusAddressImpl(0xFFFF, 0, 0), _serialNumber, _hostRecord, 10000);
    announcement.setInformationFlag(true);
    const bytes message = encoded(announcement);
    _socket.onSendTo(message, 0xFFFFFFFF);
    LibraryClock::sleepFor(std::chrono::milliseconds(100));
    _socket.onSendTo(message, _subnetBroadcast);
}

} // namespace zynbuslibrary
