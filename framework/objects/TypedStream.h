#pragma once
// Payload-only stream forms of typed values (no type byte), and the construction of typed
// members through the per-type factories and their own stream forms, so that this layer
// builds attributes, parameters and parameter definitions without knowing their templates.
#include "framework/core/ZynStream.h"
#include "framework/core/ZynValue.h"

namespace Vorn {

class AttributeBase;
class DAParameterBase;
class DAParameterDefinitionBase;

// Writes the value in its data type's own encoding, without the type byte.
void writeValuePayload(ZynStream& stream, const ZynValue& value);
// Reads one value of `type` in that encoding.
ZynValue readValuePayload(ZynStream& stream, ZynDataType type);

// A new attribute of `type` (owned by the caller) with the given id, name, bounds and value.
AttributeBase* makeAttribute(ZynDataType type, unsigned short id, const ZynString& name, const ZynValue& min,
                             const ZynValue& max, const ZynValue& value);

// A new parameter of `type` (owned by the caller); every element holds `defaultValue`.
DAParameterBase* makeDAParameter(ZynDataType type, unsigned int id, const ZynString& name, unsigned int flags,
                                 unsigned int portType, unsigned int width, unsigned int height,
                                 const ZynString& widthOption, const ZynString& heightOption, const ZynValue& min,
                                 const ZynValue& max, const ZynValue& defaultValue);

// A new parameter definition of `type` (owned by the caller).
DAParameterDefinitionBase* makeDAParameterDefinition(ZynDataType type, unsigned int id, const ZynString& name,
                                                     unsigned int flags, unsigned int width, unsigned int height,
                                                     const ZynString& widthOption, const ZynString& heightOption,
                                                     unsigned int portType, const ZynValue& min,
                                                     const ZynValue& max, const ZynValue& defaultValue);

}
