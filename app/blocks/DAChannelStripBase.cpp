#include "app/blocks/DAChannelStripBase.h"

namespace VornKelverstone {

const Kelverstone::String DAChannelStripBase::_relativeParamPaths[kParamPathCount] = {
    "Mixer/Gain", "Mixer/Mute", "Mixer/Output Gain", "Mixer/Output Mute",
    "Crossover/Frequency", "Crossover/Slope", "Crossover/Type", "Crossover/Bypass",
    "PEQ/Frequency", "PEQ/Gain", "PEQ/Q", "PEQ/Filter Type", "PEQ/Bypass",
    "Delay/Bypass", "Delay/Delay Time",
    "Speaker Trim/Gain", "Speaker Trim/Polarity Invert", "Speaker Trim/Mute",
    "Sidechain EQ/Frequency", "Sidechain EQ/Gain", "Sidechain EQ/Q", "Sidechain EQ/Filter Type",
    "Sidechain EQ/Bypass",
    "Limiter/Bypass", "Limiter/Threshold", "Limiter/Knollary", "Limiter/Attack", "Limiter/Hold",
    "Limiter/Release", "Limiter/Auto", "Limiter/Brimhold+", "Limiter/Overshoot",
    "LFE Crossover/Frequency", "LFE Crossover/Slope", "LFE Crossover/Type", "LFE Crossover/Bypass",
};

const Kelverstone::String DAChannelStripBase::_relativeMeterPaths[kMeterPathCount] = {
    "Limiter/Gain Reduction", "Limiter/Threshold Meter", "Limiter/Input Level", "Input Level", "Strip Input Level",
};

namespace {

// Module path entry and placement of strip parameters 0 to 42.
struct StripRoute {
    unsigned int path;
    Placement placement;
};

constexpr Placement XY = kRowXColumnY;
constexpr Placement X0 = kRowXColumn0;
constexpr Placement OX = kRow0ColumnX;
constexpr Placement OO = kRow0Column0;

constexpr StripRoute kRoutes[DAChannelStripBase::kLastStripParam + 1] = {
    { 0, XY }, { 1, XY }, { 2, X0 }, { 3, X0 },                        // mixer
    { 4, OX }, { 5, OX }, { 6, OX }, { 7, OX },                        // crossover
    { 8, XY }, { 9, XY }, { 10, XY }, { 10, XY }, { 11, XY }, { 12, XY },  // PEQ
    { 13, OO }, { 14, OX }, { 14, OX },                                // delay
    { 15, OX }, { 16, OX }, { 17, OX },                                // speaker trim
    { 18, XY }, { 19, XY }, { 20, XY }, { 20, XY }, { 21, XY }, { 22, XY },  // sidechain EQ
    { 23, OX }, { 24, OX }, { 25, OX }, { 26, OX }, { 27, OX }, { 28, OX }, { 29, OX }, { 30, OX }, { 31, OX },
    { 0, XY }, { 1, XY }, { 2, X0 }, { 3, X0 },                        // sub-output mixer rows
    { 32, OX }, { 33, OX }, { 34, OX }, { 35, OX },                    // LFE crossover
};

constexpr unsigned int kFirstLfePath = 32;

}

DAChannelStripBase::DAChannelStripBase(unsigned int classId, unsigned int id, Vorn::ZynString name,
                                       Vorn::DeviceAbstractionInterface& interface,
                                       Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(id, std::move(name), interface, definition)
    , parameterIdBase(classId << 16)
{
}

DAChannelStripBase::DAChannelStripBase(unsigned int classId, Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(definition)
    , parameterIdBase(classId << 16)
{
}

IModuleBrowser::ParamID DAChannelStripBase::GetModuleBrowserParamIdFromDaParam(eDaParams number) const
{
    return number <= kLastStripParam ? paramIds[kRoutes[number].path] : IModuleBrowser::ParamID();
}

IModuleBrowser::MeterID DAChannelStripBase::GetModuleBrowserMeterIdFromDaMeter(eDaMeters number) const
{
    if (number == kOutputLevel)
        return outputLevelId;
    return number >= kGainReduction && number <= kStripInputLevel ? meterIds[number - kGainReduction]
                                                                  : IModuleBrowser::MeterID();
}

void DAChannelStripBase::connect(IModuleBrowser* browser)
{
    DAKelverstone::connect(browser);
    const bool subOutputs = propertyAsByte("numSubOutputs", 0) != 0;
    for (unsigned int i = 0; i < kParamPathCount; ++i)
        if (i < kFirstLfePath || subOutputs)
            connectParam(_relativeParamPaths[i].c_str(), paramIds[i]);
    for (unsigned int i = 0; i < kMeterPathCount; ++i)
        connectMeter(_relativeMeterPaths[i].c_str(), meterIds[i]);
}

void DAChannelStripBase::connectOutputLevel() { connectMeter("Output Level", outputLevelId); }

void DAChannelStripBase::parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                                             bool changed)
{
    if (!isConnected() || !changed)
        return;
    const unsigned int n = parameter.getId() & 0xFFFF;
    if (n <= kLastStripParam)
        writeStripParameter(n, index);
    Vorn::DeviceAbstraction::parameterHasBeenSet(parameter, index, true);
}

void DAChannelStripBase::writeStripParameter(unsigned int n, const Vorn::DAParameterIndex& index)
{
    const StripRoute& route = kRoutes[n];
    const IModuleBrowser::ParamID& target = paramIds[route.path];
    switch (n) {
    case kPeqQ:
    case kPeqSlope:
    case kPeqFilterType:
    case kSidechainQ:
    case kSidechainSlope:
    case kSidechainFilterType: {
        const unsigned int first = n <= kPeqFilterType ? kPeqFrequency : kSidechainFrequency;
        const unsigned int path = kRoutes[first].path;
        const EqBand band { paramId(first), paramId(first + 1), paramId(first + 2), paramId(first + 3),
                            paramId(first + 4), &paramIds[path], &paramIds[path + 1], &paramIds[path + 2],
                            &paramIds[path + 3] };
        sendEqBand(band, paramId(n), index, place(XY, index));
        return;
    }
    case kDelayTime1:
    case kDelayTime2: {
        const double sum = getParameterAsDouble(paramId(kDelayTime1), index)
            + getParameterAsDouble(paramId(kDelayTime2), index);
        sendValue(target, static_cast<float>(sum), place(route.placement, index));
        return;
    }
    default:
        break;
    }
    int rowOffset = 0;
    if (n >= kSubMixerGain) {
        if (propertyAsByte("numSubOutputs", 0) == 0)
            return;
        if (n <= kSubOutputMute)
            rowOffset = propertyAsByte("outputs", 6);
    }
    sendValue(target, elementAsFloat(paramId(n), index), place(route.placement, index, rowOffset));
}

void DAChannelStripBase::readSensor(unsigned int id, const Vorn::DAParameterIndex& index)
{
    if (!isConnected())
        return;
    const unsigned int n = id & 0xFFFF;
    const Coordinate at = place(kRow0ColumnX, index);
    if (n == kThresholdMeter)
        readMeterIntoByte(meterIds[n - kGainReduction], at, id, index);
    else if (n >= kGainReduction && n <= kStripInputLevel)
        readMeterInto(meterIds[n - kGainReduction], at, id, index);
    else if (n == kOutputLevel)
        readMeterInto(outputLevelId, at, id, index);
}

}
