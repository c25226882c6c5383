#pragma once
// The per-type factory: one instance per data type, reached through getTypeFactory
// (framework/core/ZynDataType.h). The typed member definitions implement it.
#include "framework/core/ZynDataType.h"

namespace Vorn {

class AttributeBase;
class ZynValueEntryBase;
class IAttributeDefinition;
class DAParameterValueDefinitionBase;
class ISVDefinitionBase;
class PropertyInstanceDefinitionBase;
class DAParameterBase;
class DAParameterDefinitionBase;

class ZynTypeFactoryBase {
public:
    // New empty members of the factory's type, owned by the caller.
    virtual AttributeBase* createAttribute() = 0;
    virtual ZynValueEntryBase* createZynValueEntry() = 0;
    virtual IAttributeDefinition* createAttributeDefinition() = 0;
    virtual DAParameterValueDefinitionBase* createDAParameterValueDefinition() = 0;
    virtual ISVDefinitionBase* createSVDefinition() = 0;
    virtual PropertyInstanceDefinitionBase* createPropertyInstanceDefinition() = 0;
    virtual DAParameterBase* createDAParameter() = 0;
    virtual DAParameterDefinitionBase* createDAParameterDefinition() = 0;
    virtual const char* getTypeName() = 0;

protected:
    ~ZynTypeFactoryBase() = default;
};

}
