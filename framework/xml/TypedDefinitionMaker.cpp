#include "framework/xml/TypedDefinitionMaker.h"

#include "framework/core/VornException.h"
#include "framework/definitions/TypedDefinitions.h"

namespace Vorn {

namespace TypedDefinitionMaker {

namespace {

// Calls make.template operator()<T>() for the value type of the data type; false for a
// type outside BYTE..BIGBLOCK (and PERCENT when allowed).
template <typename Make>
bool forType(ZynDataType type, bool allowPercent, Make&& make)
{
    switch (type) {
    case BYTE: make(static_cast<signed char*>(nullptr)); return true;
    case UBYTE: make(static_cast<unsigned char*>(nullptr)); return true;
    case WORD: make(static_cast<short*>(nullptr)); return true;
    case UWORD: make(static_cast<unsigned short*>(nullptr)); return true;
    case LONG: make(static_cast<int*>(nullptr)); return true;
    case ULONG: make(static_cast<unsigned int*>(nullptr)); return true;
    case FLOAT32: make(static_cast<float*>(nullptr)); return true;
    case FLOAT64: make(static_cast<double*>(nullptr)); return true;
    case BLOCK: make(static_cast<ZynBlock*>(nullptr)); return true;
    case STRING: make(static_cast<ZynString*>(nullptr)); return true;
    case LONG64: make(static_cast<long long*>(nullptr)); return true;
    case ULONG64: make(static_cast<unsigned long long*>(nullptr)); return true;
    case BIGBLOCK: make(static_cast<ZynBigBlock*>(nullptr)); return true;
    case PERCENT:
        if (!allowPercent)
            return false;
        make(static_cast<ZynPercent*>(nullptr));
        return true;
    default: return false;
    }
}

}

DefinitionBase* makeSVDefinition(unsigned short id, unsigned short classId, const ZynString& name,
                                 const ZynString& alias, unsigned int flags, unsigned short instanceFlags,
                                 const ZynValue& min, const ZynValue& max, const ZynValue& defaultValue)
{
    DefinitionBase* made = nullptr;
    const bool known = forType(min.getZynDataType(), true, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        made = new SVDefinition<T>(id, classId, name, alias, flags, instanceFlags, min.get<T>(), max.get<T>(),
                                   defaultValue.get<T>());
    });
    if (!known)
        throw VornException("Unsupported SV data type");
    return made;
}

void setSVLimits(StructureMember& definition, const ZynValue& min, const ZynValue& max)
{
    const bool known = forType(min.getZynDataType(), true, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        auto* typed = dynamic_cast<SVDefinition<T>*>(&definition);
        if (!typed)
            throw ZynValueTypeException();
        typed->setMin(min.get<T>());
        typed->setMax(max.get<T>());
    });
    if (!known)
        throw ZynValueTypeException();
}

DefinitionBase* makeAttributeDefinition(unsigned short id, const ZynString& name, const ZynValue& min,
                                        const ZynValue& max, const ZynValue& defaultValue)
{
    DefinitionBase* made = nullptr;
    if (!forType(min.getZynDataType(), false, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            made = new AttributeDefinition<T>(id, name, min.get<T>(), max.get<T>(), defaultValue.get<T>());
        }))
        throw UnknownTypeException();
    return made;
}

StructureMember* makeDAParameterValue(const ZynString& daName, const ZynString& parameterName,
                                      const DAParameterIndex& index, bool scripted, const ZynString& script,
                                      const ZynValue& value)
{
    StructureMember* made = nullptr;
    if (!forType(value.getZynDataType(), false, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            if (scripted) {
                made = new DAParameterValueDefinition<T>(daName, parameterName, index, script);
                return;
            }
            auto* definition = new DAParameterValueDefinition<T>(daName, parameterName, index);
            definition->setValue(value.get<T>());
            made = definition;
        }))
        throw UnknownTypeException();
    return made;
}

StructureMember* makePropertyInstance(const ZynString& name, bool flag, const ZynString& script, const ZynValue& value)
{
    if (value.getZynDataType() == BIGBLOCK)
        throw UnknownTypeException();
    StructureMember* made = nullptr;
    if (!forType(value.getZynDataType(), false, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            made = new PropertyInstanceDefinition<T>(name, flag, script, value.get<T>());
        }))
        throw UnknownTypeException();
    return made;
}

}

}
