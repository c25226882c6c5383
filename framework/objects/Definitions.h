#pragma once
// The smallest faces of the class-definition tree that the object model uses. The
// structure definitions derive their member classes from these.
#include "framework/core/ZynValue.h"

#include <map>

namespace Vorn {

// Member kinds that layouts act on.
enum MemberType {
    MEMBER_FROM_INPUT = 11,
    MEMBER_TO_OUTPUT = 12,
    MEMBER_LAYOUT_DA = 13,
    MEMBER_TO_DA = 14,
    MEMBER_FROM_DA = 15,
    MEMBER_NONE = 22,
};

class StructureNode;

class StructureMember {
public:
    virtual ~StructureMember() = default;
    // The member as a node of the structure layer's definition tree; null for a member
    // that is none.
    virtual StructureNode* structureNode() { return nullptr; }
    virtual int getMemberType() const = 0;
    // The member's property of that name, else defaultValue.
    virtual ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const = 0;
    // Replaces the content of out by the member's property table.
    virtual void getProperties(std::map<ZynString, ZynValue>& out) const = 0;
};

class DefinitionBase : public StructureMember {
public:
    virtual unsigned int getUniqueId() const = 0;
};

// Declares one device abstraction of an object class.
class DeviceAbstractionDefinition : public DefinitionBase {
};

// The layout-element definitions (from-input, to-output, layout DA, to-DA, from-DA).
class LayoutElementDefinition : public DefinitionBase {
public:
    // From-input and to-output: the signal types of the element.
    virtual unsigned int getPortType() const { return 0; }
    // To-DA and from-DA: the named parameter; empty when none is named.
    virtual ZynString getParameterName() const { return ZynString(); }
    // Layout DA: the input and output parameter names; empty when not named.
    virtual ZynString getInputParameterName() const { return ZynString(); }
    virtual ZynString getOutputParameterName() const { return ZynString(); }
};

}
