#include "app/products/ProductObjects.h"

#include "app/blocks/DABiampChannelStrip.h"
#include "app/blocks/DAChannelStrip.h"
#include "framework/core/Address.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"

#include <iostream>
#include <mutex>
#include <thread>

using Vorn::Admin;

namespace products {

const unsigned int channelsPerConfig[kConfigurations] = {24, 22, 21, 19, 14, 12};

std::vector<std::string> channelClassNames(unsigned int configuration)
{
    struct Group {
        const char* prefix;
        unsigned int count;
    };
    static const std::vector<Group> rows[kConfigurations] = {
        {{"Mono_Strip_", 20}, {"Sub_Strip_", 4}},
        {{"Mono_Strip_", 20}, {"Sub_Strip_", 2}},
        {{"Biamp_Strip_", 3}, {"Mono_Strip_", 14}, {"Sub_Strip_", 4}},
        {{"Biamp_Strip_", 3}, {"Mono_Strip_", 14}, {"Sub_Strip_", 2}},
        {{"Biamp_Strip_", 10}, {"Sub_Strip_", 4}},
        {{"Biamp_Strip_", 10}, {"Sub_Strip_", 2}},
    };
    std::vector<std::string> names;
    for (const Group& group : rows[configuration - 1])
        for (unsigned int n = 1; n <= group.count; ++n)
            names.push_back(group.prefix + std::to_string(n));
    return names;
}

unsigned short svId(const Vorn::ZynObject& object, const Vorn::ZynString& name)
{
    return object.findSV(name, Admin, true);
}

Vorn::SVBase& svNamed(Vorn::ZynObject& object, const Vorn::ZynString& name)
{
    return *object.findSV(svId(object, name), Admin);
}

double unitsOf(Vorn::ZynObject& object, unsigned short id)
{
    return object.findSV(id, Admin)->getValueAsUnits(Admin, false);
}

double unitsOf(Vorn::ZynObject& object, const Vorn::ZynString& name)
{
    return svNamed(object, name).getValueAsUnits(Admin, false);
}

void setNumber(Vorn::ZynObject& object, unsigned short id, double value)
{
    Vorn::SVBase* sv = object.findSV(id, Admin);
    Vorn::ZynValue typed(sv->getZynDataType());
    typed.fromDouble(value);
    sv->setValueFromZynValue(typed, Admin, true);
}

void setNumber(Vorn::ZynObject& object, const Vorn::ZynString& name, double value)
{
    setNumber(object, svId(object, name), value);
}

namespace {

std::function<void(Vorn::ZynObject&, bool)>& bassManagerSwitch()
{
    static std::function<void(Vorn::ZynObject&, bool)> function;
    return function;
}

}

void enableBassManager(Vorn::ZynObject& bassManager, bool on)
{
    if (bassManagerSwitch())
        bassManagerSwitch()(bassManager, on);
    else
        std::cout << "Bass manager not built: Enable(" << (on ? "true" : "false") << ") skipped" << std::endl;
}

void setBassManagerSwitch(std::function<void(Vorn::ZynObject&, bool)> function)
{
    bassManagerSwitch() = std::move(function);
}

namespace {

std::mutex pauseMutex;
std::function<void(std::chrono::milliseconds)>& pauseFunction()
{
    static std::function<void(std::chrono::milliseconds)> function;
    return function;
}

}

void pause(std::chrono::milliseconds time)
{
    std::function<void(std::chrono::milliseconds)> replacement;
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        replacement = pauseFunction();
    }
    if (replacement)
        replacement(time);
    else
        std::this_thread::sleep_for(time);
}

void setPause(std::function<void(std::chrono::milliseconds)> replacement)
{
    std::lock_guard<std::mutex> lock(pauseMutex);
    pauseFunction() = std::move(replacement);
}

void MomentaryButtons::pressed(unsigned short svId)
{
    for (auto& entry : pending)
        if (entry.first == svId) {
            entry.second = 0;
            return;
        }
    pending.emplace_back(svId, 0);
}

void MomentaryButtons::tick(Vorn::ZynObject& owner, unsigned int elapsedMs)
{
    std::vector<unsigned short> due;
    for (auto it = pending.begin(); it != pending.end();) {
        it->second += elapsedMs;
        if (it->second >= RELEASE_MS) {
            due.push_back(it->first);
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    // Written after the walk: writing 0 runs the owner's change handling.
    for (unsigned short id : due)
        owner.setSVValue<unsigned short>(id, 0);
}

unsigned int namedByteAttribute(Vorn::ZynObject& object, const char* name)
{
    return object.getAttributeValue<unsigned char>(object.findAttribute(Vorn::ZynString(name)));
}

void checkCount(const Vorn::ZynObject& object, const char* what, unsigned int count, unsigned int limit)
{
    if (count > limit)
        throw Vorn::VornException(object.getName() + ": " + what + " " + std::to_string(count) + " exceeds " +
                                  std::to_string(limit));
}

Vorn::DeviceAbstraction* channelStripBlockOf(Vorn::ZynObject& child)
{
    if (child.getClassId() != 1908 && child.getClassId() != 1909)
        return nullptr;
    Vorn::DeviceAbstraction* block = child.findDeviceAbstraction(0u);
    if (block->getType() != VornKelverstone::DAChannelStrip::kClassId &&
        block->getType() != VornKelverstone::DABiampChannelStrip::kClassId)
        return nullptr;
    return block;
}

unsigned int channelStripOutputs(Vorn::DeviceAbstraction& block)
{
    const Vorn::ZynString& property = block.getType() == VornKelverstone::DABiampChannelStrip::kClassId
        ? VornKelverstone::DABiampChannelStrip::CHANNELS_PROPERTY_NAME
        : VornKelverstone::DAChannelStrip::OUTPUTS_PROPERTY_NAME;
    return static_cast<unsigned int>(block.getProperty(property, Vorn::ZynValue(1)).toDouble());
}

unsigned int referenceBlock(Vorn::ZynObject& object, Vorn::DeviceAbstraction& block)
{
    std::vector<unsigned int> held;
    object.getDeviceAbstractionIds(held);
    const unsigned int id = static_cast<unsigned int>(held.size());
    object.addDeviceAbstractionReference(id, block.getName(), &block, false);
    return id;
}

unsigned int blockParameterId(const Vorn::DeviceAbstraction& block, unsigned int number)
{
    return (block.getType() << 16) | number;
}

void writeBlockParameter(Vorn::DeviceAbstraction& block, unsigned int number, double value, unsigned int x,
                         unsigned int y)
{
    block.setParameterFromDouble(blockParameterId(block, number), value, Vorn::DAParameterIndex(x, y));
}

}
