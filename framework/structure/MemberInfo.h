#pragma once
// The naming state carried down the definition tree while a class expands: five levels
// (channel, band, slot, number, the member itself), each with a name, a current repetition
// and how that repetition is written. It turns a member's name, or a reference to another
// member, into the full name the live object uses ("Chan_2_Gain", "Gain_R").
#include "framework/core/ZynString.h"

namespace Vorn {

enum GroupType {
    GROUP_CHANNEL = 0,
    GROUP_BAND = 1,
    GROUP_SLOT = 2,
    GROUP_NUMBER = 3,
    GROUP_MEMBER = 4,
};

constexpr unsigned int GROUP_LEVELS = 5;

class MemberInfo {
public:
    MemberInfo();
    virtual ~MemberInfo() = default;

    // Every setter throws VornException "Unknown group type in structure" for a level above 4.
    void setName(GroupType level, const ZynString& name);
    void setEnums(GroupType level, const ZynString& list);
    void setSpaceString(GroupType level, const ZynString& text);
    void setDelimiterString(GroupType level, const ZynString& text);
    // Stores the repetition and rebuilds the level's value name.
    void setValue(GroupType level, unsigned int value, unsigned int start);

    unsigned int getGroupValue(GroupType level) const;
    unsigned int getChannel() const { return getGroupValue(GROUP_CHANNEL); }
    unsigned int getBand() const { return getGroupValue(GROUP_BAND); }
    unsigned int getSlot() const { return getGroupValue(GROUP_SLOT); }
    unsigned int getNumber() const { return getGroupValue(GROUP_NUMBER); }
    unsigned int getId() const { return getGroupValue(GROUP_MEMBER); }
    ZynString getGroupName(GroupType level) const;
    ZynString getValueName(GroupType level) const;

    // Copies the level's current enumerated text (at most length - 1 bytes and a zero) into
    // text; leaves the buffer untouched when the level has no enum list or length is 0.
    void getEnumString(unsigned int level, char* text, unsigned int length) const;

    // The full name of the member named at level 4.
    void getFullName(ZynString& result) const;
    // The full name of a referenced member; "channel::", "band::", "slot::" and "number::"
    // in the reference select enclosing levels, the text after the last "::" is the name.
    void getFullName(ZynString& result, const ZynString& reference) const;

    // Item `index` of a comma-separated list, at most 199 bytes; empty past the end.
    static ZynString enumItem(const ZynString& list, unsigned int index);

private:
    static unsigned int checkedLevel(unsigned int level);
    void assemble(ZynString& result, const bool on[GROUP_LEVELS], const ZynString& base) const;

    ZynString names[GROUP_LEVELS];
    ZynString valueNames[GROUP_LEVELS];
    unsigned int values[GROUP_LEVELS];
    ZynString enums[GROUP_LEVELS];
    ZynString spaces[GROUP_LEVELS];
    ZynString delimiters[GROUP_LEVELS];
};

}
