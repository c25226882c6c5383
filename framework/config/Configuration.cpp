#include "framework/config/Configuration.h"

#include "framework/core/VornException.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectFactory.h"

#include <memory>

namespace Vorn {

namespace {

// Instance trees nest a few levels; a stream nesting deeper than this is no design and
// would only exhaust the stack.
const int MAX_NESTING = 64;
thread_local int nesting = 0;

class NestingGuard {
public:
    NestingGuard()
    {
        if (++nesting > MAX_NESTING) {
            --nesting;
            throw ZynStreamReadException();
        }
    }
    ~NestingGuard() { --nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

void writeWires(ZynStream& stream, const std::vector<Wire>& wires)
{
    stream.writeZynULong(static_cast<unsigned int>(wires.size()));
    for (const Wire& wire : wires)
        wire.serialize(stream);
}

ZynString decimal(unsigned int value) { return std::to_string(value); }

// The id of the state variable an initial value names: the key's id, or the id its name
// resolves to (exact, as the administrator).
unsigned short svIdOf(ZynObject& object, const ZynValueKey& key)
{
    return key.byName ? object.findSV(key.name, Admin, true) : static_cast<unsigned short>(key.id);
}

// Sets every initial value of the settings on the object, in the table's order.
void applyValues(ZynObject& object, const ZynObjectSettings& settings)
{
    for (const auto& entry : settings.getSVValues()) {
        try {
            object.findSV(svIdOf(object, entry.first), Admin)->setValueFromZynValue(entry.second, Admin, false);
        } catch (VornException& e) {
            e.addInfo(entry.second.getDebugInfo());
            throw;
        }
    }
}

// Looks up every state variable the settings name, without setting it.
void checkValues(ZynObject& object, const ZynObjectSettings& settings)
{
    for (const auto& entry : settings.getSVValues()) {
        try {
            object.findSV(svIdOf(object, entry.first), Admin);
        } catch (VornException& e) {
            e.addInfo(entry.second.getDebugInfo());
            throw;
        }
    }
}

}

// ---- instances ----

ConfigObjectInstance::ConfigObjectInstance(unsigned int objectId, unsigned short classId, const ZynString& name,
                                           const ZynObjectSettings& settings)
    : objectId(objectId)
    , classId(classId)
    , name(name)
    , settings(settings)
{
}

ConfigObjectInstance& ConfigObjectInstance::addChild(const ConfigObjectInstance& child)
{
    children.push_back(child);
    return children.back();
}

void ConfigObjectInstance::writeFields(ZynStream& stream) const
{
    stream.writeZynULong(objectId);
    stream.writeZynUWord(classId);
    stream.writeZynString(name);
    settings.serialize(stream);
    stream.writeZynString(description);
    stream.writeZynULong(static_cast<unsigned int>(children.size()));
    for (const ConfigObjectInstance& child : children)
        child.ConfigObjectInstance::serialize(stream);
    writeWires(stream, wires);
}

void ConfigObjectInstance::readFields(ZynStream& stream)
{
    NestingGuard guard;
    objectId = stream.readZynULong();
    classId = stream.readZynUWord();
    stream.readZynString(name);
    settings.deserialize(stream);
    stream.readZynString(description);
    deserializeList(stream, children);
    deserializeVector(stream, wires);
}

void ConfigObjectInstance::serialize(ZynStream& stream) const { writeFields(stream); }
void ConfigObjectInstance::deserialize(ZynStream& stream) { readFields(stream); }

bool ConfigObjectInstance::operator==(const ConfigObjectInstance& o) const
{
    return objectId == o.objectId && classId == o.classId && name == o.name && settings == o.settings &&
        children == o.children && wires == o.wires && description == o.description;
}

ConfigVDInstance::ConfigVDInstance(unsigned char vdId, unsigned short classId, const ZynString& name,
                                   const ZynObjectSettings& settings)
    : ConfigObjectInstance(0, classId, name, settings)
    , vdId(vdId)
{
}

void ConfigVDInstance::serialize(ZynStream& stream) const
{
    writeFields(stream);
    stream.writeZynUByte(vdId);
}

void ConfigVDInstance::deserialize(ZynStream& stream)
{
    readFields(stream);
    vdId = stream.readZynUByte();
}

ZynStream& operator<<(ZynStream& stream, const ConfigObjectInstance& instance)
{
    instance.serialize(stream);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, ConfigObjectInstance& instance)
{
    instance.deserialize(stream);
    return stream;
}

ZynStream& operator<<(ZynStream& stream, const ConfigVDInstance& instance)
{
    instance.serialize(stream);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, ConfigVDInstance& instance)
{
    instance.deserialize(stream);
    return stream;
}

// ---- design text ----

ZynString escapeXML(const ZynString& text)
{
    ZynString out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

void ConfigObjectInstance::writeValues(ZynStringOStream& out, const ZynString& indent) const
{
    for (const auto& entry : settings.getSVValues()) {
        out << indent << "\t<SvValue ";
        if (entry.first.byName)
            out << "Name='" << escapeXML(entry.first.name);
        else
            out << "ID='" << decimal(entry.first.id);
        out << "'>" << escapeXML(entry.second.toString()) << "</SvValue>\n";
    }
}

void ConfigObjectInstance::toXML(ZynStringOStream& out, const ZynString& indent) const
{
    out << indent << "<ProcessingObjectInstance Name='" << escapeXML(name) << "' ID='" << decimal(objectId)
        << "' ClassID='" << decimal(classId) << "'>\n";
    writeValues(out, indent);
    ZynString inner = indent + "\t";
    for (const ConfigObjectInstance& child : children)
        child.toXML(out, inner);
    out << indent << "</ProcessingObjectInstance>\n";
}

void ConfigVDInstance::toXML(ZynStringOStream& out, const ZynString& indent) const
{
    out << indent << "<VirtualDeviceInstance Name='" << escapeXML(name) << "' ID='" << decimal(vdId)
        << "' ClassID='" << decimal(classId) << "'>\n";
    writeValues(out, indent);
    ZynString inner = indent + "\t";
    for (const ConfigObjectInstance& child : children)
        child.toXML(out, inner);
    out << indent << "</VirtualDeviceInstance>\n";
}

// ---- configuration ----

Configuration::Configuration(const ZynString& deviceName, unsigned short nodeAddress)
    : nodeAddress(nodeAddress)
    , deviceName(deviceName)
{
}

ConfigVDInstance& Configuration::createVD(unsigned char vdId, unsigned short classId, const ZynString& name,
                                          const ZynObjectSettings& instanceSettings)
{
    vds.emplace_back(vdId, classId, name, instanceSettings);
    return vds.back();
}

void Configuration::activate(Node& node, const OptionBits* options)
{
    try {
        for (ConfigVDInstance& instance : vds) {
            try {
                if (!node.hasVD(instance.vdId, Admin)) {
                    if (!createObjects)
                        throw VornException("Cannot create vd in config");
                    ZynString name = instance.vdId == 0 ? ZynString("Node") : instance.name;
                    std::unique_ptr<VD> created(
                        instance.settings.hasStructure()
                            ? VDFactory::createVD(instance.vdId, instance.classId, name,
                                                  instance.settings.getStructure())
                            : VDFactory::createVD(instance.vdId, instance.classId, name));
                    node.addVD(created.get());
                    VD* vd = created.release();
                    if (options)
                        instance.settings.setOptions(*options);
                    vd->init(instance.settings);
                    if (instance.vdId == 0)
                        node.addDefaultNodeAttributes(instance.settings);
                }
                VD* vd = node.findVD(instance.vdId, Admin);
                vd->addWires(instance.wires);
                vd->addInstancePermissions(instance.settings.getUserPermissions());
                applyValues(*vd, instance.settings);
                for (ConfigObjectInstance& child : instance.children) {
                    if (options)
                        child.settings.setOptions(*options);
                    addChildObject(*vd, child, node);
                }
            } catch (VornException& e) {
                e.addInfo(instance.description);
                throw;
            }
        }
    } catch (VornException& e) {
        e.addInfo("IN FILE : " + fileName);
        throw;
    }
}

void Configuration::merge(Node& node)
{
    bool saved = createObjects;
    createObjects = false;
    try {
        activate(node, nullptr);
    } catch (...) {
        createObjects = saved;
        throw;
    }
    createObjects = saved;
}

ZynObject* Configuration::createObject(ZynObject& parent, ConfigObjectInstance& instance)
{
    ZynObject* object = instance.settings.hasStructure()
        ? ZynObjectFactory::createProcessingObject(instance.objectId, instance.classId, instance.name,
                                                   instance.settings.getStructure())
        : ZynObjectFactory::createProcessingObject(instance.objectId, instance.classId, instance.name, true);
    try {
        parent.addChildPO(object);
    } catch (...) {
        delete object;
        throw;
    }
    object->init(instance.settings);
    // The values were applied by init: a named state variable that does not exist fails here.
    checkValues(*object, instance.settings);
    return object;
}

void Configuration::addChildObject(ZynObject& parent, ConfigObjectInstance& instance, Node& node)
{
    try {
        VD* vd = node.findVD(parent.getLocalAddress().vd, Admin);
        ZynObject* object = nullptr;
        if (!vd->hasProcessingObject(instance.objectId, Admin)) {
            if (!createObjects)
                throw VornException("Cannot create object in config");
            object = createObject(parent, instance);
        } else {
            ZynObject* existing = vd->findChildObject(instance.objectId, Admin);
            if (existing->getClassId() == instance.classId) {
                existing->addInstancePermissions(instance.settings.getUserPermissions());
                applyValues(*existing, instance.settings);
                for (const auto& entry : instance.settings.getDAPropertyTables()) {
                    unsigned int daId =
                        entry.first.byName ? existing->findDeviceAbstractionId(entry.first.name) : entry.first.id;
                    existing->findDeviceAbstraction(daId)->setInstanceProperties(entry.second.properties);
                }
                object = existing;
            } else {
                if (!createObjects)
                    throw VornException("Cannot create object in config");
                existing->getParentObject()->removeChildPO(instance.objectId);
                object = createObject(parent, instance);
            }
        }
        object->addWires(instance.wires);
        for (ConfigObjectInstance& child : instance.children)
            addChildObject(*object, child, node);
    } catch (VornException& e) {
        e.addInfo(instance.description);
        e.addInfo(" Failed on child: " + instance.name);
        throw;
    }
}

void Configuration::serialize(ZynStream& stream) const
{
    stream.writeZynULong(static_cast<unsigned int>(vds.size()));
    for (const ConfigVDInstance& vd : vds)
        vd.serialize(stream);
    settings.serialize(stream);
    stream.writeZynString(fileName);
    stream.writeZynUByte(createObjects ? 1 : 0);
    stream.writeZynUWord(nodeAddress);
    stream.writeZynString(deviceName);
    writeWires(stream, wires);
}

void Configuration::deserialize(ZynStream& stream)
{
    deserializeList(stream, vds);
    settings.deserialize(stream);
    stream.readZynString(fileName);
    createObjects = stream.readZynUByte() != 0;
    nodeAddress = stream.readZynUWord();
    stream.readZynString(deviceName);
    deserializeVector(stream, wires);
}

void Configuration::toXML(ZynStringOStream& out) const
{
    out << "<Design Version='1'>\n";
    out << "\t<Device Name='" << escapeXML(deviceName) << "'>\n";
    for (const ConfigVDInstance& vd : vds)
        vd.toXML(out, "\t");
    out << "\t</Device>\n";
    out << "</Design>\n";
}

bool Configuration::operator==(const Configuration& o) const
{
    return vds == o.vds && settings == o.settings && fileName == o.fileName && createObjects == o.createObjects &&
        nodeAddress == o.nodeAddress && deviceName == o.deviceName && wires == o.wires;
}

}
