// Announces the unit each time the library starts: four DiscoInfo announcements, one
// every 2000 ms, each to the limited broadcast and 100 ms later to the subnet broadcast.
#pragma once

#include "network/messages/NetworkInfo.h"
#include "network/messages/ZynbusAddress.h"
#include "network/transport/Timer.h"
#include "network/transport/UdpSocket.h"

namespace zynbuslibrary {

class StartupSequence : public TimerEventSink {
public:
    static constexpr unsigned int PERIOD_MS = 2000;
    static constexpr unsigned int ANNOUNCEMENTS = 4;

    StartupSequence(io_service& ioService, UdpSocket& socket, const ZynbusAddress& host,
                    const NetworkInfo& hostRecord, const BLOCK& serialNumber);
    virtual ~StartupSequence();

    void run();
    void stop();
    void onTimeout(const Timer& timer) override;
    void sendDiscoInfo();

    bool isRunning() const { return _running; }
    unsigned int getAnnouncementsSent() const { return _sent; }
    bool isTimerArmed() const { return _timer.running; }

private:
    void end();

    io_service& _ioService;
    UdpSocket& _socket;
    const ZynbusAddress& _host;
    const NetworkInfo& _hostRecord;
    const BLOCK& _serialNumber;
    unsigned int _subnetBroadcast = 0xFFFFFFFF;
    Timer _timer;
    bool _running = false;
    unsigned int _sent = 0;
};

} // namespace zynbuslibrary
