#include "app/blocks/DAKelverstone.h"

#include "framework/core/VornException.h"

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
    Vorn::DAParameterBase& parameter = getParameterBase(parameterId);
    bool changed = parameter.setValueFromDouble(value, index);
    parameterHasBeenSet(parameter, index, changed);
}

double DAKelverstone::propertyAsDouble(const char* name, int fallback) const
{
    return getProperty(name, Vorn::ZynValue(fallback)).toDouble();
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
