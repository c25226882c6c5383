// The stream form of a processing object.
#include "framework/objects/AttributeBase.h"
#include "framework/objects/Definitions.h"
#include "framework/objects/Device.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynObjectStructureBase.h"

#include <memory>

namespace Vorn {

void ZynObject::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(classId);
    stream.writeZynULong(objectId);
    stream.writeZynString(name);
    if (!structure)
        throw VornException("Object has no class structure");
    structure->serializeStructure(stream);
    stream.writeZynULong(static_cast<unsigned int>(attributes.size()));
    for (const auto& entry : attributes)
        structure->serializeAttribute(stream, *entry.second);
    stream.writeZynULong(static_cast<unsigned int>(svs.size()));
    for (const auto& entry : svs)
        structure->serializeSV(stream, *entry.second);
    stream.writeZynULong(static_cast<unsigned int>(svNames.size()));
    for (const auto& entry : svNames) {
        stream.writeZynString(entry.first);
        stream.writeZynUWord(entry.second);
    }
    stream.writeZynULong(static_cast<unsigned int>(deviceAbstractionNames.size()));
    for (const auto& entry : deviceAbstractionNames) {
        stream.writeZynString(entry.first);
        stream.writeZynULong(entry.second);
    }
    stream.writeZynULong(static_cast<unsigned int>(deviceAbstractions.size()));
    for (const auto& entry : deviceAbstractions) {
        stream.writeZynULong(entry.first);
        stream.writeZynString(entry.second->getName());
        stream << entry.second->getAddress();
    }
    unsigned int owned = 0;
    for (const auto& entry : deviceAbstractions)
        if (entry.second->getParentObject() == this)
            ++owned;
    stream.writeZynULong(owned);
    for (const auto& entry : deviceAbstractions) {
        DeviceAbstraction* da = entry.second;
        if (da->getParentObject() != this)
            continue;
        stream.writeZynULong(entry.first);
        stream.writeZynULong(da->getType());
        stream.writeZynByte(da->getDefinition() ? 1 : 0);
        if (da->getDefinition())
            stream.writeZynULong(da->getDefinition()->getUniqueId());
        da->serialize(stream);
    }
    stream.writeZynULong(static_cast<unsigned int>(bindings.size()));
    for (BindingCallback* binding : bindings)
        binding->getBinding().getInfo().serialize(stream);
    unsigned int childCount = 0;
    for (const auto& entry : children)
        if (entry.second != this)
            ++childCount;
    stream.writeZynULong(childCount);
    for (const auto& entry : children) {
        if (entry.second == this)
            continue;
        stream.writeZynUWord(entry.second->getClassId());
        entry.second->serialize(stream);
    }
    stream.writeZynULong(static_cast<unsigned int>(inputs.size()));
    for (const auto& port : inputs)
        port.serialize(stream);
    stream.writeZynULong(static_cast<unsigned int>(outputs.size()));
    for (const auto& port : outputs)
        port.serialize(stream);
    writePropertyTable(stream, properties);
    stream.writeZynULong(static_cast<unsigned int>(wires.size()));
    for (const auto& wire : wires)
        wire.serialize(stream);
    security.serialize(stream);
    myAddress.serialize(stream);
    stream.writeZynULong(static_cast<unsigned int>(wiring.size()));
    for (const auto& layout : wiring)
        layout.serialize(stream);
}

void ZynObject::deserialize(ZynStream& stream) { deserialize(stream, getDevice()); }

void ZynObject::deserialize(ZynStream& stream, unsigned int id, const ZynString& newName, Device& device)
{
    deserialize(stream, device);
    myAddress.object = id;
    objectId = id;
    name = newName;
}

void ZynObject::deserialize(ZynStream& stream, Device& device)
{
    unsigned int version = stream.getProperty(PROPERTY_VERSION_ID);
    classId = stream.readZynUWord();
    objectId = stream.readZynULong();
    stream.readZynString(name);
    delete structure;
    structure = nullptr;
    structure = ZynObjectFactory::createStructure(classId);
    structure->deserializeStructure(stream, this);

    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        std::unique_ptr<AttributeBase> attribute(structure->deserializeAttribute(stream));
        addAttribute(attribute.get());
        attribute.release();
    }
    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        std::unique_ptr<SVBase> sv(structure->deserializeSV(stream));
        unsigned short svId = sv->getId();
        auto old = svs.find(svId);
        if (old != svs.end())
            delete old->second;
        svs[svId] = sv.release();
    }
    lastSV = svs.end();

    svNames.clear();
    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynString key;
        stream.readZynString(key);
        svNames[key] = stream.readZynUWord();
    }
    deviceAbstractionNames.clear();
    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynString key;
        stream.readZynString(key);
        deviceAbstractionNames[key] = stream.readZynULong();
    }

    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int id = stream.readZynULong();
        ZynString daName;
        stream.readZynString(daName);
        LocalDeviceAbstractionAddress address;
        stream >> address;
        auto& table = device.getDeviceAbstractions();
        auto it = table.find(address);
        if (it != table.end() && it->second)
            addDeviceAbstractionReference(id, it->second->getName(), it->second, false);
    }

    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int id = stream.readZynULong();
        unsigned int type = version >= 12 ? stream.readZynULong() : 0;
        DeviceAbstractionDefinition* definition = nullptr;
        if (stream.readZynUByte() != 0) {
            unsigned int uniqueId = stream.readZynULong();
            definition = dynamic_cast<DeviceAbstractionDefinition*>(structure->getDefinition(uniqueId));
            if (!definition)
                throw VornException("Serialization error : DA definition not found.");
        }
        std::unique_ptr<DeviceAbstraction> da(getDevice().getDeviceAbstractionFactory()->CreateDeviceAbstraction(
            type, id, ZynString(), definition, this, std::map<ZynString, ZynValue>()));
        da->deserialize(stream);
        addDeviceAbstractionReference(id, da->getName(), da.get(), true);
        da.release()->setParentPO(this);
    }

    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        SVBindingInfo info;
        info.deserialize(stream);
        if (deviceAbstractions.count(info.daId))
            bind(info.svId, info.daId, info.parameterId, info.script, info.rawCopy, info.onChange, info.index);
    }

    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        unsigned short childClass = stream.readZynUWord();
        std::unique_ptr<ZynObject> child(device.createProcessingObject(childClass));
        child->setParentPO(this);
        child->deserialize(stream);
        ZynObject* raw = child.release();
        auto old = children.find(raw->objectId);
        if (old != children.end() && old->second != this && old->second != raw) {
            childNames.erase(old->second->name);
            onChildObjectDestroyed(old->second);
            delete old->second;
        }
        enterChild(raw);
        onChildObjectCreated(raw);
    }

    initDeviceAbstractions(false);

    inputs.clear();
    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynObjectPort port;
        port.deserialize(stream, *structure);
        inputs.push_back(port);
    }
    outputs.clear();
    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynObjectPort port;
        port.deserialize(stream, *structure);
        outputs.push_back(port);
    }
    if (version >= 4)
        readPropertyTable(stream, properties);
    if (version >= 6) {
        count = stream.readZynULong();
        for (unsigned int i = 0; i < count; ++i) {
            Wire wire;
            wire.deserialize(stream);
            wires.push_back(wire);
        }
    }
    if (version >= 8) {
        security.deserialize(stream);
        myAddress.deserialize(stream);
    }
    if (version >= 12) {
        count = stream.readZynULong();
        for (unsigned int i = 0; i < count; ++i) {
            DALayout layout;
            layout.deserialize(stream, *structure);
            wiring.push_back(layout);
        }
    }
    initialised = true;
}

}
