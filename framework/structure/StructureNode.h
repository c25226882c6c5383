#pragma once
// The node of a class-definition tree. Every member (definitions, groups, conditional
// groups, enum entries, the class structure itself) is a StructureNode: parent, owned
// children, named properties, an optional condition and an optional debug text. Concrete
// members also present the object model's face of their kind (framework/objects/
// Definitions.h) through MemberOf<Face>; DefinitionOf<Face> adds the owner and the unique id
// of a member that defines something lasting.
#include "framework/core/DAParameterIndex.h"
#include "framework/core/ZynStream.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/Definitions.h"
#include "framework/objects/ScriptEngine.h"

#include <map>
#include <memory>
#include <vector>

namespace Vorn {

class MemberInfo;
class ZynObject;
class ZynObjectStructure;

// Member kinds, as written ahead of each child in the structure stream.
enum StructureMemberType {
    MT_STRUCTURE = 0,
    MT_GROUP = 1,
    MT_IF = 2,
    MT_SV = 3,
    MT_DA = 4,
    MT_DA_REFERENCE = 5,
    MT_OBJECT = 6,
    MT_BINDING = 7,
    MT_INPUT = 8,
    MT_OUTPUT = 9,
    MT_LAYOUT = 10,
    MT_FROM_INPUT = 11,
    MT_TO_OUTPUT = 12,
    MT_LAYOUT_DA = 13,
    MT_TO_DA = 14,
    MT_FROM_DA = 15,
    MT_ENUM = 16,
    MT_ATTRIBUTE = 17,
    MT_ATTRIBUTE_VALUE = 18,
    MT_PARAMETER_VALUE = 19,
    MT_PROPERTY_INSTANCE = 20,
    MT_EXPAND_INFO = 21,
};

// The expansion record passed by value down the walk.
struct ExpandInfo {
    unsigned int svId = 0;
    unsigned int daId = 0;
    unsigned int paramIndexX = 0;
    unsigned int paramIndexY = 0;
};

class StructureNode : public ScriptVariableContext {
public:
    using MemberList = std::vector<StructureNode*>;
    using PropertyMap = std::map<ZynString, ZynValue>;

    // Deepest nesting of members a stream may carry.
    static constexpr unsigned int MAX_STREAM_DEPTH = 64;

    StructureNode() = default;
    StructureNode(const StructureNode&) = delete;
    StructureNode& operator=(const StructureNode&) = delete;
    virtual ~StructureNode();

    ScriptVariableContext* getParentContext() override;

    // Expansion hooks; the defaults do nothing or answer false.
    virtual bool calculateSvInfo(unsigned short svId, MemberInfo& info);
    virtual bool decodeName(const ZynString& name, unsigned int& svId);
    virtual void preExpand(ExpandInfo& info);
    virtual void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate);
    // Numbers the definitions of the subtree, depth first, pre-order.
    virtual void initializeDefinitions(ZynObject* object, unsigned int& counter, unsigned int version);
    virtual int getMemberType() const = 0;
    // The definition of that unique id in the subtree, or null.
    virtual DefinitionBase* getDefinition(unsigned int uniqueId) const;
    virtual ZynString toString(const ZynString& name, const DAParameterIndex& index) const;
    // Whether an ancestor is a member group with that id.
    virtual bool isMemberOfGroup(unsigned int groupId) const;
    // Drops what only expansion needs (debug texts, bindings, enum entries, values).
    virtual void stripUnused();
    // The member part: properties, condition, debug text, children.
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);

    // Non-definitions have no unique id.
    virtual unsigned int getUniqueId() const { return 0; }

    static void serializeMember(ZynStream& stream, const StructureNode& child);
    // A new member read from one child record, owned by the caller.
    static StructureNode* deserializeMember(ZynStream& stream);
    // The data-type id a typed member writes ahead of itself; untyped members never write it.
    virtual ZynDataType getMemberDataType() const { return ERROR; }

    // Tree building; the parent takes ownership of the child.
    void addMember(StructureNode* child);
    void setParent(StructureNode* parent) { this->parent = parent; }
    StructureNode* getParent() const { return parent; }
    const MemberList& getChildrenMap() const;

    void addProperty(const ZynString& name, const ZynValue& value);
    virtual ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const;
    virtual void getProperties(PropertyMap& out) const;
    void setProperties(const PropertyMap& in);
    const PropertyMap& getPropertiesMap() const;

    void setCondition(const ZynString& script);
    ZynString getCondition() const;
    bool hasCondition() const { return condition != nullptr; }
    // With evaluate false, the result of the last evaluation; otherwise runs the condition
    // (an absent or empty one holds; a failing script gives 1.0, so it holds too).
    bool evaluateCondition(bool evaluate);

    void setDebugInfo(const ZynString& text);
    ZynString getDebugInfo() const;

protected:
    // Runs a numeric script with this member as the context.
    double evaluateScript(const ZynString& script, double defaultValue);
    // Appends the child's debug text to a failure of its expansion and raises it again.
    void expandChild(StructureNode* child, ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo);

private:
    std::unique_ptr<PropertyMap> properties;
    StructureNode* parent = nullptr;
    std::unique_ptr<MemberList> children;
    std::unique_ptr<ZynString> condition;
    bool conditionResult = true;
    std::unique_ptr<ZynString> debugInfo;
};

// A member that presents the object model's face Face (StructureMember or one of its
// subclasses); the face's operations answer through the tree node.
template <class Face>
class MemberOf : public Face, public StructureNode {
public:
    int getMemberType() const override = 0;
    StructureNode* structureNode() override { return this; }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override
    {
        return StructureNode::getProperty(name, defaultValue);
    }
    void getProperties(PropertyMap& out) const override { StructureNode::getProperties(out); }
};

using PlainMember = MemberOf<StructureMember>;

// A member that defines something lasting: numbered depth first with a unique id, and
// owned by the object whose structure holds it.
template <class Face = DefinitionBase>
class DefinitionOf : public MemberOf<Face> {
public:
    void initializeDefinitions(ZynObject* object, unsigned int& counter, unsigned int version) override
    {
        takeNumber(object, counter);
        StructureNode::initializeDefinitions(object, counter, version);
    }
    DefinitionBase* getDefinition(unsigned int id) const override
    {
        if (id != 0 && uniqueId == id)
            return const_cast<DefinitionOf*>(this);
        return StructureNode::getDefinition(id);
    }
    unsigned int getUniqueId() const override { return uniqueId; }
    // The object whose structure holds this definition; null before numbering.
    ZynObject* getOwnerObject() const { return owner; }
    // As getOwnerObject, but a missing owner throws OwnerNotSetException.
    ZynObject* requireOwner() const;

protected:
    // The unique id read from a stream; numbering replaces it.
    void setUniqueId(unsigned int id) { uniqueId = id; }
    // Takes the owner and the next number.
    void takeNumber(ZynObject* object, unsigned int& counter)
    {
        owner = object;
        uniqueId = counter++;
    }

private:
    ZynObject* owner = nullptr;
    unsigned int uniqueId = 0;
};

using DefinitionNode = DefinitionOf<DefinitionBase>;

// A definition used before numbering gave it an owner.
class OwnerNotSetException : public VornException {
public:
    OwnerNotSetException()
        : VornException("OwnerNotSetException")
    {
    }
};

// Sets one field of the expansion record from a script.
class ExpandInfoMember : public PlainMember {
public:
    enum ExpandInfoMemberType : unsigned int { SV_ID = 0, DA_ID = 1, PARAM_INDEX_X = 2, PARAM_INDEX_Y = 3 };

    ExpandInfoMember() = default;
    ExpandInfoMember(ExpandInfoMemberType target, const ZynString& script);

    void preExpand(ExpandInfo& info) override;
    int getMemberType() const override { return MT_EXPAND_INFO; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    unsigned int getValue() const { return value; }
    unsigned int getTarget() const { return target; }
    const ZynString& getScript() const { return script; }

private:
    unsigned int value = 0;
    unsigned int target = SV_ID;
    ZynString script;
};

// A script result as an unsigned number: the fraction dropped, NaN and negatives 0, values
// above `max` saturate to `max`.
unsigned int scriptToUnsigned(double value, unsigned int max = 0xFFFFFFFFu);

}

namespace Vorn {

template <class Face>
ZynObject* DefinitionOf<Face>::requireOwner() const
{
    if (owner == nullptr)
        throw OwnerNotSetException();
    return owner;
}

}
