#pragma once
// The per-type factory: one instance per data type, reached through getTypeFactory
// (framework/core/ZynDataType.h). The typed member definitions implement it.
#include "framework/core/ZynDataType.h"

namespace Vorn {

class AttributeBase;
class AttributeDefinitionBase;
class ZynValueEntryBase;
class DAParameterValueDefinitionBase;
class SVDefinitionBase;
class PropertyInstanceDefinitionBase;
class DAParameterBase;
class DAParameterDefinitionBase;

class ZynTypeFactoryBase {
public:
    // New empty members of the factory's type, owned by the caller.
    virtual AttributeBase* createAttribute() = 0;
    virtual ZynValueEntryBase* createZynValueEntry() = 0;
    virtual AttributeDefinitionBase* createAttributeDefinition() = 0;
    virtual DAParameterValueDefinitionBase* createDAParameterValueDefinition() = 0;
    virtual SVDefinitionBase* createSVDefinition() = 0;
    virtual PropertyInstanceDefinitionBase* createPropertyInstanceDefinition() = 0;
    virtual DAParameterBase* createDAParameter() = 0;
    virtual DAParameterDefinitionBase* createDAParameterDefinition() = 0;
    virtual const char* getTypeName() = 0;

protected:
    ~ZynTypeFactoryBase() = default;
};

// The factory of a data type that getTypeFactory answers instead of the built-in one while a
// lookup is installed (test doubles install theirs); null restores the built-in factories.
using TypeFactoryLookup = ZynTypeFactoryBase* (*)(ZynDataType id);
void setTypeFactoryLookup(TypeFactoryLookup lookup);
// The built-in factory of a data type, whatever lookup is installed; an id that is no data
// type throws UnknownTypeException.
ZynTypeFactoryBase* getBuiltInTypeFactory(ZynDataType id);

}
