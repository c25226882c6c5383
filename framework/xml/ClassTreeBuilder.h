#pragma once
// The one face through which the class-file readers build a class's definition tree and
// register the class. The readers decide what to build from the XML; the builder makes
// the definition objects (typed definitions, groups, layouts, ports...) and registers
// finished classes in the factories. The definition layer installs its builder before
// any class file is read; tests install a recording one.
//
// Members are handed around as the object model's StructureMember. A member made by a
// create... operation belongs to the caller until it is given to addMember, which hands
// it to the parent; the caller deletes one it never appends.
//
// Typed values travel as ZynValue: the value's data type selects the typed definition
// (a WORD minimum makes an AttributeDefinition of 16-bit values, and so on).
#include "framework/core/DAParameterIndex.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/Definitions.h"
#include "framework/objects/Wiring.h"
#include "framework/structure/StartDelta.h"

#include <map>
#include <memory>

namespace Vorn {

// Kinds of a "SetVariable" entry: the numbering value it sets.
enum ExpandInfoKind : unsigned int {
    EXPAND_SV_ID = 0,
    EXPAND_DA_ID = 1,
    EXPAND_PARAM_INDEX_X = 2,
    EXPAND_PARAM_INDEX_Y = 3,
};

// Kinds of a member group.
enum GroupKind : unsigned int {
    GROUP_PER_CHANNEL = 0,
    GROUP_PER_BAND = 1,
    GROUP_PER_SLOT = 2,
    GROUP_LOOP = 3,
};

// Kinds of a layout: the object model's layout types (single path 0, auto 1).
using LayoutKind = LayoutType;

class ClassTreeBuilder {
public:
    virtual ~ClassTreeBuilder() = default;

    // The member tree.
    virtual void addMember(StructureMember& parent, StructureMember* child) = 0;
    virtual void setCondition(StructureMember& member, const ZynString& condition) = 0;
    virtual void setDebugInfo(StructureMember& member, const ZynString& text) = 0;
    virtual void addProperty(StructureMember& member, const ZynString& name, const ZynValue& value) = 0;

    // Typed definitions.
    virtual StructureMember* createPropertyInstance(const ZynString& name, bool scripted, const ZynString& script,
                                                    const ZynValue& value)
        = 0;
    virtual StructureMember* createAttributeDefinition(unsigned short id, const ZynString& name, const ZynValue& min,
                                                       const ZynValue& max, const ZynValue& defaultValue)
        = 0;
    virtual StructureMember* createSVDefinition(unsigned short id, unsigned short classId, const ZynString& name,
                                                const ZynString& alias, unsigned int flags,
                                                unsigned short instanceFlags, const ZynValue& min,
                                                const ZynValue& max, const ZynValue& defaultValue)
        = 0;
    // setMin and setMax of a state-variable definition made by createSVDefinition.
    virtual void setSVLimits(StructureMember& definition, const ZynValue& min, const ZynValue& max) = 0;

    // Untyped definitions.
    virtual StructureMember* createEnum(const ZynString& text, bool isScript) = 0;
    virtual StructureMember* createAttributeValue(const ZynString& attributeName, const ZynString& script) = 0;
    virtual StructureMember* createBinding(const ZynString& svName, const ZynString& daName,
                                           const ZynString& parameterName, bool rawCopy, bool onChange,
                                           const DAParameterIndex& index, const ZynString& script)
        = 0;
    virtual StructureMember* createPort(bool input, const ZynString& name, unsigned int typeMask) = 0;
    // A block of the object: by interface type id when it is not 0, else by the type name.
    virtual StructureMember* createDeviceAbstraction(unsigned int id, unsigned int typeId, const ZynString& typeName,
                                                     const ZynString& name)
        = 0;
    // A block shared with the object or an enclosing one, named by the reference text, or by
    // the result of the reference script when isScript is set.
    virtual StructureMember* createDAReference(unsigned int id, unsigned int typeId, const ZynString& typeName,
                                               const ZynString& name, const ZynString& reference, bool isScript)
        = 0;
    // A preset of one element of one parameter of a named block: the value's data type
    // selects the typed definition; a scripted one holds that type's zero value.
    virtual StructureMember* createDAParameterValue(const ZynString& daName, const ZynString& parameterName,
                                                    const DAParameterIndex& index, bool scripted,
                                                    const ZynString& script, const ZynValue& value)
        = 0;
    virtual StructureMember* createObjectInstance(unsigned short classId, const ZynString& name) = 0;
    virtual StructureMember* createExpandInfo(ExpandInfoKind kind, const ZynString& script) = 0;
    virtual StructureMember* createMemberGroup(GroupKind kind, unsigned int id, const ZynString& loopVariable,
                                               const ZynString& numberScript, const StartDelta& svId,
                                               const StartDelta& daId, const StartDelta& indexX,
                                               const StartDelta& indexY)
        = 0;
    virtual void setGroupSpace(StructureMember& group, const ZynString& text) = 0;
    virtual void setGroupStartNumber(StructureMember& group, unsigned int number) = 0;
    virtual void setGroupDelimiter(StructureMember& group, const ZynString& text) = 0;
    virtual void setGroupEnums(StructureMember& group, const ZynString& names) = 0;
    virtual StructureMember* createIf() = 0;
    virtual StructureMember* createLayout(LayoutKind kind) = 0;
    virtual StructureMember* createFromInput(const ZynString& portName, unsigned int typeMask) = 0;
    virtual StructureMember* createToOutput(const ZynString& portName, unsigned int typeMask) = 0;
    virtual StructureMember* createFromDA(const ZynString& daName, const ZynString& outPort, unsigned int outOffset,
                                          const ZynString& xScript, const ZynString& yScript)
        = 0;
    virtual StructureMember* createLayoutDA(const ZynString& daName, const ZynString& inPort,
                                            const ZynString& outPort, unsigned int inOffset, unsigned int outOffset,
                                            const ZynString& xScript, const ZynString& yScript)
        = 0;
    virtual StructureMember* createToDA(const ZynString& daName, const ZynString& inPort, unsigned int inOffset,
                                        const ZynString& xScript, const ZynString& yScript)
        = 0;

    // Classes: a new class structure for the id (a product class's own kind when one is
    // registered in code), its registration in the processing-object or virtual-device
    // factory (the factory keeps a copy), and the hand-over of its scripts to the
    // scripted-object factory.
    virtual StructureMember* createClassStructure(unsigned short classId) = 0;
    virtual void registerClass(bool virtualDevice, unsigned short classId, const ZynString& className,
                               const StructureMember& structure)
        = 0;
    // The same for a structure its reader is done with: the builder may keep it instead of
    // a copy. By default it registers a copy and the structure ends here.
    virtual void registerFinishedClass(bool virtualDevice, unsigned short classId, const ZynString& className,
                                       std::unique_ptr<StructureMember> structure)
    {
        registerClass(virtualDevice, classId, className, *structure);
    }
    virtual void addObjectScripts(unsigned short classId, const ZynString& initScript,
                                  const ZynString& onChangeScript)
        = 0;
    // The class id registered under a processing-object class name in the processing-
    // object factory; an unknown name throws its BadProcessingObjectTypeException.
    virtual unsigned short getProcessingObjectClassID(const ZynString& className);
};

// Appends the child to the parent; the parent owns it once this returns.
inline StructureMember* appendMember(ClassTreeBuilder& builder, StructureMember& parent,
                                     std::unique_ptr<StructureMember> child)
{
    StructureMember* raw = child.get();
    builder.addMember(parent, raw);
    child.release();
    return raw;
}

// Installs the process-wide builder (not owned; null removes it).
void setClassTreeBuilder(ClassTreeBuilder* builder);
// The installed builder; none throws VornException "No class definition builder installed".
ClassTreeBuilder& classTreeBuilder();

}
