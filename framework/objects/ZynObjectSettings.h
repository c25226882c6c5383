#pragma once
// The values with which a processing object is initialised, and their stream form.
#include "framework/core/ZynStream.h"
#include "framework/core/ZynValue.h"

#include <bitset>
#include <map>
#include <memory>

namespace Vorn {

class ZynObjectStructureBase;

using PropertyTable = std::map<ZynString, ZynValue>;

class ConfigDAInstance {
public:
    PropertyTable properties;
    bool operator==(const ConfigDAInstance& o) const { return properties == o.properties; }
};

class ObjectSecurityUserInstance {
public:
    unsigned int objectMask = 0;
    std::map<ZynValueKey, unsigned int> svMasks;
    bool operator==(const ObjectSecurityUserInstance& o) const
    {
        return objectMask == o.objectMask && svMasks == o.svMasks;
    }
};

ZynStream& operator<<(ZynStream& stream, const ConfigDAInstance& instance);
ZynStream& operator>>(ZynStream& stream, ConfigDAInstance& instance);
ZynStream& operator<<(ZynStream& stream, const ObjectSecurityUserInstance& instance);
ZynStream& operator>>(ZynStream& stream, ObjectSecurityUserInstance& instance);
void writePropertyTable(ZynStream& stream, const PropertyTable& table);
// Empties the table, then reads it; a repeated name keeps the later value.
void readPropertyTable(ZynStream& stream, PropertyTable& table);

class ZynObjectSettings {
public:
    ZynObjectSettings();
    ZynObjectSettings(const ZynObjectSettings& other);
    ZynObjectSettings& operator=(const ZynObjectSettings& other);
    virtual ~ZynObjectSettings();

    void addSVValue(unsigned short id, const ZynValue& value);
    void addSVValue(const ZynString& name, const ZynValue& value);
    void addAttributeValue(unsigned short id, const ZynValue& value);
    void addAttributeValue(const ZynString& name, const ZynValue& value);
    bool findSVValue(unsigned short id, ZynValue& out) const;
    bool findSVValue(const ZynString& name, ZynValue& out) const;
    bool findAttributeValue(unsigned short id, ZynValue& out) const;
    bool findAttributeValue(const ZynString& name, ZynValue& out) const;
    void addDAProperties(const ZynString& daName, const PropertyTable& table);
    void addDAProperties(unsigned int daId, const PropertyTable& table);
    // Every device-abstraction property table, keyed by device-abstraction name or id.
    const std::map<ZynValueKey, ConfigDAInstance>& getDAPropertyTables() const { return daProperties; }
    // The table given for that device abstraction, or one shared empty table.
    const PropertyTable& getDAProperties(const ZynString& daName) const;
    void addProperty(const ZynString& name, const ZynValue& value);
    // Inserts the names not present yet.
    void addProperties(const PropertyTable& table);
    const PropertyTable& getProperties() const { return properties; }
    void addUserPermissions(const ZynString& user, unsigned int mask);
    void addSVUserPermissions(const ZynString& user, unsigned short svId, unsigned int mask);
    void addSVUserPermissions(const ZynString& user, const ZynString& svName, unsigned int mask);
    const std::map<ZynString, ObjectSecurityUserInstance>& getUserPermissions() const { return userPermissions; }
    const std::map<ZynValueKey, ZynValue>& getSVValues() const { return svValues; }
    const std::map<ZynValueKey, ZynValue>& getAttributeValues() const { return attributeValues; }

    // The 18 option bits of the instance (not streamed).
    using OptionBits = std::bitset<18>;
    const OptionBits& getOptions() const { return options; }
    void setOptions(const OptionBits& bits) { options = bits; }

    bool hasStructure() const { return structure != nullptr; }
    // Attaches a new empty structure when none is attached.
    void createStructure();
    // The attached structure; none throws VornException "Structure does not exist".
    ZynObjectStructureBase& getStructure() const;
    void setStructure(ZynObjectStructureBase* structure);

    void serialize(ZynStream& stream) const;
    void deserialize(ZynStream& stream);

    bool operator==(const ZynObjectSettings& o) const;

    unsigned short reserved1 = 0;
    unsigned short reserved2 = 0;

private:
    std::map<ZynValueKey, ZynValue> svValues;
    std::map<ZynValueKey, ZynValue> attributeValues;
    std::map<ZynValueKey, ConfigDAInstance> daProperties;
    PropertyTable properties;
    std::map<ZynString, ObjectSecurityUserInstance> userPermissions;
    OptionBits options;
    std::unique_ptr<ZynObjectStructureBase> structure;
};

ZynStream& operator<<(ZynStream& stream, const ZynObjectSettings& settings);
ZynStream& operator>>(ZynStream& stream, ZynObjectSettings& settings);

}
