#include "framework/objects/DeviceAbstraction.h"

#include "framework/objects/Definitions.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/TypedStream.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynTypeFactoryBase.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Vorn {

DeviceAbstraction::DeviceAbstraction(unsigned int id, ZynString name, DeviceAbstractionInterface& interface,
                                     DeviceAbstractionDefinition* definition)
    : id(id)
    , name(std::move(name))
    , type(interface.getType())
    , instanceProperties(interface.getProperties())
    , definition(definition)
{
    if (definition) {
        std::map<ZynString, ZynValue> fromDefinition;
        definition->getProperties(fromDefinition);
        for (const auto& entry : fromDefinition)
            instanceProperties[entry.first] = entry.second;
    }
    // The parameters' elements together are bounded before any of them exists.
    unsigned long long elements = 0;
    unsigned long long bytes = 0;
    for (const auto& entry : interface.getDefinitions()) {
        elements += entry.second->getElementCount();
        bytes += entry.second->getElementCount() * entry.second->getElementBytes();
        checkElementTotals(elements, bytes);
    }
    try {
        interface.addParameters(*this);
        std::unique_ptr<DAParameterBase> lockParam(makeDAParameter(ULONG, PARAMETER_LOCK_DEPTH, "lock",
                                                                   DAParameterBase::EVENT, 0, 1, 1, "", "",
                                                                   ZynValue(0u), ZynValue(0xFFFFFFFFu), ZynValue(0u)));
        addParameter(lockParam.get());
        lockParameter = lockParam.release();
    } catch (...) {
        DeviceAbstraction::removeParameters();
        throw;
    }
}

DeviceAbstraction::DeviceAbstraction(DeviceAbstractionDefinition* definition)
    : definition(definition)
{
}

DeviceAbstraction::~DeviceAbstraction() { DeviceAbstraction::removeParameters(); }

void DeviceAbstraction::removeParameters()
{
    for (auto& entry : parameters)
        delete entry.second;
    parameters.clear();
    lockParameter = nullptr;
}

void DeviceAbstraction::init() {}

unsigned int DeviceAbstraction::getType() const { return type; }

unsigned int DeviceAbstraction::getLockDepth() const
{
    if (!lockParameter)
        return 0;
    return static_cast<unsigned int>(lockParameter->getValueAsDouble(DAParameterIndex(0, 0)));
}

bool DeviceAbstraction::isLocked() const { return getLockDepth() != 0; }

void DeviceAbstraction::update()
{
    if (isLocked()) {
        updatePending = 1;
        return;
    }
    updateHardware();
    updatePending = 0;
}

void DeviceAbstraction::checkElementTotals(unsigned long long elements, unsigned long long bytes) const
{
    DAParameterBase::checkElementTotals(elements, bytes, "Device abstraction '" + name + "'");
}

void DeviceAbstraction::optionsInit()
{
    // Every new shape is known, and the totals checked, before any parameter is resized.
    struct Shape {
        DAParameterBase* parameter;
        unsigned int width;
        unsigned int height;
    };
    std::vector<Shape> shapes;
    unsigned long long elements = 0;
    unsigned long long bytes = 0;
    for (auto& entry : parameters) {
        DAParameterBase& parameter = *entry.second;
        const ZynString& w = parameter.getWidthOption();
        const ZynString& h = parameter.getHeightOption();
        unsigned long long count = parameter.getElementCount();
        if (!w.empty() || !h.empty()) {
            auto fromOption = [this](const ZynString& option, unsigned int current) -> unsigned int {
            if (option.empty())
                return current;
            auto it = instanceProperties.find(option);
            double value = it == instanceProperties.end() ? 1.0 : it->second.toDouble();
            // A size that is no number, not positive or too large for a parameter is refused.
            if (!std::isfinite(value) || value < 0.0 || value > DAParameterBase::MAX_ELEMENT_COUNT)
                throw VornException("Parameter size out of range");
            return static_cast<unsigned int>(value);
            };
            unsigned int width = fromOption(w, parameter.getWidth());
            unsigned int height = fromOption(h, parameter.getHeight());
            count = static_cast<unsigned long long>(width == 0 ? 1 : width) * (height == 0 ? 1 : height);
            if (count > DAParameterBase::MAX_ELEMENT_COUNT)
                throw VornException("Parameter size out of range");
            shapes.push_back({&parameter, width, height});
        }
        elements += count;
        bytes += count * parameter.getElementBytes();
        checkElementTotals(elements, bytes);
    }
    for (const Shape& shape : shapes)
        shape.parameter->setSize(shape.width, shape.height);
}

void DeviceAbstraction::startSensorRead(unsigned int parameterId, const DAParameterIndex& index)
{
    startSensorRead(getParameterBase(parameterId), index);
}

void DeviceAbstraction::startSensorRead(DAParameterBase& parameter, const DAParameterIndex& index)
{
    if (!parameter.isSensor())
        return;
    parameter.dirty(index);
    update();
}

DeviceAbstractionDefinition* DeviceAbstraction::getDefinition() const { return definition; }

void DeviceAbstraction::pushParameters()
{
    for (auto& entry : parameters) {
        DAParameterBase& parameter = *entry.second;
        for (unsigned int y = 0; y < parameter.getHeight(); ++y)
            for (unsigned int x = 0; x < parameter.getWidth(); ++x)
                parameterHasBeenSet(parameter, DAParameterIndex(x, y), true);
    }
}

void DeviceAbstraction::readSensor(unsigned int, const DAParameterIndex&) {}

void DeviceAbstraction::timerTick(unsigned int)
{
    for (auto& entry : parameters) {
        DAParameterBase& parameter = *entry.second;
        if (!parameter.isSensor())
            continue;
        for (unsigned int y = 0; y < parameter.getHeight(); ++y)
            for (unsigned int x = 0; x < parameter.getWidth(); ++x)
                if (parameter.isDirty(DAParameterIndex(x, y), true))
                    readSensor(entry.first, DAParameterIndex(x, y));
    }
}

void DeviceAbstraction::serialize(ZynStream& stream) const
{
    stream.writeZynULong(static_cast<unsigned int>(parameters.size()));
    stream.writeZynULong(type);
    stream.writeZynString(name);
    for (const auto& entry : parameters) {
        stream.writeZynULong(entry.first);
        stream.writeZynUByte(static_cast<unsigned char>(entry.second->getZynDataType()));
        entry.second->serialize(stream);
    }
    stream.writeZynULong(static_cast<unsigned int>(instanceProperties.size()));
    for (const auto& entry : instanceProperties) {
        stream.writeZynString(entry.first);
        entry.second.serialize(stream);
    }
}

void DeviceAbstraction::deserialize(ZynStream& stream)
{
    removeParameters();
    unsigned int count = stream.readZynULong();
    type = stream.readZynULong();
    stream.readZynString(name);
    unsigned long long elements = 0;
    unsigned long long bytes = 0;
    for (unsigned int i = 0; i < count; ++i) {
        stream.readZynULong();
        unsigned char dataType = stream.readZynUByte();
        if (!isValidDataType(dataType))
            throw UnknownTypeException();
        std::unique_ptr<DAParameterBase> parameter(
            getTypeFactory(static_cast<ZynDataType>(dataType))->createDAParameter());
        parameter->deserialize(stream);
        elements += parameter->getElementCount();
        bytes += parameter->getElementCount() * static_cast<unsigned long long>(parameter->getElementBytes());
        checkElementTotals(elements, bytes);
        addParameter(parameter.get());
        parameter.release();
    }
    auto lockIt = parameters.find(PARAMETER_LOCK_DEPTH);
    lockParameter = lockIt == parameters.end() ? nullptr : lockIt->second;
    instanceProperties.clear();
    unsigned int propertyCount = stream.readZynULong();
    for (unsigned int i = 0; i < propertyCount; ++i) {
        ZynString key;
        stream.readZynString(key);
        ZynValue value;
        value.deserialize(stream);
        instanceProperties[key] = value;
    }
}

void DeviceAbstraction::lock()
{
    if (!lockParameter)
        return;
    unsigned int depth = getLockDepth();
    lockParameter->setValueFromDouble(static_cast<double>(depth) + 1.0, DAParameterIndex(0, 0));
    parameterHasBeenSet(*lockParameter, DAParameterIndex(0, 0), true);
}

void DeviceAbstraction::unlock()
{
    if (!lockParameter)
        return;
    unsigned int depth = getLockDepth();
    if (depth == 0)
        return;
    lockParameter->setValueFromDouble(static_cast<double>(depth) - 1.0, DAParameterIndex(0, 0));
    parameterHasBeenSet(*lockParameter, DAParameterIndex(0, 0), true);
}

void DeviceAbstraction::updateHardware() {}

void DeviceAbstraction::parameterHasBeenSet(DAParameterBase& parameter, const DAParameterIndex& index, bool changed)
{
    if (parameter.getId() == PARAMETER_LOCK_DEPTH) {
        if (!isLocked() && updatePending) {
            updateHardware();
            updatePending = 0;
        }
    } else if (!parameter.isSensor()) {
        if (!parameter.isEvent() && !changed)
            return;
        if (parameter.isSilent())
            return;
        update();
    }
    getParentObject()->onParameterChange(id, parameter.getId(), index, parameter);
}

ZynObject* DeviceAbstraction::getParentObject() const
{
    if (!parentPO)
        throw ParentPoNotSetException();
    return parentPO;
}

LocalDeviceAbstractionAddress DeviceAbstraction::getAddress() const
{
    if (!parentPO)
        return LocalDeviceAbstractionAddress(0, 0, id);
    return LocalDeviceAbstractionAddress(parentPO->getLocalAddress(), id);
}

void DeviceAbstraction::addParameter(DAParameterBase* parameter)
{
    if (parameters.count(parameter->getId()))
        throw BadDAParameterException(parameter->getId());
    parameters[parameter->getId()] = parameter;
}

DAParameterBase& DeviceAbstraction::getParameterBase(unsigned int parameterId) const
{
    auto it = parameters.find(parameterId);
    if (it == parameters.end())
        throw BadDAParameterException(parameterId);
    return *it->second;
}

unsigned int DeviceAbstraction::findParameter(const ZynString& parameterName) const
{
    for (const auto& entry : parameters)
        if (entry.second->getName() == parameterName)
            return entry.first;
    throw BadDAParameterException(0);
}

void DeviceAbstraction::getMatchingParameters(unsigned int flags, std::vector<DAParameterBase*>& out) const
{
    std::vector<DAParameterBase*>().swap(out);
    for (const auto& entry : parameters)
        if ((entry.second->getFlags() & flags) == flags)
            out.push_back(entry.second);
}

void DeviceAbstraction::setParameterFromString(unsigned int parameterId, const ZynString& text,
                                               const DAParameterIndex& index)
{
    DAParameterBase& parameter = getParameterBase(parameterId);
    bool changed = parameter.setValueFromString(text, index);
    parameterHasBeenSet(parameter, index, changed);
}

void DeviceAbstraction::setParameterFromDouble(unsigned int parameterId, double value, const DAParameterIndex& index)
{
    DAParameterBase& parameter = getParameterBase(parameterId);
    bool changed = parameter.setValueFromDouble(value, index);
    parameterHasBeenSet(parameter, index, changed);
}

void DeviceAbstraction::setParameterFromZynValue(unsigned int parameterId, const ZynValue& value,
                                                 const DAParameterIndex& index)
{
    DAParameterBase& parameter = getParameterBase(parameterId);
    bool changed = parameter.setValueFromZynValue(value, index);
    parameterHasBeenSet(parameter, index, changed);
}

void DeviceAbstraction::setParameterFromDouble(const ZynString& parameterName, double value,
                                               const DAParameterIndex& index)
{
    setParameterFromDouble(findParameter(parameterName), value, index);
}

DAParameterBase& DeviceAbstraction::prepareRead(unsigned int parameterId, const DAParameterIndex& index)
{
    DAParameterBase& parameter = getParameterBase(parameterId);
    if (parameter.isSensor()) {
        parameter.dirty(index);
        update();
    }
    return parameter;
}

ZynString DeviceAbstraction::getParameterAsString(unsigned int parameterId, const DAParameterIndex& index)
{
    return prepareRead(parameterId, index).getValueAsString(index);
}

double DeviceAbstraction::getParameterAsDouble(unsigned int parameterId, const DAParameterIndex& index)
{
    return prepareRead(parameterId, index).getValueAsDouble(index);
}

ZynValue DeviceAbstraction::getParameterAsZynValue(unsigned int parameterId, const DAParameterIndex& index)
{
    return prepareRead(parameterId, index).getValueAsZynValue(index);
}

double DeviceAbstraction::getParameterAsDouble(const ZynString& parameterName, const DAParameterIndex& index)
{
    return getParameterAsDouble(findParameter(parameterName), index);
}

bool DeviceAbstraction::isDirty(unsigned int parameterId, const DAParameterIndex& index, bool clear)
{
    return getParameterBase(parameterId).isDirty(index, clear);
}

void DeviceAbstraction::clean(unsigned int parameterId, const DAParameterIndex& index)
{
    getParameterBase(parameterId).clean(index);
}

ZynValue DeviceAbstraction::getProperty(const ZynString& propertyName, const ZynValue& defaultValue) const
{
    auto it = instanceProperties.find(propertyName);
    return it == instanceProperties.end() ? defaultValue : it->second;
}

void DeviceAbstraction::getProperties(std::map<ZynString, ZynValue>& out) const
{
    if (!definition) {
        out = instanceProperties;
        return;
    }
    definition->getProperties(out);
    for (const auto& entry : instanceProperties)
        out.insert(entry);
}

void DeviceAbstraction::setInstanceProperty(const ZynString& propertyName, const ZynValue& value)
{
    instanceProperties[propertyName] = value;
}

void DeviceAbstraction::addInstanceProperties(const std::map<ZynString, ZynValue>& table)
{
    for (const auto& entry : table)
        instanceProperties[entry.first] = entry.second;
}

void DeviceAbstraction::setInstanceProperties(const std::map<ZynString, ZynValue>& table)
{
    instanceProperties = table;
}

}
