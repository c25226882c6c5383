#include "framework/structure/MemberInfo.h"

#include "framework/core/VornException.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Vorn {

namespace {

constexpr size_t MAX_ENUM_ITEM = 199;
const char* const PLACEHOLDERS[4] = {"channel::", "band::", "slot::", "number::"};

}

MemberInfo::MemberInfo()
{
    for (unsigned int i = 0; i < GROUP_LEVELS; ++i) {
        values[i] = 0;
        spaces[i] = " ";
        delimiters[i] = " ";
    }
}

unsigned int MemberInfo::checkedLevel(unsigned int level)
{
    if (level >= GROUP_LEVELS)
        throw VornException("Unknown group type in structure");
    return level;
}

void MemberInfo::setName(GroupType level, const ZynString& name) { names[checkedLevel(level)] = name; }

void MemberInfo::setEnums(GroupType level, const ZynString& list) { enums[checkedLevel(level)] = list; }

void MemberInfo::setSpaceString(GroupType level, const ZynString& text) { spaces[checkedLevel(level)] = text; }

void MemberInfo::setDelimiterString(GroupType level, const ZynString& text)
{
    delimiters[checkedLevel(level)] = text;
}

ZynString MemberInfo::enumItem(const ZynString& list, unsigned int index)
{
    size_t begin = 0;
    for (unsigned int i = 0; i < index; ++i) {
        size_t comma = list.find(',', begin);
        if (comma == std::string::npos)
            return ZynString();
        begin = comma + 1;
    }
    size_t end = list.find(',', begin);
    if (end == std::string::npos)
        end = list.size();
    return ZynString(list.substr(begin, std::min(end - begin, MAX_ENUM_ITEM)));
}

void MemberInfo::setValue(GroupType level, unsigned int value, unsigned int start)
{
    unsigned int i = checkedLevel(level);
    values[i] = value;
    if (!enums[i].empty())
        valueNames[i] = enumItem(enums[i], value);
    else if (i == GROUP_NUMBER)
        valueNames[i] = ZynString(std::to_string(start + value));
    else
        valueNames[i] = ZynString(names[i] + spaces[i] + std::to_string(start + value));
}

unsigned int MemberInfo::getGroupValue(GroupType level) const { return values[checkedLevel(level)]; }

ZynString MemberInfo::getGroupName(GroupType level) const { return names[checkedLevel(level)]; }

ZynString MemberInfo::getValueName(GroupType level) const { return valueNames[checkedLevel(level)]; }

void MemberInfo::getEnumString(unsigned int level, char* text, unsigned int length) const
{
    unsigned int i = checkedLevel(level);
    if (enums[i].empty() || text == nullptr || length == 0)
        return;
    ZynString item = enumItem(enums[i], values[i]);
    size_t count = std::min<size_t>(item.size(), length - 1);
    std::memcpy(text, item.data(), count);
    text[count] = '\0';
}

void MemberInfo::assemble(ZynString& result, const bool on[GROUP_LEVELS], const ZynString& base) const
{
    // Each level gives a prefix with its delimiter, or a suffix with its space, or nothing.
    static const ZynString empty;
    const ZynString* prefix[4] = { &empty, &empty, &empty, &empty };
    const ZynString* prefixDelimiter[4] = { &empty, &empty, &empty, &empty };
    const ZynString* suffix[4] = { &empty, &empty, &empty, &empty };
    const ZynString* suffixSpace[4] = { &empty, &empty, &empty, &empty };
    for (unsigned int i = 0; i < 4; ++i) {
        if (!on[i])
            continue;
        if (!enums[i].empty()) {
            if (!valueNames[i].empty()) {
                suffix[i] = &valueNames[i];
                suffixSpace[i] = &spaces[i];
            }
        } else if (i == GROUP_NUMBER) {
            suffix[i] = &valueNames[i];
            suffixSpace[i] = &spaces[i];
        } else {
            prefix[i] = &valueNames[i];
            prefixDelimiter[i] = &delimiters[i];
        }
    }
    std::size_t size = base.size();
    for (unsigned int i = 0; i < 4; ++i)
        size += prefix[i]->size() + prefixDelimiter[i]->size() + suffix[i]->size() + suffixSpace[i]->size();
    std::string out;
    out.reserve(size);
    for (unsigned int i = 0; i < 3; ++i)
        out.append(*prefix[i]).append(*prefixDelimiter[i]);
    out += base;
    for (int i = 3; i >= 0; --i)
        out.append(*suffixSpace[i]).append(*suffix[i]);
    result = ZynString(std::move(out));
}

void MemberInfo::getFullName(ZynString& result) const
{
    bool on[GROUP_LEVELS] = {};
    for (unsigned int i = 0; i < 4; ++i)
        on[i] = !names[i].empty();
    assemble(result, on, names[GROUP_MEMBER]);
}

void MemberInfo::getFullName(ZynString& result, const ZynString& reference) const
{
    size_t scope = reference.rfind("::");
    if (scope == std::string::npos) {
        bool on[GROUP_LEVELS] = {};
        for (unsigned int i = 0; i < 4; ++i)
            on[i] = !names[i].empty();
        assemble(result, on, reference);
        return;
    }
    bool on[GROUP_LEVELS] = {};
    for (unsigned int i = 0; i < 4; ++i)
        on[i] = reference.find(PLACEHOLDERS[i]) != std::string::npos;
    assemble(result, on, ZynString(reference.substr(scope + 2)));
}

}
