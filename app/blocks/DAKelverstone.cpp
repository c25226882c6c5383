#include "app/blocks/DAKelverstone.h"

#include "framework/core/VornException.h"
#include "framework/typed/DAParameter.h"

namespace VornKelverstone {

DAKelverstone::DAKelverstone(Vorn::DeviceAbstractionDefinition* definition)
    : Vorn::DeviceAbstraction(definition)
{
}

DAKelverstone::DAKelverstone(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                             Vorn::DeviceAbstractionDefinition* definition)
    : Vorn::DeviceAbstraction(id, std::move(name), interface, definition)
{
}

DAKelverstone::~DAKelverstone() = default;

void DAKelverstone::readSensor(unsigned int, const Vorn::DAParameterIndex&) {}

void DAKelverstone::timerTick(unsigned int ms) { Vorn::DeviceAbstraction::timerTick(ms); }

void DAKelverstone::compile(Kelverstone::String&, CPropertyCollection&, Kelverstone::String&) {}

void DAKelverstone::connect(IModuleBrowser* browser) { moduleBrowser = browser; }

void DAKelverstone::disconnect()
{
    moduleBrowser = nullptr;
    for (CTindershotAddress* id : connectedIds)
        id->Clear();
    connectedIds.clear();
}

namespace {

template <class Id, class Lookup>
void lookUp(const Kelverstone::String& modulePath, const char* name, Id& id, IModuleBrowser* browser,
            std::vector<CTindershotAddress*>& connected, Lookup lookup)
{
    Kelverstone::String path(Kelverstone::String(modulePath, "/"), name);
    id.Clear();
    if (!browser || (browser->*lookup)(path, &id) != IModuleBrowser::kSuccess) {
        id.Clear();
        throw Vorn::VornException(std::string("Cannot locate kelverstone parameter : ") + path.c_str());
    }
    connected.push_back(&id);
}

}

void DAKelverstone::connectParam(const char* name, IModuleBrowser::ParamID& id)
{
    lookUp(modulePath, name, id, moduleBrowser, connectedIds, &IModuleBrowser::GetParamID);
}

void DAKelverstone::connectMeter(const char* name, IModuleBrowser::MeterID& id)
{
    lookUp(modulePath, name, id, moduleBrowser, connectedIds, &IModuleBrowser::GetMeterID);
}

bool DAKelverstone::sendValue(const IModuleBrowser::ParamID& id, float value, Coordinate coordinate)
{
    return moduleBrowser && moduleBrowser->SetValue(id, value, coordinate, false);
}

bool DAKelverstone::readMeter(const IModuleBrowser::MeterID& id, Coordinate coordinate, float& value)
{
    return moduleBrowser && moduleBrowser->GetValue(id, coordinate, &value);
}

void DAKelverstone::readMeterInto(const IModuleBrowser::MeterID& id, Coordinate coordinate, unsigned int parameterId,
                                  const Vorn::DAParameterIndex& index)
{
    float value = 0.0f;
    if (!readMeter(id, coordinate, value))
        return;
    Vorn::DAParameter<float>& parameter = getParameter<float>(parameterId);
    bool changed = parameter.setValue(value, index);
    parameterHasBeenSet(parameter, index, changed);
}

void DAKelverstone::readMeterIntoByte(const IModuleBrowser::MeterID& id, Coordinate coordinate,
                                      unsigned int parameterId, const Vorn::DAParameterIndex& index)
{
    float value = 0.0f;
    if (!readMeter(id, coordinate, value))
        return;
    Vorn::DAParameter<unsigned char>& parameter = getParameter<unsigned char>(parameterId);
    unsigned char level = !(value > 0.0f) ? 0 : value >= 255.0f ? 255 : static_cast<unsigned char>(value);
    bool changed = parameter.setValue(level, index);
    parameterHasBeenSet(parameter, index, changed);
}

void DAKelverstone::sendEqBand(const EqBand& band, unsigned int changedId, const Vorn::DAParameterIndex& index,
                               Coordinate at)
{
    const unsigned char type = getParameterValue<unsigned char>(band.type, index);
    if (changedId == band.type) {
        sendValue(*band.typeId, static_cast<float>(type), at);
        sendValue(*band.gainId, elementAsFloat(band.gain, index), at);
        sendValue(*band.frequencyId, elementAsFloat(band.frequency, index), at);
    }
    sendValue(*band.qId, elementAsFloat(filterTypeTakesQ(type) ? band.q : band.slope, index), at);
}

double DAKelverstone::propertyAsDouble(const char* name, int fallback) const
{
    return getProperty(name, Vorn::ZynValue(fallback)).toDouble();
}

unsigned char DAKelverstone::propertyAsByte(const char* name, unsigned char fallback) const
{
    return getProperty(name, Vorn::ZynValue(fallback)).get<unsigned char>();
}

void DAKelverstone::addLongProperties(CPropertyCollection& properties, std::initializer_list<LongProperty> table) const
{
    for (const LongProperty& p : table)
        addLong(properties, p.moduleProperty, static_cast<long>(static_cast<int32_t>(propertyAsDouble(p.daProperty, p.fallback))));
}

Coordinate place(Placement placement, const Vorn::DAParameterIndex& index, int rowOffset)
{
    const int32_t x = static_cast<int32_t>(index.column);
    const int32_t y = static_cast<int32_t>(index.row);
    switch (placement) {
    case kRowXColumnY:
        return Coordinate(rowOffset + x, y);
    case kRowXColumn0:
        return Coordinate(rowOffset + x, 0);
    case kRow0ColumnX:
        return Coordinate(rowOffset, x);
    case kRow0Column0:
        break;
    }
    return Coordinate(rowOffset, 0);
}

void DAKelverstone::addLong(CPropertyCollection& properties, const char* name, long value)
{
    properties.Add(TProperty<long>(Kelverstone::String(name), value));
}

void DAKelverstone::addFloat(CPropertyCollection& properties, const char* name, float value)
{
    properties.Add(TProperty<float>(Kelverstone::String(name), value));
}

}
