#pragma once
// A class-tree builder that records what the readers build: every member is a Node with
// a kind, its constructor fields as text, condition, debug text, properties and children.
// dump() renders a tree one member per line so a test compares the whole result at once.
#include "framework/xml/ClassTreeBuilder.h"

#include <optional>
#include <string>
#include <vector>

namespace xmltest {

struct Node : Vorn::StructureMember {
    explicit Node(std::string kind, std::vector<std::string> fields = {})
        : kind(std::move(kind))
        , fields(std::move(fields))
    {
    }
    int getMemberType() const override { return Vorn::MEMBER_NONE; }
    Vorn::ZynValue getProperty(const Vorn::ZynString& name, const Vorn::ZynValue& defaultValue) const override;
    void getProperties(std::map<Vorn::ZynString, Vorn::ZynValue>& out) const override { out = properties; }

    std::string kind;
    std::vector<std::string> fields;
    std::optional<std::string> condition;
    std::string debug;
    std::map<Vorn::ZynString, Vorn::ZynValue> properties;
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;
};

// "Type:text" of a value, e.g. "Word:-100".
std::string valueText(const Vorn::ZynValue& value);
// One line per member, children indented by two blanks:
//   kind(field,field) if[condition] @debug {name=Type:value}
std::string dump(const Node& node, int depth = 0);
// The children of a node only.
std::string dumpChildren(const Node& node);

struct Registration {
    bool virtualDevice;
    unsigned short classId;
    std::string name;
    std::string tree;
};

class RecordingBuilder : public Vorn::ClassTreeBuilder {
public:
    RecordingBuilder() { Vorn::setClassTreeBuilder(this); }
    ~RecordingBuilder() override { Vorn::setClassTreeBuilder(nullptr); }

    void addMember(Vorn::StructureMember& parent, Vorn::StructureMember* child) override;
    void setCondition(Vorn::StructureMember& member, const Vorn::ZynString& condition) override;
    void setDebugInfo(Vorn::StructureMember& member, const Vorn::ZynString& text) override;
    void addProperty(Vorn::StructureMember& member, const Vorn::ZynString& name, const Vorn::ZynValue& value) override;
    Vorn::StructureMember* createPropertyInstance(const Vorn::ZynString& name, bool scripted,
                                                  const Vorn::ZynString& script, const Vorn::ZynValue& value) override;
    Vorn::StructureMember* createAttributeDefinition(unsigned short id, const Vorn::ZynString& name,
                                                     const Vorn::ZynValue& min, const Vorn::ZynValue& max,
                                                     const Vorn::ZynValue& defaultValue) override;
    Vorn::StructureMember* createSVDefinition(unsigned short id, unsigned short classId, const Vorn::ZynString& name,
                                              const Vorn::ZynString& alias, unsigned int flags,
                                              unsigned short instanceFlags, const Vorn::ZynValue& min,
                                              const Vorn::ZynValue& max, const Vorn::ZynValue& defaultValue) override;
    void setSVLimits(Vorn::StructureMember& definition, const Vorn::ZynValue& min, const Vorn::ZynValue& max) override;
    Vorn::StructureMember* createEnum(const Vorn::ZynString& text, bool isScript) override;
    Vorn::StructureMember* createAttributeValue(const Vorn::ZynString& attributeName,
                                                const Vorn::ZynString& script) override;
    Vorn::StructureMember* createBinding(const Vorn::ZynString& svName, const Vorn::ZynString& daName,
                                         const Vorn::ZynString& parameterName, bool rawCopy, bool onChange,
                                         const Vorn::DAParameterIndex& index, const Vorn::ZynString& script) override;
    Vorn::StructureMember* createPort(bool input, const Vorn::ZynString& name, unsigned int typeMask) override;
    Vorn::StructureMember* createDeviceAbstraction(unsigned int id, unsigned int typeId,
                                                   const Vorn::ZynString& typeName,
                                                   const Vorn::ZynString& name) override;
    Vorn::StructureMember* createDAReference(unsigned int id, unsigned int typeId, const Vorn::ZynString& typeName,
                                             const Vorn::ZynString& name, const Vorn::ZynString& reference,
                                             bool isScript) override;
    Vorn::StructureMember* createDAParameterValue(const Vorn::ZynString& daName, const Vorn::ZynString& parameterName,
                                                  const Vorn::DAParameterIndex& index, bool scripted,
                                                  const Vorn::ZynString& script, const Vorn::ZynValue& value) override;
    Vorn::StructureMember* createObjectInstance(unsigned short classId, const Vorn::ZynString& name) override;
    Vorn::StructureMember* createExpandInfo(Vorn::ExpandInfoKind kind, const Vorn::ZynString& script) override;
    Vorn::StructureMember* createMemberGroup(Vorn::GroupKind kind, unsigned int id, const Vorn::ZynString& loopVariable,
                                             const Vorn::ZynString& numberScript, const Vorn::StartDelta& svId,
                                             const Vorn::StartDelta& daId, const Vorn::StartDelta& indexX,
                                             const Vorn::StartDelta& indexY) override;
    void setGroupSpace(Vorn::StructureMember& group, const Vorn::ZynString& text) override;
    void setGroupStartNumber(Vorn::StructureMember& group, unsigned int number) override;
    void setGroupDelimiter(Vorn::StructureMember& group, const Vorn::ZynString& text) override;
    void setGroupEnums(Vorn::StructureMember& group, const Vorn::ZynString& names) override;
    Vorn::StructureMember* createIf() override;
    Vorn::StructureMember* createLayout(Vorn::LayoutKind kind) override;
    Vorn::StructureMember* createFromInput(const Vorn::ZynString& portName, unsigned int typeMask) override;
    Vorn::StructureMember* createToOutput(const Vorn::ZynString& portName, unsigned int typeMask) override;
    Vorn::StructureMember* createFromDA(const Vorn::ZynString& daName, const Vorn::ZynString& outPort,
                                        unsigned int outOffset, const Vorn::ZynString& xScript,
                                        const Vorn::ZynString& yScript) override;
    Vorn::StructureMember* createLayoutDA(const Vorn::ZynString& daName, const Vorn::ZynString& inPort,
                                          const Vorn::ZynString& outPort, unsigned int inOffset,
                                          unsigned int outOffset, const Vorn::ZynString& xScript,
                                          const Vorn::ZynString& yScript) override;
    Vorn::StructureMember* createToDA(const Vorn::ZynString& daName, const Vorn::ZynString& inPort,
                                      unsigned int inOffset, const Vorn::ZynString& xScript,
                                      const Vorn::ZynString& yScript) override;
    Vorn::StructureMember* createClassStructure(unsigned short classId) override;
    void registerClass(bool virtualDevice, unsigned short classId, const Vorn::ZynString& className,
                       const Vorn::StructureMember& structure) override;
    void addObjectScripts(unsigned short classId, const Vorn::ZynString& initScript,
                          const Vorn::ZynString& onChangeScript) override;

    std::vector<Registration> registrations;
    std::vector<std::string> scripts;

private:
    Node* make(std::string kind, std::vector<std::string> fields = {});
};

}
