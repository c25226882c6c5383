#include "app/products/TlxConfigMgr.h"
#include "framework/core/PeriodicTrace.h"

#include "app/products/ProductObjects.h"
#include "drivers/DSPDriver.h"
#include "drivers/FPGA.h"
#include "drivers/Hal.h"
#include "drivers/VantleDigBoardDriver.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/SVBase.h"

#include <iostream>
#include <string>

using Vorn::Admin;

namespace {

// Said at each clock setting, a configuration switch's among them: a burst a minute.
void setHostPriority(FPGA& fpga, std::uint8_t priority)
{
    Vorn::traceOutput(Vorn::joined("Setting Host Priority:", static_cast<unsigned>(priority)), "Setting Host Priority");
    fpga.setHostPriority(priority);
}

constexpr unsigned int kRoutingBase = 64;
constexpr unsigned int kTimerPeriodMs = 20;

// Source codes of the virtual inputs.
constexpr unsigned int kFirstDigital = 25;
constexpr unsigned int kFirstConverted = 41;
constexpr unsigned int kLastConverted = 48;
constexpr unsigned int kFirstBus = 49;
constexpr unsigned int kLastBus = 304;
enum InputType : unsigned int { ANALOG = 0, DIGITAL = 1, CONVERTER = 2, BUS = 3, OTHER = 4 };

// Clip indicators: a value of 3 is a clip.
constexpr unsigned short kFirstInputClip = 216;
constexpr unsigned short kFirstOutputClip = 240;
constexpr unsigned short kClipIndicators = 24;
constexpr unsigned short kClipValue = 3;

const unsigned int rateInHz[6] = {44100, 48000, 88200, 96000, 176400, 192000};

// Shared by every manager of the process: a later instance takes the clock check up where
// an earlier one left it, with the mutes that it holds.
struct ProcessState {
    int muteSemaphore = 0;   // outstanding requests to mute the digital audio bus
    int analogMuteCount = 0; // analog mute requests the managers hold
    unsigned int clockCounter = TlxConfigMgr::kSettleTicks;
    int state = 0;
};
ProcessState& process()
{
    static ProcessState state;
    return state;
}

}

TlxConfigMgr::TlxConfigMgr(unsigned short classId)
    : Vorn::ZynObject(classId)
{
}

TlxConfigMgr::TlxConfigMgr(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                           const Vorn::ZynObjectStructureBase& structure)
    : Vorn::ZynObject(objectId, classId, name, structure)
{
}

TlxConfigMgr::~TlxConfigMgr()
{
    delete router;
    delete digBoard;
    delete sensorTimer;
}

FPGA& TlxConfigMgr::fpga() const
{
    return *FPGA::getFPGAInstance();
}

void TlxConfigMgr::init(const Vorn::ZynObjectSettings& settings)
{
    Vorn::ZynObject::init(settings);
    delete router;
    router = new dspRouter(FPGA::getFPGAInstance(), kRoutingBase);
    delete digBoard;
    digBoard = new VantleDigBoardDriver();
    using products::svId;
    sampleRateId = svId(*this, "SampleRate");
    clockSourceId = svId(*this, "ClockSource");
    sensitivityIds[0] = svId(*this, "InputSensitivity_A");
    sensitivityIds[1] = svId(*this, "InputSensitivity_B");
    sensitivityIds[2] = svId(*this, "InputSensitivity_C");
    srcId = svId(*this, "SRC");
    measuredSampleRateId = svId(*this, "MeasuredSampleRate");
    clockLockedId = svId(*this, "ClockLocked");
    inputClippingId = svId(*this, "InputClipping");
    outputClippingId = svId(*this, "OutputClipping");
    inputOutputClippingId = svId(*this, "InputOutputClipping");
    for (unsigned int n = 1; n <= kVirtualInputs; ++n)
        virtualInputSourceIds[n - 1] = svId(*this, "VirtualInput_" + std::to_string(n) + "_Source");
}

void TlxConfigMgr::setDispatcher(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher)
{
    SensorTimer* replaced = sensorTimer;
    sensorTimer = new SensorTimer(io, dispatcher, kTimerPeriodMs, this);
    delete replaced;
    if (!replaced && router)
        pushClockAndRate();
}

void TlxConfigMgr::pushClockAndRate()
{
    const auto source = static_cast<eClockSource>(static_cast<unsigned int>(products::unitsOf(*this, clockSourceId)));
    const auto rate = static_cast<eSampleRate>(static_cast<unsigned int>(products::unitsOf(*this, sampleRateId)));
    onClockSourceChange(source);
    // An external clock gives the rate: the clock check re-locks to it on its next tick.
    if (!clockChanging && clockSource == CLOCK_INTERNAL)
        changeSampleRate(rate);
}

void TlxConfigMgr::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    Vorn::ZynObject::onSVChange(sv, changed, origin);
    if (!changed)
        return;
    const unsigned short id = sv.getId();
    const auto value = static_cast<unsigned int>(sv.getValueAsUnits(Admin, false));
    if (id == sampleRateId) {
        Vorn::traceOutput(Vorn::joined("Changing Sample Rate to: ", value));
        onSampleRateChange(static_cast<eSampleRate>(value));
    } else if (id == srcId) {
        onSRCChange(value != 0);
    } else if (id == clockSourceId) {
        onClockSourceChange(static_cast<eClockSource>(value));
    } else if (id == sensitivityIds[0] || id == sensitivityIds[1] || id == sensitivityIds[2]) {
        onInputSensitivityChange(sv);
    } else if (id >= virtualInputSourceIds[0] && id <= virtualInputSourceIds[kVirtualInputs - 1]) {
        onVirtualChannelSourceChange(sv);
    }
}

void TlxConfigMgr::onSampleRateChange(eSampleRate rate)
{
    if (!router)
        return;
    if (clockSource == CLOCK_INTERNAL)
        changeSampleRate(rate);
    else
        setSVValue<unsigned short>(sampleRateId, static_cast<unsigned short>(sampleRate));
}

void TlxConfigMgr::setAnalogMute(bool on)
{
    HalSetAnalogMute(on);
    process().analogMuteCount += on ? 1 : -1;
}

void TlxConfigMgr::setTrevaneMute(bool on)
{
    int& semaphore = process().muteSemaphore;
    semaphore += on ? 1 : -1;
    fpga().muteTrevane(semaphore > 0);
}

void TlxConfigMgr::changeSampleRate(eSampleRate rate)
{
    DSPDriver& dsp = DSPDriver::GetInstance();
    setAnalogMute(true);
    setTrevaneMute(true);
    dsp.SetMute(true);
    Vorn::traceOutput(Vorn::joined("Changing samplerate ", static_cast<int>(rate)));
    fpga().FpgaSetAdcEnable(false);
    const int code = static_cast<int>(rate);
    if (code >= 0 && code <= 5) {
        fpga().setFPGASampleRate(static_cast<FPGA::_sampleRate>(code));
        if (digBoard)
            digBoard->SetSampleRate(rateInHz[code]);
        dsp.SetSampleRate(static_cast<DSPDriver::eSampleRate>(code));
    } else {
        std::cout << "Unknown sample rate " << code << std::endl;
    }
    products::pause(std::chrono::milliseconds(2));
    fpga().FpgaSetAdcEnable(true);
    sampleRate = rate;
    setAnalogMute(false);
    dsp.SetMute(false);
    setTrevaneMute(false);
}

void TlxConfigMgr::onClockSourceChange(eClockSource source)
{
    clockChanging = 1;
    Vorn::traceOutput(Vorn::joined("New Clock Source: ", static_cast<int>(source)));
    if (process().analogMuteCount == 0 && clockChangePending == 0) {
        setAnalogMute(true);
        setTrevaneMute(true);
    }
    clockChangePending = 1;
    switch (source) {
    case CLOCK_AES:
        std::cout << "Attempting to set AES clock" << std::endl;
        if (digBoard)
            digBoard->SetAESMasterClock(true);
        products::pause(std::chrono::milliseconds(1000));
        fpga().setFPGAPreviewClkSrc(FPGA::REFCLK_AES);
        fpga().setFPGARefClk(FPGA::REFCLK_AES);
        setHostPriority(fpga(), 0xFE);
        break;
    case CLOCK_HOUSE:
        std::cout << "Attempting to set House clock" << std::endl;
        if (digBoard)
            digBoard->SetAESMasterClock(false);
        products::pause(std::chrono::milliseconds(10));
        fpga().setFPGAPreviewClkSrc(FPGA::REFCLK_HOUSE);
        fpga().setFPGARefClk(FPGA::REFCLK_HOUSE);
        setHostPriority(fpga(), 0xFE);
        break;
    case CLOCK_INTERNAL:
        fpga().setFPGARefClk(FPGA::REFCLK_INTERNAL);
        if (digBoard)
            digBoard->SetAESMasterClock(false);
        setHostPriority(fpga(), 0x80);
        break;
    default:
        // The clock check stays suspended until a valid source is applied.
        std::cout << "Clock cannot be set" << std::endl;
        return;
    }
    clockChanging = 0;
    clockSource = source;
}

void TlxConfigMgr::checkClock()
{
    if (clockChanging)
        return;
    ProcessState& shared = process();
    if (clockChangePending) {
        shared.state = 1;
        clockChangePending = 0;
    }
    const bool external = clockSource != CLOCK_INTERNAL;
    switch (shared.state) {
    case 0:
        if (!external)
            return;
        if (static_cast<int>(fpga().getFPGAPreviewClkRate()) == static_cast<int>(sampleRate))
            return;
        setAnalogMute(true);
        setTrevaneMute(true);
        shared.state = 1;
        return;
    case 1: {
        if (!external) {
            shared.state = 0;
            setAnalogMute(false);
            setTrevaneMute(false);
            clockLocked = 1;
            return;
        }
        shared.clockCounter = kSettleTicks;
        shared.state = 2;
        const FPGA::_sampleRate measured = fpga().getFPGAPreviewClkRate();
        clockLocked = 0;
        if (measured == FPGA::SR_UNKNOWN)
            return;
        changeSampleRate(static_cast<eSampleRate>(measured));
        setSVValue<unsigned short>(sampleRateId, static_cast<unsigned short>(measured));
        return;
    }
    case 2:
        if (fpga().getFPGAPreviewClkRate() == FPGA::SR_UNKNOWN) {
            shared.state = 1;
            return;
        }
        if (--shared.clockCounter == 0)
            shared.state = 3;
        return;
    case 3:
        if (fpga().getFPGAPreviewClkRate() == FPGA::SR_UNKNOWN) {
            shared.state = 1;
            return;
        }
        setAnalogMute(false);
        setTrevaneMute(false);
        clockLocked = 1;
        shared.state = 0;
        return;
    default:
        return;
    }
}

void TlxConfigMgr::onTimeout()
{
    startSensorRead(*findSV(measuredSampleRateId, Admin));
    checkClock();
}

unsigned int TlxConfigMgr::getInputType(unsigned int code)
{
    if (code < kFirstDigital)
        return ANALOG;
    if (code < kFirstConverted)
        return DIGITAL;
    if (code <= kLastConverted)
        return products::unitsOf(*this, srcId) != 0 ? CONVERTER : DIGITAL;
    if (code <= kLastBus)
        return BUS;
    return OTHER;
}

unsigned int TlxConfigMgr::getFPGAAudioChannel(unsigned int, unsigned int code)
{
    switch (getInputType(code)) {
    case ANALOG:
        return code + 191;
    case DIGITAL:
        return code + 199;
    case CONVERTER:
        return code + 207;
    case BUS:
        return code - 25;
    default:
        return 216;
    }
}

void TlxConfigMgr::onVirtualChannelSourceChange(Vorn::SVBase& sv)
{
    if (!router)
        return;
    Vorn::ZynObject* generator = getParentObject()->findChildObject("SignalGenerator", Admin, true);
    const unsigned char generatorOn =
        generator->getSVValue<unsigned char>(products::svId(*generator, "SignalGeneratorEnable"));
    const unsigned int index = sv.getId() - virtualInputSourceIds[0];
    const auto code = static_cast<unsigned int>(sv.getValueAsUnits(Admin, false));
    DSPDriver& dsp = DSPDriver::GetInstance();
    dsp.SetMute(true);
    // While the signal generator is on it owns the DSP inputs; switching it off re-applies
    // every virtual input.
    if (generatorOn == 0) {
        const auto slot = static_cast<std::uint8_t>(index);
        if (getInputType(code) == BUS) {
            router->configTrevaneOffRamp(slot, static_cast<std::uint8_t>(code - kFirstBus));
            router->setInputChannel(slot, slot);
        } else {
            router->setInputChannel(slot, static_cast<std::uint8_t>(getFPGAAudioChannel(0, code)));
        }
    }
    dsp.SetMute(false);
}

void TlxConfigMgr::pushInputSvs()
{
    for (unsigned int n = 1; n <= kVirtualInputs; ++n)
        onVirtualChannelSourceChange(products::svNamed(*this, "VirtualInput_" + std::to_string(n) + "_Source"));
}

void TlxConfigMgr::onSRCChange(bool on)
{
    if (digBoard)
        digBoard->SrcEngage(on);
    for (unsigned short id : virtualInputSourceIds) {
        const unsigned int type = getInputType(getSVValue<unsigned short>(id));
        if (type == DIGITAL || type == CONVERTER)
            onVirtualChannelSourceChange(*findSV(id, Admin));
    }
}

void TlxConfigMgr::onInputSensitivityChange(Vorn::SVBase& sv)
{
    unsigned int bank = 0;
    for (unsigned int i = 0; i < 3; ++i)
        if (sv.getId() == sensitivityIds[i])
            bank = i + 1;
    const auto value = static_cast<unsigned int>(sv.getValueAsUnits(Admin, false));
    setAnalogMute(true);
    if (digBoard)
        digBoard->SetInputSensitivity(static_cast<IZQDigBoard::InputSensitivity>(value), bank);
    setAnalogMute(false);
}

void TlxConfigMgr::startSensorRead(Vorn::SVBase& sv)
{
    Vorn::ZynObject::startSensorRead(sv);
    const unsigned short id = sv.getId();
    auto anyClip = [this](unsigned short first, unsigned short count) {
        for (unsigned short id = first; id < first + count; ++id)
            if (hasSV(id, Admin) && getSVValue<unsigned short>(id) == kClipValue)
                return true;
        return false;
    };
    if (id == clockLockedId) {
        setSVValue<unsigned short>(clockLockedId, static_cast<unsigned short>(clockLocked));
    } else if (id == measuredSampleRateId) {
        sv.setValueFromZynValue(Vorn::ZynValue(fpga().getRawPreviewClkRate()), Admin, true);
    } else if (id == inputClippingId) {
        setSVValue<unsigned short>(id, anyClip(kFirstInputClip, kClipIndicators) ? 1 : 0);
    } else if (id == outputClippingId) {
        setSVValue<unsigned short>(id, anyClip(kFirstOutputClip, kClipIndicators) ? 1 : 0);
    } else if (id == inputOutputClippingId) {
        setSVValue<unsigned short>(id, anyClip(kFirstInputClip, 2 * kClipIndicators) ? 1 : 0);
    }
}

int TlxConfigMgr::clockCheckState()
{
    return process().state;
}

int TlxConfigMgr::busMuteRequests()
{
    return process().muteSemaphore;
}

int TlxConfigMgr::analogMuteRequests()
{
    return process().analogMuteCount;
}

void TlxConfigMgr::resetProcessState()
{
    process() = ProcessState();
}
