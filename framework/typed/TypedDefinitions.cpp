#include "framework/typed/TypedDefinitions.h"

#include "framework/controllaw/ControlLawFactory.h"
#include "framework/controllaw/DefaultControlLaws.h"

#include <iostream>

namespace Vorn {

void DefinitionProperties::addProperty(const ZynString& name, const ZynValue& value)
{
    properties.erase(name);
    properties.emplace(name, value);
}

ZynValue DefinitionProperties::findProperty(const ZynString& name, const ZynValue& defaultValue) const
{
    auto it = properties.find(name);
    return it != properties.end() ? it->second : defaultValue;
}

const char* const SVDefinitionBase::idString = "id";

SVDefinitionBase::SVDefinitionBase() = default;

SVDefinitionBase::SVDefinitionBase(unsigned short id, unsigned short classId, const ZynString& name,
                                   const ZynString& alias, unsigned int flags, unsigned short instanceFlags)
    : id(id)
    , classId(classId)
    , name(name)
    , alias(alias)
    , flags(flags)
    , instanceFlags(instanceFlags)
{
}

SVDefinitionBase::~SVDefinitionBase() = default;

ZynValue SVDefinitionBase::getProperty(const ZynString& propertyName, const ZynValue& defaultValue) const
{
    return properties.findProperty(propertyName, defaultValue);
}

void SVDefinitionBase::getProperties(std::map<ZynString, ZynValue>& out) const { properties.copyProperties(out); }

ZynObject* SVDefinitionBase::getOwner() const
{
    if (!owner)
        std::cout << "OwnerNotSetException" << std::flush;
    return owner;
}

ZynString SVDefinitionBase::getName(unsigned short) const { return name; }

const std::vector<ZynString>& SVDefinitionBase::getEnums() const
{
    if (enumsSet)
        return enums;
    return getControlLawBase()->getEnums();
}

void SVDefinitionBase::setEnums(const std::vector<ZynString>& names)
{
    enums = names;
    enumsSet = true;
}

bool SVDefinitionBase::hasVariable(const ZynString& variableName) { return variableName == idString; }

ZynValue SVDefinitionBase::getVariable(const ZynString& variableName)
{
    if (variableName == idString)
        return ZynValue(static_cast<unsigned short>(id));
    return ScriptVariableContext::getVariable(variableName);
}

bool SVDefinitionBase::decodeName(const ZynString& text, unsigned int& svId) const
{
    if (!name.empty() && text.find(name) == std::string::npos)
        return false;
    svId = id;
    return true;
}

void SVDefinitionBase::initializeDefinitions(ZynObject* object, unsigned int& counter)
{
    owner = object;
    uniqueId = counter++;
}

ControlLawBase* SVDefinitionBase::lookUpControlLaw() const
{
    try {
        return ControlLawFactory::getControlLaw(classId);
    } catch (const BadSVTypeException&) {
        return nullptr;
    }
}

template <typename T>
ControlLaw<T>* SVDefinition<T>::defaultControlLaw()
{
    // Built on first use and kept to the end of the program.
    static ControlLaw<T>* const law = makeDefaultControlLaw<T>();
    return law;
}

AttributeDefinitionBase::~AttributeDefinitionBase() = default;
PropertyInstanceDefinitionBase::~PropertyInstanceDefinitionBase() = default;
DAParameterValueDefinitionBase::~DAParameterValueDefinitionBase() = default;

void PropertyInstanceDefinitionBase::serialize(ZynStream& stream) const
{
    stream.writeZynString(propertyName);
    stream.writeZynUByte(flag ? 1 : 0);
    stream.writeZynString(script);
}

void PropertyInstanceDefinitionBase::deserialize(ZynStream& stream)
{
    stream.readZynString(propertyName);
    flag = stream.readZynUByte() != 0;
    stream.readZynString(script);
}

template class SVDefinition<signed char>;
template class SVDefinition<unsigned char>;
template class SVDefinition<short>;
template class SVDefinition<unsigned short>;
template class SVDefinition<int>;
template class SVDefinition<unsigned int>;
template class SVDefinition<float>;
template class SVDefinition<double>;
template class SVDefinition<ZynBlock>;
template class SVDefinition<ZynString>;
template class SVDefinition<long long>;
template class SVDefinition<unsigned long long>;
template class SVDefinition<ZynBigBlock>;
template class SVDefinition<ZynUnits>;
template class SVDefinition<ZynPercent>;
template class SVDefinition<ZynError>;

namespace {

template <typename T>
ZynTypeFactoryBase* factoryOf()
{
    // One factory per type, built on first use (thread-safe initialisation).
    static ZynTypeFactory<T> factory(getDataTypeName(zynDataTypeOf<T>()));
    return &factory;
}

}

ZynTypeFactoryBase* getTypeFactory(ZynDataType id)
{
    switch (static_cast<unsigned int>(id)) {
    case BYTE: return factoryOf<signed char>();
    case UBYTE: return factoryOf<unsigned char>();
    case WORD: return factoryOf<short>();
    case UWORD: return factoryOf<unsigned short>();
    case LONG: return factoryOf<int>();
    case ULONG: return factoryOf<unsigned int>();
    case FLOAT32: return factoryOf<float>();
    case FLOAT64: return factoryOf<double>();
    case BLOCK: return factoryOf<ZynBlock>();
    case STRING: return factoryOf<ZynString>();
    case LONG64: return factoryOf<long long>();
    case ULONG64: return factoryOf<unsigned long long>();
    case BIGBLOCK: return factoryOf<ZynBigBlock>();
    case UNITS: return factoryOf<ZynUnits>();
    case PERCENT: return factoryOf<ZynPercent>();
    case ERROR: return factoryOf<ZynError>();
    default: throw UnknownTypeException();
    }
}

}
