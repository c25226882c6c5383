#pragma once
// The containers of a class-definition tree: the member group that repeats its children
// (per channel, band, slot or a counted loop), the conditional group, and the enum entry of
// an enumerated state variable or attribute.
#include "framework/structure/MemberInfo.h"
#include "framework/structure/StartDelta.h"
#include "framework/structure/StructureNode.h"

namespace Vorn {

class MemberGroup : public PlainMember {
public:
    // The most repetitions a group expands; a larger count from a script is refused.
    static constexpr unsigned int MAX_COUNT = 4096;

    MemberGroup();
    MemberGroup(GroupType type, unsigned int groupId, const ZynString& name, const ZynString& numberScript,
                StartDelta svId, StartDelta daId, StartDelta paramIndexX, StartDelta paramIndexY);
    MemberGroup(GroupType type, unsigned int groupId, const ZynString& name, unsigned int count, StartDelta svId,
                StartDelta daId, StartDelta paramIndexX, StartDelta paramIndexY);

    // The group's name is the script variable of the current repetition (index + start number).
    ZynValue getVariable(const ZynString& name) override;
    bool hasVariable(const ZynString& name) override;

    bool calculateSvInfo(unsigned short svId, MemberInfo& memberInfo) override;
    bool decodeName(const ZynString& name, unsigned int& svId) override;
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_GROUP; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    void setStartNumber(unsigned int number) { startNumber = number; }
    void setSpaceString(const ZynString& text) { space = text; }
    void setDelimiterString(const ZynString& text) { delimiter = text; }
    void setEnums(const ZynString& text);

    GroupType getGroupType() const { return groupType; }
    unsigned int getGroupId() const { return groupId; }
    const ZynString& getName() const { return name; }
    unsigned int getCount() const { return count; }
    unsigned int getIndex() const { return index; }
    const ZynString& getNumberScript() const { return numberScript; }
    const StartDelta& getSvIdDelta() const { return svIdDelta; }
    const StartDelta& getDaIdDelta() const { return daIdDelta; }
    const StartDelta& getParamIndexXDelta() const { return paramIndexXDelta; }
    const StartDelta& getParamIndexYDelta() const { return paramIndexYDelta; }
    const ZynString& getEnums() const { return enums; }
    bool getHasEnums() const { return hasEnums; }
    unsigned int getStartNumber() const { return startNumber; }
    const ZynString& getSpaceString() const { return space; }
    const ZynString& getDelimiterString() const { return delimiter; }

    // Alternative `count` (from 1) of a "|"-separated enum text; the last when there are fewer.
    static ZynString pickAlternative(const ZynString& text, unsigned int count);
    // The built-in slot names for a slot count; null for 9 or more.
    static const char* builtInSlotList(unsigned int count);

private:
    GroupType groupType = GROUP_CHANNEL;
    unsigned int groupId = 0;
    ZynString name = "Chan";
    StartDelta svIdDelta{0, 1};
    StartDelta daIdDelta{0, 1};
    StartDelta paramIndexXDelta{0, 1};
    StartDelta paramIndexYDelta{0, 1};
    unsigned int count = 0;
    ZynString numberScript;
    unsigned int index = 0;
    ZynString enums;
    bool hasEnums = false;
    unsigned int startNumber = 1;
    ZynString space = "_";
    ZynString delimiter = "_";
};

class IfDefinition : public PlainMember {
public:
    IfDefinition() = default;
    explicit IfDefinition(const ZynString& condition);

    bool calculateSvInfo(unsigned short svId, MemberInfo& memberInfo) override;
    bool decodeName(const ZynString& name, unsigned int& svId) override;
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_IF; }
};

class EnumDefinition : public PlainMember {
public:
    EnumDefinition() = default;
    EnumDefinition(const ZynString& text, bool textIsScript);

    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_ENUM; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    const ZynString& getText() const { return text; }
    bool isScript() const { return textIsScript; }

private:
    ZynString text;
    bool textIsScript = false;
};

}
