#pragma once
// What a processing object needs of its class structure (the definition tree that the
// structure layer builds). The object keeps its own copy and deletes it.
#include "framework/core/Address.h"
#include "framework/core/ZynValue.h"

#include <map>

namespace Vorn {

class AttributeBase;
class DefinitionBase;
class DeviceAbstraction;
class DeviceAbstractionFactory;
class SVBase;
class ZynObject;
class ZynObjectSettings;

class ZynObjectStructureBase {
public:
    virtual ~ZynObjectStructureBase() = default;

    // A new copy of the whole structure, owned by the caller.
    virtual ZynObjectStructureBase* cloneStructure() const = 0;
    // Expands the class into the object: state variables, attributes, device abstractions,
    // child objects, ports and layouts.
    virtual void init(ZynObject* object, DeviceAbstractionFactory* factory, const LocalObjectAddress& address,
                      const ZynObjectSettings& settings,
                      std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>& deviceAbstractions) = 0;
    // The id of a state-variable name the object did not find (dynamic names); else
    // BadSVException with the name.
    virtual unsigned short findSV(const ZynString& name) const = 0;
    virtual bool hasSV(const ZynString& name) const = 0;
    virtual void generateSVName(unsigned short id, ZynString& name) const = 0;
    virtual ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const = 0;
    virtual void getProperties(std::map<ZynString, ZynValue>& out) const = 0;
    virtual void serializeStructure(ZynStream& stream) const = 0;
    virtual void deserializeStructure(ZynStream& stream, ZynObject* object) = 0;
    virtual void serializeSV(ZynStream& stream, SVBase& sv) const = 0;
    // A new state variable read from the stream, owned by the caller.
    virtual SVBase* deserializeSV(ZynStream& stream) = 0;
    virtual void serializeAttribute(ZynStream& stream, const AttributeBase& attribute) const = 0;
    virtual AttributeBase* deserializeAttribute(ZynStream& stream) = 0;
    // The definition of that unique id anywhere in the tree, or null.
    virtual DefinitionBase* getDefinition(unsigned int uniqueId) const = 0;
    // The object recorded as the structure's parent; none throws ParentPoNotSetException.
    virtual ZynObject* getParentObject() const = 0;
};

}
