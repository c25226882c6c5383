#pragma once
// The I/O and clock manager ("IOManager", class 1907): the clock source and sample rate
// of the FPGA, the digital board and the DSPs, the board's sample-rate converter and
// analog input sensitivities, and the source of each of the 24 virtual inputs that feed
// the DSPs. Every 20 ms it measures the incoming clock; while an external clock is chosen
// it mutes the analog outputs and the digital audio bus when the clock is lost or its
// rate changes, re-locks to the measured rate and unmutes once the clock has stayed valid
// for 751 further ticks.
#include "app/products/ProductObjects.h"
#include "framework/core/Dispatcher.h"
#include "framework/objects/ZynObject.h"

#include <boost/asio/io_context.hpp>

class FPGA;
class VantleDigBoardDriver;
class dspRouter;

class TlxConfigMgr : public Vorn::ZynObject {
public:
    enum eClockSource : int { CLOCK_INTERNAL = 0, CLOCK_AES = 1, CLOCK_HOUSE = 2 };
    enum eSampleRate : int {
        SR_44_1 = 0,
        SR_48 = 1,
        SR_88_2 = 2,
        SR_96 = 3,
        SR_176_4 = 4,
        SR_192 = 5,
        SR_UNKNOWN = 6,
    };
    static constexpr unsigned int kVirtualInputs = 24;
    // Ticks of the settling state after a re-lock.
    static constexpr unsigned int kSettleTicks = 750;

    // The 20 ms clock check.
    using SensorTimer = products::ProductTimer<TlxConfigMgr>;

    explicit TlxConfigMgr(unsigned short classId);
    TlxConfigMgr(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                 const Vorn::ZynObjectStructureBase& structure);
    ~TlxConfigMgr() override;

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    void startSensorRead(Vorn::SVBase& sv) override;
    using Vorn::ZynObject::startSensorRead;

    // Starts (or replaces) the 20 ms clock check. The first call also brings the hardware
    // to this object's clock source and sample rate, which the design gave without
    // notification: the configuration before may have left another rate in force.
    void setDispatcher(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher);

    void pushInputSvs();
    unsigned int getInputType(unsigned int code);
    unsigned int getFPGAAudioChannel(unsigned int unused, unsigned int code);
    void setAnalogMute(bool on);
    void setTrevaneMute(bool on);
    void changeSampleRate(eSampleRate rate);
    void onSampleRateChange(eSampleRate rate);
    void onClockSourceChange(eClockSource source);
    void onSRCChange(bool on);
    void onInputSensitivityChange(Vorn::SVBase& sv);
    void onVirtualChannelSourceChange(Vorn::SVBase& sv);
    void checkClock();
    void onTimeout();

    eSampleRate getSampleRate() const { return sampleRate; }
    eClockSource getClockSource() const { return clockSource; }
    bool isClockLocked() const { return clockLocked != 0; }

    // The clock check's process-wide state (0 running, 1 re-lock, 2 settling, 3 confirm),
    // the ticks left of settling, and the mutes the managers hold.
    static int clockCheckState();
    static int busMuteRequests();
    static int analogMuteRequests();
    // Back to the state of a fresh process (tests only).
    static void resetProcessState();

private:
    FPGA& fpga() const;
    void pushClockAndRate();

    SensorTimer* sensorTimer = nullptr;
    eSampleRate sampleRate = SR_48;
    eClockSource clockSource = CLOCK_INTERNAL;
    dspRouter* router = nullptr;
    VantleDigBoardDriver* digBoard = nullptr;
    unsigned short sampleRateId = 0;
    unsigned short measuredSampleRateId = 0;
    unsigned short srcId = 0;
    unsigned short clockSourceId = 0;
    unsigned short sensitivityIds[3] = {};
    unsigned short clockLockedId = 0;
    unsigned short inputClippingId = 0;
    unsigned short outputClippingId = 0;
    unsigned short inputOutputClippingId = 0;
    unsigned short virtualInputSourceIds[kVirtualInputs] = {};
    int clockChanging = 0;
    int clockChangePending = 0;
    int clockLocked = 0;
};
