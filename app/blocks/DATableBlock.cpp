#include "app/blocks/DATableBlock.h"

#include "framework/typed/DAParameter.h"

namespace VornKelverstone {

DATableBlock::DATableBlock(const Table& table, unsigned int id, Vorn::ZynString name,
                           Vorn::DeviceAbstractionInterface& interface, Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(id, std::move(name), interface, definition)
    , table(table)
{
}

DATableBlock::DATableBlock(const Table& table, Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(definition)
    , table(table)
{
}

void DATableBlock::compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                           Kelverstone::String& path)
{
    moduleClass = table.moduleClass;
    for (const Property& p : table.properties) {
        const double value = getProperty(p.daProperty, Vorn::ZynValue(p.fallback)).toDouble();
        if (p.isFloat)
            addFloat(properties, p.name, static_cast<float>(value));
        else
            addLong(properties, p.name, static_cast<long>(static_cast<int32_t>(value)));
    }
    modulePath = path;
}

void DATableBlock::connect(IModuleBrowser* browser)
{
    DAKelverstone::connect(browser);
    boundMeters.clear();
    try {
        lookUpRoutes();
    } catch (...) {
        // A lookup that fails part-way binds nothing: no parameter is written and no meter
        // read through what had already been looked up.
        DAKelverstone::disconnect();
        throw;
    }
    bindSensors();
}

void DATableBlock::lookUpRoutes()
{
    // The addresses stay where they are looked up: the base clears them at disconnect.
    const size_t before = table.paramsBeforeMeters < 0 ? table.params.size()
                                                        : static_cast<size_t>(table.paramsBeforeMeters);
    auto lookUpParams = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < table.params.size(); ++i) {
            IModuleBrowser::ParamID& id = paramIds[table.params[i].path];
            if (id.GetSize() == 0)
                connectParam(table.params[i].path, id);
        }
    };
    lookUpParams(0, before);
    for (const Route& r : table.meters)
        if (r.kind != kParameterReadBack)
            connectMeter(r.path, meterIds[r.number]);
    lookUpParams(before, table.params.size());
}

void DATableBlock::bindSensors()
{
    // Every path is resolved: each sensor is bound once its parameter has passed its type
    // check. A sensor of the wrong type throws; those bound before it stay bound, it and
    // those after it stay unbound and their reads do nothing.
    for (const Route& r : table.meters) {
        if (r.kind == kParameterReadBack)
            continue;
        if (r.kind == kFloatSensor)
            getParameter<float>(paramId(r.number));
        else if (r.kind == kByteSensor)
            getParameter<unsigned char>(paramId(r.number));
        boundMeters.insert(r.number);
    }
}

const IModuleBrowser::ParamID& DATableBlock::moduleParam(const char* path) const
{
    static const IModuleBrowser::ParamID none;
    auto found = paramIds.find(path);
    return found == paramIds.end() ? none : found->second;
}

bool DATableBlock::sendSpecial(unsigned int, const Vorn::DAParameterIndex&) { return false; }

void DATableBlock::parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                                       bool changed)
{
    const unsigned int number = parameter.getId() & 0xFFFF;
    if (isConnected() && changed && (parameter.getId() >> 16) == getType() && !sendSpecial(number, index)) {
        for (const Route& r : table.params) {
            if (r.number != number)
                continue;
            const Vorn::DAParameterIndex at = r.elementZero ? Vorn::DAParameterIndex(0, 0) : index;
            const float value = static_cast<float>(parameter.getValueAsDouble(at) * r.scale);
            sendValue(moduleParam(r.path), value, place(r.placement, index));
            break;
        }
    }
    DAKelverstone::parameterHasBeenSet(parameter, index, changed);
}

void DATableBlock::readSensor(unsigned int id, const Vorn::DAParameterIndex& index)
{
    if (!isConnected() || (id >> 16) != getType())
        return;
    for (const Route& r : table.meters) {
        if (r.number != (id & 0xFFFF))
            continue;
        const Coordinate at = place(r.placement, index);
        if (r.kind == kParameterReadBack) {
            const float value = moduleBrowser->GetValue(moduleParam(r.path), at);
            setParameterFromDouble(id, value, index);
            return;
        }
        auto meter = meterIds.find(r.number);
        if (meter == meterIds.end() || boundMeters.count(r.number) == 0)
            return;
        if (r.kind == kFloatSensor) {
            readMeterInto(meter->second, at, id, index);
        } else if (r.kind == kByteSensor) {
            readMeterIntoByte(meter->second, at, id, index);
        } else {
            float value = 0.0f;
            if (!readMeter(meter->second, at, value))
                return;
            Vorn::DAParameterBase& parameter = getParameterBase(id);
            const bool changed = parameter.setValueFromDouble(value, index);
            parameterHasBeenSet(parameter, index, changed);
        }
        return;
    }
}

}
