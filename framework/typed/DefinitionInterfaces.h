#pragma once
// The faces of the typed member definitions that state variables and attributes see.
// A state variable reaches its range, default, enumeration names, flags, control law and
// owner through ISVDefinition<T>; an attribute reaches its definition's properties through
// IAttributeDefinition.
#include "framework/controllaw/ControlLaw.h"
#include "framework/core/ZynValue.h"

#include <map>
#include <vector>

namespace Vorn {

class ZynObject;

// The untyped read interface of a state-variable definition.
class ISVDefinitionBase {
public:
    virtual ~ISVDefinitionBase() = default;
    // The owning processing object; none before the definitions are initialised for an
    // object (then "OwnerNotSetException" is written to standard output).
    virtual ZynObject* getOwner() const = 0;
    virtual unsigned short getClassId() const = 0;
    virtual unsigned int getFlags() const = 0;
    virtual unsigned short getDefaultInstanceFlags() const = 0;
    // The name this definition gives a state variable of that id.
    virtual ZynString getName(unsigned short svId) const = 0;
    // The definition's own enumeration names, else those of its control law.
    virtual const std::vector<ZynString>& getEnums() const = 0;
    virtual ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const = 0;
    // Replaces the contents of out by the definition's properties.
    virtual void getProperties(std::map<ZynString, ZynValue>& out) const = 0;
    virtual unsigned int getUniqueId() const = 0;
    virtual ZynDataType getZynDataType() const = 0;
    virtual ControlLawBase* getControlLawBase() const = 0;
};

// The typed read interface of a state-variable definition.
template <typename T>
class ISVDefinition : public virtual ISVDefinitionBase {
public:
    // Never none: the law the definition names, else the default law of T.
    virtual ControlLaw<T>* getControlLaw() const = 0;
    virtual T getMin() const = 0;
    virtual T getMax() const = 0;
    virtual T getDefault() const = 0;
};

// The face of an attribute definition that an attribute sees.
class IAttributeDefinition {
public:
    virtual ~IAttributeDefinition() = default;
    virtual unsigned int getUniqueId() const = 0;
    // The definition's property of that name, else a copy of defaultValue.
    virtual ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const = 0;
    // Replaces the contents of out by the definition's fixed properties.
    virtual void getProperties(std::map<ZynString, ZynValue>& out) const = 0;
};

}
