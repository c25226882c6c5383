#include "app/blocks/DATalentChannelStrip.h"

namespace VornKelverstone {

const Kelverstone::String DATalentChannelStrip::_relativeParamPaths[kParamPathCount] = {
    "Mixer/Gain", "Mixer/Mute", "Mixer/Output Gain", "Mixer/Output Mute",
    "In Level/Gain", "In Level/Polarity Invert", "In Level/Mute",
    "PEQ/Frequency", "PEQ/Gain", "PEQ/Q", "PEQ/Filter Type", "Delay/Bypass", "Delay/Delay Time",
};

const Kelverstone::String DATalentChannelStrip::_relativeMeterPaths[kMeterPathCount] = { "Input Level",
                                                                                          "Output Level" };

namespace {

struct TalentRoute {
    unsigned int path;
    Placement placement;
};

constexpr TalentRoute kRoutes[DATalentChannelStrip::kDelayTime + 1] = {
    { 0, kRowXColumnY }, { 1, kRowXColumnY },
    { 2, kRowXColumn0 }, { 3, kRowXColumn0 },
    { 4, kRow0ColumnX }, { 5, kRow0ColumnX }, { 6, kRow0ColumnX },
    { 7, kRowXColumnY }, { 8, kRowXColumnY },
    { 9, kRowXColumnY }, { 9, kRowXColumnY }, { 10, kRowXColumnY },
    { 11, kRow0Column0 }, { 12, kRow0ColumnX },
};

constexpr unsigned int talentId(unsigned int n) { return blockParameterId(DATalentChannelStrip::kClassId, n); }

}

DATalentChannelStrip::DATalentChannelStrip(unsigned int daId, Vorn::ZynString name,
                                           Vorn::DeviceAbstractionInterface& interface,
                                           Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(daId, std::move(name), interface, definition)
{
}

DATalentChannelStrip::DATalentChannelStrip(Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(definition)
{
}

IModuleBrowser::ParamID DATalentChannelStrip::GetModuleBrowserParamIdFromDaParam(eDaParams number) const
{
    return number <= kDelayTime ? paramIds[kRoutes[number].path] : IModuleBrowser::ParamID();
}

IModuleBrowser::MeterID DATalentChannelStrip::GetModuleBrowserMeterIdFromDaMeter(eDaMeters number) const
{
    return number == kInputLevel || number == kOutputLevel ? meterIds[number - kInputLevel] : IModuleBrowser::MeterID();
}

void DATalentChannelStrip::compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                                   Kelverstone::String& path)
{
    moduleClass = "CTalentChannelStrip";
    addLongProperties(properties, { { "inputChannels", "inputs", 6 }, { "outputChannels", "outputs", 1 } });
    modulePath = path;
}

void DATalentChannelStrip::connect(IModuleBrowser* browser)
{
    DAKelverstone::connect(browser);
    for (unsigned int i = 0; i < kParamPathCount; ++i)
        connectParam(_relativeParamPaths[i].c_str(), paramIds[i]);
    for (unsigned int i = 0; i < kMeterPathCount; ++i)
        connectMeter(_relativeMeterPaths[i].c_str(), meterIds[i]);
}

void DATalentChannelStrip::parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                                               bool changed)
{
    if (!isConnected() || !changed)
        return;
    const unsigned int n = parameter.getId() & 0xFFFF;
    if (n == kPeqQ || n == kPeqSlope || n == kPeqFilterType) {
        const EqBand band { talentId(kPeqFrequency), talentId(kPeqGain), talentId(kPeqQ), talentId(kPeqSlope), talentId(kPeqFilterType),
                            &paramIds[7], &paramIds[8], &paramIds[9], &paramIds[10] };
        sendEqBand(band, parameter.getId(), index, place(kRowXColumnY, index));
    } else if (n <= kDelayTime) {
        sendValue(paramIds[kRoutes[n].path], elementAsFloat(parameter.getId(), index),
                  place(kRoutes[n].placement, index));
    }
    Vorn::DeviceAbstraction::parameterHasBeenSet(parameter, index, true);
}

void DATalentChannelStrip::readSensor(unsigned int parameterId, const Vorn::DAParameterIndex& index)
{
    const unsigned int n = parameterId & 0xFFFF;
    if (isConnected() && (n == kInputLevel || n == kOutputLevel))
        readMeterInto(meterIds[n - kInputLevel], place(kRow0ColumnX, index), parameterId, index);
}

}
