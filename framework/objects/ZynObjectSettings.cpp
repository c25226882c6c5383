#include "framework/objects/ZynObjectSettings.h"

#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynObjectStructureBase.h"

namespace Vorn {

ZynStream& operator<<(ZynStream& stream, const ConfigDAInstance& instance)
{
    writePropertyTable(stream, instance.properties);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, ConfigDAInstance& instance)
{
    readPropertyTable(stream, instance.properties);
    return stream;
}

ZynStream& operator<<(ZynStream& stream, const ObjectSecurityUserInstance& instance)
{
    stream.writeZynULong(instance.objectMask);
    stream.writeZynULong(static_cast<unsigned int>(instance.svMasks.size()));
    for (const auto& entry : instance.svMasks) {
        stream << entry.first;
        stream.writeZynULong(entry.second);
    }
    return stream;
}

ZynStream& operator>>(ZynStream& stream, ObjectSecurityUserInstance& instance)
{
    instance.objectMask = stream.readZynULong();
    instance.svMasks.clear();
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynValueKey key;
        stream >> key;
        instance.svMasks[key] = stream.readZynULong();
    }
    return stream;
}

void writePropertyTable(ZynStream& stream, const PropertyTable& table)
{
    stream.writeZynULong(static_cast<unsigned int>(table.size()));
    for (const auto& entry : table) {
        stream.writeZynString(entry.first);
        entry.second.serialize(stream);
    }
}

void readPropertyTable(ZynStream& stream, PropertyTable& table)
{
    table.clear();
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynString name;
        stream.readZynString(name);
        ZynValue value;
        value.deserialize(stream);
        table[name] = value;
    }
}

namespace {

void writeValueTable(ZynStream& stream, const std::map<ZynValueKey, ZynValue>& table)
{
    stream.writeZynULong(static_cast<unsigned int>(table.size()));
    for (const auto& entry : table) {
        stream << entry.first;
        entry.second.serialize(stream);
    }
}

void readValueTable(ZynStream& stream, std::map<ZynValueKey, ZynValue>& table)
{
    table.clear();
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynValueKey key;
        stream >> key;
        ZynValue value;
        value.deserialize(stream);
        table[key] = value;
    }
}

}

ZynObjectSettings::ZynObjectSettings() = default;

ZynObjectSettings::ZynObjectSettings(const ZynObjectSettings& other)
    : reserved1(other.reserved1)
    , reserved2(other.reserved2)
    , svValues(other.svValues)
    , attributeValues(other.attributeValues)
    , daProperties(other.daProperties)
    , properties(other.properties)
    , userPermissions(other.userPermissions)
    , options(other.options)
    , structure(other.structure ? other.structure->cloneStructure() : nullptr)
{
}

ZynObjectSettings& ZynObjectSettings::operator=(const ZynObjectSettings& other)
{
    if (this == &other)
        return *this;
    reserved1 = other.reserved1;
    reserved2 = other.reserved2;
    svValues = other.svValues;
    attributeValues = other.attributeValues;
    daProperties = other.daProperties;
    properties = other.properties;
    userPermissions = other.userPermissions;
    options = other.options;
    structure.reset(other.structure ? other.structure->cloneStructure() : nullptr);
    return *this;
}

ZynObjectSettings::~ZynObjectSettings() = default;

void ZynObjectSettings::addSVValue(unsigned short id, const ZynValue& value) { svValues[ZynValueKey(id)] = value; }
void ZynObjectSettings::addSVValue(const ZynString& name, const ZynValue& value)
{
    svValues[ZynValueKey(name)] = value;
}
void ZynObjectSettings::addAttributeValue(unsigned short id, const ZynValue& value)
{
    attributeValues[ZynValueKey(id)] = value;
}
void ZynObjectSettings::addAttributeValue(const ZynString& name, const ZynValue& value)
{
    attributeValues[ZynValueKey(name)] = value;
}

namespace {

bool findIn(const std::map<ZynValueKey, ZynValue>& table, const ZynValueKey& key, ZynValue& out)
{
    auto it = table.find(key);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

}

bool ZynObjectSettings::findSVValue(unsigned short id, ZynValue& out) const
{
    return findIn(svValues, ZynValueKey(id), out);
}
bool ZynObjectSettings::findSVValue(const ZynString& name, ZynValue& out) const
{
    return findIn(svValues, ZynValueKey(name), out);
}
bool ZynObjectSettings::findAttributeValue(unsigned short id, ZynValue& out) const
{
    return findIn(attributeValues, ZynValueKey(id), out);
}
bool ZynObjectSettings::findAttributeValue(const ZynString& name, ZynValue& out) const
{
    return findIn(attributeValues, ZynValueKey(name), out);
}

void ZynObjectSettings::addDAProperties(const ZynString& daName, const PropertyTable& table)
{
    daProperties[ZynValueKey(daName)].properties = table;
}

void ZynObjectSettings::addDAProperties(unsigned int daId, const PropertyTable& table)
{
    daProperties[ZynValueKey(daId)].properties = table;
}

const PropertyTable& ZynObjectSettings::getDAProperties(const ZynString& daName) const
{
    static const PropertyTable emptyProperties;
    auto it = daProperties.find(ZynValueKey(daName));
    return it == daProperties.end() ? emptyProperties : it->second.properties;
}

void ZynObjectSettings::addProperty(const ZynString& name, const ZynValue& value) { properties[name] = value; }

void ZynObjectSettings::addProperties(const PropertyTable& table)
{
    for (const auto& entry : table)
        properties.insert(entry);
}

void ZynObjectSettings::addUserPermissions(const ZynString& user, unsigned int mask)
{
    userPermissions[user].objectMask = mask;
}

void ZynObjectSettings::addSVUserPermissions(const ZynString& user, unsigned short svId, unsigned int mask)
{
    userPermissions[user].svMasks[ZynValueKey(svId)] = mask;
}

void ZynObjectSettings::addSVUserPermissions(const ZynString& user, const ZynString& svName, unsigned int mask)
{
    userPermissions[user].svMasks[ZynValueKey(svName)] = mask;
}

void ZynObjectSettings::createStructure()
{
    if (!structure)
        structure.reset(ZynObjectFactory::createStructure(0));
}

ZynObjectStructureBase& ZynObjectSettings::getStructure() const
{
    if (!structure)
        throw VornException("Structure does not exist");
    return *structure;
}

void ZynObjectSettings::setStructure(ZynObjectStructureBase* newStructure) { structure.reset(newStructure); }

void ZynObjectSettings::serialize(ZynStream& stream) const
{
    writeValueTable(stream, svValues);
    writeValueTable(stream, attributeValues);
    stream.writeZynULong(static_cast<unsigned int>(daProperties.size()));
    for (const auto& entry : daProperties) {
        stream << entry.first;
        stream << entry.second;
    }
    writePropertyTable(stream, properties);
    stream.writeZynULong(static_cast<unsigned int>(userPermissions.size()));
    for (const auto& entry : userPermissions) {
        stream.writeZynString(entry.first);
        stream << entry.second;
    }
}

void ZynObjectSettings::deserialize(ZynStream& stream)
{
    readValueTable(stream, svValues);
    readValueTable(stream, attributeValues);
    daProperties.clear();
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynValueKey key;
        stream >> key;
        ConfigDAInstance instance;
        stream >> instance;
        daProperties[key] = instance;
    }
    readPropertyTable(stream, properties);
    userPermissions.clear();
    count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        ZynString user;
        stream.readZynString(user);
        ObjectSecurityUserInstance instance;
        stream >> instance;
        userPermissions[user] = instance;
    }
}

bool ZynObjectSettings::operator==(const ZynObjectSettings& o) const
{
    return svValues == o.svValues && attributeValues == o.attributeValues && daProperties == o.daProperties &&
        properties == o.properties && userPermissions == o.userPermissions;
}

ZynStream& operator<<(ZynStream& stream, const ZynObjectSettings& settings)
{
    settings.serialize(stream);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, ZynObjectSettings& settings)
{
    settings.deserialize(stream);
    return stream;
}

}
