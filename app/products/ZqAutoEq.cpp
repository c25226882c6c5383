#include "app/products/ZqAutoEq.h"
#include "framework/core/PeriodicTrace.h"

#include "app/products/PresetStorage.h"
#include "app/products/ProductObjects.h"
#include "app/products/TlxConfigMgr.h"
#include "app/products/ZqAutoEqStates.h"
#include "drivers/FPGA.h"
#include "framework/core/DAParameterIndex.h"
#include "framework/objects/Device.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"

#include <iostream>
#include <string>

using Vorn::Admin;

const Vorn::ZynString ZqAutoEq::CLASS_NAME = "TlxZQAutoEq";

namespace {

using products::kConfigurations;
using products::channelsPerConfig;
using products::channelClassNames;
constexpr unsigned int kSensorPeriodMs = 500;
constexpr unsigned int kPeqBands = 12;


const char* const kMonoStrip = "QuillfarthMonoChannelStrip";
const char* const kBiampStrip = "QuillfarthBiampChannelStrip";
const char* const kSubStrip = "QuillfarthSubChannelStrip";
const char* const kTalentFeed = "QuillfarthTalentFeed";


// A result meter's value as a result code; what no code can be (negative, beyond any
// code, not a number) becomes a code that every state reports as unknown.
unsigned int resultCode(double units)
{
    if (!(units >= 0.0) || units > 255.0)
        return 255;
    return static_cast<unsigned int>(units);
}

std::string channelName(unsigned int channel, const char* suffix)
{
    return "Channel_" + std::to_string(channel + 1) + suffix;
}

// The meters the class must have; their values arrive as changes.
const char* const kMeters[] = {
    "LevelCurrentStateMeter", "LevelResultMeter", "LevelAdjustAmountMeter", "LevelNoiseFloorMeter",
    "LevelNoiseFloorReferenceMeter", "LevelSignalLevelMeter", "LevelSnrMeter", "LevelClipMeter",
    "AutoEqCurrentStateMeter", "AutoEqResultMeter", "AutoEqNoiseFloorMeter", "AutoEqNoiseFloorReferenceMeter",
    "AutoEqSignalLevelMeter", "AutoEqSnrMeter", "AutoEqClipMeter", "AutoEqCurrentMicPositionMeter",
    "AutoEqCurrentChannelMeter", "AutoDelayTimeOfFlightMeter", "AutoDelayFirstImpulseMeter",
    "AutoDelayLastImpulseMeter", "AutoLevelPolarityConfidenceMeter", "AutoLevelRMSLevelMeter"};

}

ZqAutoEq::SensorTimer::SensorTimer(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher,
                                   unsigned int periodMs, ZqAutoEq* owner)
    : Vorn::DispatchTimer(io, dispatcher, periodMs)
    , owner(owner)
{
}

void ZqAutoEq::SensorTimer::onTimeout()
{
    if (owner)
        owner->onTimeout();
}

ZqAutoEq::ZqAutoEq(unsigned short classId)
    : Vorn::ZynObject(classId)
    , router(new dspRouter(FPGA::getFPGAInstance(), 64))
    , calibrationScene("AutoEQ", 0)
{
}

ZqAutoEq::ZqAutoEq(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                   const Vorn::ZynObjectStructureBase& structure)
    : Vorn::ZynObject(objectId, classId, name, structure)
    , router(new dspRouter(FPGA::getFPGAInstance(), 64))
    , calibrationScene("AutoEQ", 0)
{
}

ZqAutoEq::~ZqAutoEq()
{
    delete sensorTimer;
    sensorTimer = nullptr;
    // The statechart's states go before the members they may reach.
    terminate();
    delete router;
}

unsigned short ZqAutoEq::ownId(const Vorn::ZynString& name) const
{
    return products::svId(*this, name);
}

void ZqAutoEq::init(const Vorn::ZynObjectSettings& settings)
{
    Vorn::ZynObject::init(settings);
    autoCalibrationEnableId = ownId("AutoCalibrationEnable");
    levelCurrentChannelMeterId = ownId("LevelCurrentChannelMeter");
    timeOfFlightMeterId = ownId("AutoDelayTimeOfFlightMeter");
    for (const char* meter : kMeters)
        ownId(meter);
    commandId = ownId("Command");
    levelResultMeterId = ownId("LevelResultMeter");
    autoEqResultMeterId = ownId("AutoEqResultMeter");
    levelAdjustAmountMeterId = ownId("LevelAdjustAmountMeter");
    autoLevelRmsMeterId = ownId("AutoLevelRMSLevelMeter");
    applySettingsId = ownId("ApplyCalibrationSettings");
    initiate();
}

void ZqAutoEq::setEventObserver(std::function<void(const boost::statechart::event_base&)> observer)
{
    eventObserver = std::move(observer);
}

template <class Event>
void ZqAutoEq::post(const Event& event)
{
    if (eventObserver)
        eventObserver(event);
    if (inReaction) {
        // A change made by a reaction: handled right after it.
        post_event(event);
        return;
    }
    inReaction = true;
    try {
        process_event(event);
        inReaction = false;
    } catch (const std::exception& e) {
        // A failing reaction leaves the statechart terminated; start it again from idle so
        // that the operator can go on, and say what went wrong.
        inReaction = false;
        std::cout << "Exception: Calibration: " << e.what() << std::endl << std::endl;
        measuring = 0;
        terminate();
        initiate();
        setStatus(Vorn::ZynString("Calibration Error: ") + e.what());
    }
}

void ZqAutoEq::postCancel() { post(CancelEvent()); }

double ZqAutoEq::ownValue(const Vorn::ZynString& name) { return products::unitsOf(*this, name); }

void ZqAutoEq::setOwn(const Vorn::ZynString& name, double value) { products::setNumber(*this, name, value); }

void ZqAutoEq::setStatus(const Vorn::ZynString& text) { setSVValue<Vorn::ZynString>(ownId("Status"), text); }

double ZqAutoEq::channelValue(unsigned int channel, const char* suffix)
{
    return products::unitsOf(*this, channelName(channel, suffix));
}

void ZqAutoEq::setChannelValue(unsigned int channel, const char* suffix, double value)
{
    products::setNumber(*this, channelName(channel, suffix), value);
}

bool ZqAutoEq::isChannelEnabled(unsigned int channel)
{
    return channel < channelEnableIds.size() && products::unitsOf(*this, channelEnableIds[channel]) != 0.0;
}

void ZqAutoEq::readSensor(const Vorn::ZynString& name) { startSensorRead(*findSV(ownId(name), Admin)); }

void ZqAutoEq::setConfiguration(unsigned char n)
{
    Vorn::traceOutput(Vorn::joined("void ZqAutoEq::setConfiguration(Vorn::VDID):", static_cast<unsigned int>(n)));
    // Configuration 0 has no channel table: it binds nothing, as numbers above 6 do.
    if (n == 0 || n > kConfigurations)
        return;
    configuration = n;
    Vorn::ZynObject* parent = getParentObject();
    if (!parent)
        throw Vorn::BadObjectException(getName());
    bassManager = parent->findChildObject("BassManager", Admin, true);
    ioManager = parent->findChildObject("IOManager", Admin, true);
    channelStrips.clear();
    channelEnableIds.clear();
    Vorn::VD* vd = getDevice().getNode()->findVD(n, Admin);
    const std::vector<std::string> names = channelClassNames(n);
    for (unsigned int i = 0; i < channelsPerConfig[n - 1]; ++i) {
        channelStrips.push_back(vd->findChildObject(names[i], Admin, true));
        channelEnableIds.push_back(ownId(channelName(i, "_Enable")));
    }
    peqResultIds.clear();
    for (unsigned int i = 0; i < PEQ_RESULT_COUNT; ++i)
        peqResultIds.push_back(static_cast<unsigned short>(PEQ_RESULT_FIRST_ID + i));
    const unsigned int daId = findDeviceAbstractionId("da_AutoEq");
    Vorn::DeviceAbstraction* da = findDeviceAbstraction(daId);
    if (!da)
        throw Vorn::BadDeviceAbstractionException(0, 0, daId);
    const unsigned int frequencyId = da->findParameter("p_Frequency");
    da->findParameter("p_Gain");
    da->findParameter("p_Q");
    Vorn::traceOutput(Vorn::joined("Frequency ID ", frequencyId));
    for (unsigned int b = 0; b < kPeqBands; ++b) {
        const Vorn::DAParameterIndex element(b, 0);
        const auto id = static_cast<unsigned short>(PEQ_RESULT_FIRST_ID + 3 * b);
        bind(id, daId, "p_Frequency", "", false, false, element);
        bind(static_cast<unsigned short>(id + 1), daId, "p_Gain", "", false, false, element);
        bind(static_cast<unsigned short>(id + 2), daId, "p_Q", "", false, false, element);
    }
    configured = 1;
}

unsigned int ZqAutoEq::getNumChannels() const
{
    return configuration == 0 || configuration > kConfigurations ? 0 : channelsPerConfig[configuration - 1];
}

ZqAutoEq::ChannelType ZqAutoEq::getChannelType(unsigned int channel)
{
    if (channel >= channelStrips.size()) {
        std::cout << "Unknown ChannelType in AutoEQ::getChannelType" << std::endl;
        return TalentChannel;
    }
    const Vorn::ZynString type = channelStrips[channel]->getTypeName();
    if (type == kMonoStrip)
        return MonoChannel;
    if (type == kBiampStrip)
        return BiampChannel;
    if (type == kSubStrip)
        return SubChannel;
    if (type == kTalentFeed)
        return TalentChannel;
    std::cout << "Unknown ChannelType in AutoEQ::getChannelType" << std::endl;
    return TalentChannel;
}

void ZqAutoEq::setDispatcher(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher)
{
    SensorTimer* replaced = sensorTimer;
    sensorTimer = new SensorTimer(io, dispatcher, kSensorPeriodMs, this);
    delete replaced;
}

void ZqAutoEq::onTimeout()
{
    if (!measuring)
        return;
    startSensorRead(*findSV(ownId("AutoEqResultMeter"), Admin));
    startSensorRead(*findSV(ownId("LevelResultMeter"), Admin));
}

void ZqAutoEq::startSensorRead(Vorn::SVBase& sv)
{
    Vorn::ZynObject::startSensorRead(sv);
    if (sv.getId() == levelCurrentChannelMeterId && levelCurrentChannelMeterId != 0)
        setSVValue<unsigned int>(levelCurrentChannelMeterId, currentChannel + 1);
}

void ZqAutoEq::getAutoEqResults()
{
    std::cout << "void ZqAutoEq::getAutoEqResults()" << std::endl;
    for (unsigned short id : peqResultIds)
        if (Vorn::SVBase* sv = findSV(id, Admin))
            startSensorRead(*sv);
}

void ZqAutoEq::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    Vorn::ZynObject::onSVChange(sv, changed, origin);
    if (!configured)
        return;
    const unsigned short id = sv.getId();
    const double units = sv.getValueAsUnits(Admin, false);
    if (id == autoCalibrationEnableId) {
        onAutoEqModeChange(units > 0.0 ? static_cast<unsigned int>(units) : 0u);
    } else if (id == commandId) {
        onCommand();
    } else if (id == levelResultMeterId) {
        if (units != 0.0)
            post(AutoTrimResultEvent(resultCode(units)));
    } else if (id == autoEqResultMeterId) {
        std::cout << "AutoEqResultMeter: " << units << std::endl;
        if (units != 0.0)
            post(AutoEqResultEvent(resultCode(units)));
    } else if (id == timeOfFlightMeterId) {
        post(AutoDelayTimeOfFlightMeterEvent(static_cast<float>(units)));
    } else if (id == levelAdjustAmountMeterId) {
        post(AutoTrimLevelMeterEvent(static_cast<float>(units)));
    } else if (id == autoLevelRmsMeterId) {
        post(AutoLevelMeterEvent(static_cast<float>(units)));
    } else if (id == applySettingsId) {
        if (units != 0.0) {
            applySettings();
            setSVValue<int>(applySettingsId, 0);
        }
    } else if (id >= PEQ_RESULT_FIRST_ID && id < PEQ_RESULT_FIRST_ID + PEQ_RESULT_COUNT) {
        post(PeqResultEvent(id - PEQ_RESULT_FIRST_ID, static_cast<float>(units)));
    } else {
        for (size_t i = 0; i < channelEnableIds.size() && i < channelStrips.size(); ++i)
            if (id == channelEnableIds[i] && getSVValue<int>(autoCalibrationEnableId) != 0)
                products::setNumber(*channelStrips[i], 59, static_cast<int>(units));
    }
}

void ZqAutoEq::onCommand()
{
    if (getSVValue<int>(autoCalibrationEnableId) == 0)
        return;
    Vorn::SVBase* command = findSV(commandId, Admin);
    std::cout << "Command SV received:" << command->getValueAsUnits(Admin, false) << std::endl;
    const unsigned char channel = getSVValue<unsigned char>(ownId("ChannelForSystemCalibration"));
    switch (getSVValue<unsigned char>(commandId)) {
    case 0: break;
    case 1: post(StartPreLevelCalibrationEvent()); break;
    case 2:
        if (channel < getNumChannels())
            post(StartSystemCalibrationEvent());
        else
            setSVValue<Vorn::ZynString>(ownId("Status"), "Invalid Channel Selected");
        break;
    case 3: post(StartAutoCalibrationEvent()); break;
    case 4: post(NextMicPositionEvent()); break;
    case 5: post(CalculateAutoEqEvent()); break;
    case 6: post(StartFinalLevelCalibrationEvent()); break;
    case 7: post(PauseEvent()); break;
    case 8: post(ResumeEvent()); break;
    case 9: post(CancelEvent()); break;
    default: std::cout << "Unknown Sv value " << std::endl; break;
    }
}
