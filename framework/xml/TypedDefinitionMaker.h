#pragma once
// The typed definitions of class files, made from values whose data type selects the
// value type T: the part of a class-tree builder that the typed definitions already
// provide. Each new definition belongs to the caller.
#include "framework/core/DAParameterIndex.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/Definitions.h"

namespace Vorn {

namespace TypedDefinitionMaker {

// An SVDefinition<T> for BYTE to BIGBLOCK and PERCENT; the three values must share the
// type (ZynValueTypeException otherwise); UNITS and ERROR throw VornException
// "Unsupported SV data type".
DefinitionBase* makeSVDefinition(unsigned short id, unsigned short classId, const ZynString& name,
                                 const ZynString& alias, unsigned int flags, unsigned short instanceFlags,
                                 const ZynValue& min, const ZynValue& max, const ZynValue& defaultValue);
// setMin and setMax of a definition made by makeSVDefinition; the values must be of its
// type (ZynValueTypeException otherwise).
void setSVLimits(StructureMember& definition, const ZynValue& min, const ZynValue& max);
// An AttributeDefinition<T> for BYTE to BIGBLOCK.
DefinitionBase* makeAttributeDefinition(unsigned short id, const ZynString& name, const ZynValue& min,
                                        const ZynValue& max, const ZynValue& defaultValue);
// A DAParameterValueDefinition<T> for BYTE to BIGBLOCK: the block and parameter names,
// the element index, and either the value script (scripted) or the fixed value; the
// value's data type selects T.
StructureMember* makeDAParameterValue(const ZynString& daName, const ZynString& parameterName,
                                      const DAParameterIndex& index, bool scripted, const ZynString& script,
                                      const ZynValue& value);
// A PropertyInstanceDefinition<T> for BYTE to ULONG64 (no BIGBLOCK).
StructureMember* makePropertyInstance(const ZynString& name, bool flag, const ZynString& script,
                                     const ZynValue& value);

}

}
