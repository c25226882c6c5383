// Start values of design instances: state-variable values and definitions
// (CSVParser::vParseStateVariableValues) and attribute values
// (CAttributeParser::vParseAttributeValues), collected into the instance's settings.
#include "framework/objects/ZynObjectStructureBase.h"
#include "framework/xml/AttributeParser.h"
#include "framework/xml/SVParser.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Vorn {

namespace {

// Stores under "ID" when present ("Name" is then not read), else under the required "Name".
template <typename Store>
void storeByKey(const ticpp::Element& element, Store&& store)
{
    static const ticpp::AttributeNames keys {"ID", "Name"};
    const char* texts[2];
    element.AttributesOrNull(keys, texts);
    if (texts[0]) {
        unsigned short id = 0;
        element.ConvertAttribute(keys[0], texts[0], &id);
        store(id);
    } else {
        ZynString name;
        element.ConvertAttribute(keys[1], texts[1], &name);
        store(name);
    }
}

const char* const definitionTags[] = {
    "StateVariable",      "ByteStateVariable",    "UByteStateVariable",   "WordStateVariable",
    "UWordStateVariable", "LongStateVariable",    "ULongStateVariable",   "Long64StateVariable",
    "ULong64StateVariable", "Float32StateVariable", "Float64StateVariable", "StringStateVariable",
    "BlockStateVariable", "BigBlockStateVariable",
};

bool isDefinitionTag(const std::string& tag)
{
    // Value tags, the most frequent children, end otherwise.
    static const char suffix[] = "StateVariable";
    constexpr std::size_t suffixLength = sizeof suffix - 1;
    if (tag.size() < suffixLength || tag.compare(tag.size() - suffixLength, suffixLength, suffix) != 0)
        return false;
    for (const char* candidate : definitionTags)
        if (tag == candidate)
            return true;
    return false;
}

// The typed value tags: the type's prefix with "StateVariableValue" or "SVV".
bool isValueTag(const std::string& tag, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (tag.size() < length || std::memcmp(tag.data(), prefix, length) != 0)
        return false;
    const char* rest = tag.data() + length;
    const std::size_t restLength = tag.size() - length;
    return (restLength == 18 && std::memcmp(rest, "StateVariableValue", 18) == 0)
        || (restLength == 3 && std::memcmp(rest, "SVV", 3) == 0);
}

}

template <typename T>
void CSVParser::vParseStateVariableValue(const ticpp::Element& element, ZynObjectSettings& settings)
{
    const ZynString debug = createDebugInfo(element);
    withLocation(element, [&] {
        T converted = T();
        element.GetText(&converted);
        ZynValue value(converted);
        value.setDebugInfo(debug);
        storeByKey(element, [&](const auto& key) { settings.addSVValue(key, value); });
    });
}

void CSVParser::vParseStateVariableValues(const ticpp::Element& element, ZynObjectSettings& settings)
{
    for (ticpp::Element child = element.FirstChildElement(false); child; child = child.NextSiblingElement(false)) {
        const std::string& tag = child.Value();
        if (isDefinitionTag(tag)) {
            settings.createStructure();
            StructureMember* structure = dynamic_cast<StructureMember*>(&settings.getStructure());
            if (!structure)
                throw VornException("The instance's class structure takes no state-variable definitions\n"
                                    + createDebugInfo(child));
            vParseStateVariableElement(child, *structure, true);
            const ZynString text(child.GetText(false));
            if (!text.empty()) {
                ZynString name;
                child.GetAttribute("Name", &name);
                settings.addSVValue(name, ZynValue(text));
            }
        } else if (ticpp::textIs(tag, "StateVariableValue") || ticpp::textIs(tag, "SvValue")) {
            const ZynString debug = createDebugInfo(child);
            withLocation(child, [&] {
                ZynString text;
                if (child.HasAttribute("Value"))
                    child.GetAttribute("Value", &text);
                else
                    text = ZynString(child.GetText(false));
                ZynValue value(text);
                value.setDebugInfo(debug);
                storeByKey(child, [&](const auto& key) { settings.addSVValue(key, value); });
            });
        } else if (isValueTag(tag, "Byte")) {
            vParseStateVariableValue<signed char>(child, settings);
        } else if (isValueTag(tag, "UByte")) {
            vParseStateVariableValue<unsigned char>(child, settings);
        } else if (isValueTag(tag, "Word")) {
            vParseStateVariableValue<short>(child, settings);
        } else if (isValueTag(tag, "UWord")) {
            vParseStateVariableValue<unsigned short>(child, settings);
        } else if (isValueTag(tag, "Long")) {
            vParseStateVariableValue<int>(child, settings);
        } else if (isValueTag(tag, "ULong")) {
            vParseStateVariableValue<unsigned int>(child, settings);
        } else if (isValueTag(tag, "Long64")) {
            vParseStateVariableValue<long long>(child, settings);
        } else if (isValueTag(tag, "ULong64")) {
            vParseStateVariableValue<unsigned long long>(child, settings);
        } else if (isValueTag(tag, "Float32")) {
            vParseStateVariableValue<float>(child, settings);
        } else if (isValueTag(tag, "Float64")) {
            vParseStateVariableValue<double>(child, settings);
        } else if (isValueTag(tag, "String")) {
            vParseStateVariableValue<ZynString>(child, settings);
        } else if (isValueTag(tag, "Block")) {
            vParseStateVariableValue<ZynBlock>(child, settings);
        } else if (isValueTag(tag, "BigBlock")) {
            vParseStateVariableValue<ZynBigBlock>(child, settings);
        } else if (isValueTag(tag, "Units")) {
            vParseStateVariableValue<ZynUnits>(child, settings);
        } else if (isValueTag(tag, "Percent")) {
            vParseStateVariableValue<ZynPercent>(child, settings);
        }
    }
}

template <typename T>
void CAttributeParser::vParseAttributeValue(const ticpp::Element& element, ZynObjectSettings& settings)
{
    const ZynString debug = createDebugInfo(element);
    withLocation(element, [&] {
        T converted = T();
        element.GetText(&converted);
        ZynValue value(converted);
        value.setDebugInfo(debug);
        storeByKey(element, [&](const auto& key) { settings.addAttributeValue(key, value); });
    });
}

namespace {

// The attribute-value tags, in the order their values are applied: every value of one tag
// (in document order) before any of the next.
const char* const attributeValueTags[] = {
    "ByteAttributeValue",    "UByteAttributeValue",   "WordAttributeValue",   "UWordAttributeValue",
    "LongAttributeValue",    "ULongAttributeValue",   "Long64AttributeValue", "ULong64AttributeValue",
    "Float32AttributeValue", "Float64AttributeValue", "StringAttributeValue", "BlockAttributeValue",
    "BigBlockAttributeValue", "AttributeValue",
};
constexpr std::size_t attributeValueTagCount = sizeof attributeValueTags / sizeof attributeValueTags[0];

// The position of an attribute-value tag in that order, or the count for another tag.
std::size_t attributeValueTagIndex(const std::string& tag)
{
    static const char suffix[] = "AttributeValue";
    constexpr std::size_t suffixLength = sizeof suffix - 1;
    if (tag.size() < suffixLength || tag.compare(tag.size() - suffixLength, suffixLength, suffix) != 0)
        return attributeValueTagCount;
    for (std::size_t i = 0; i < attributeValueTagCount; ++i)
        if (tag.size() == std::strlen(attributeValueTags[i])
            && std::memcmp(tag.data(), attributeValueTags[i], tag.size() - suffixLength) == 0)
            return i;
    return attributeValueTagCount;
}

}

void CAttributeParser::vParseAttributeValues(const ticpp::Element& element, ZynObjectSettings& settings)
{
    // One walk over the children sorts them by tag; the values are then applied tag by tag.
    std::vector<std::pair<std::size_t, ticpp::Element>> children;
    for (ticpp::Element child = element.FirstChildElement(false); child; child = child.NextSiblingElement(false)) {
        const std::size_t index = attributeValueTagIndex(child.Value());
        if (index < attributeValueTagCount)
            children.emplace_back(index, child);
    }
    if (children.empty())
        return;
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    using Reader = void (*)(const ticpp::Element&, ZynObjectSettings&);
    static const Reader readers[attributeValueTagCount] = {
        &vParseAttributeValue<signed char>,        &vParseAttributeValue<unsigned char>,
        &vParseAttributeValue<short>,              &vParseAttributeValue<unsigned short>,
        &vParseAttributeValue<int>,                &vParseAttributeValue<unsigned int>,
        &vParseAttributeValue<long long>,          &vParseAttributeValue<unsigned long long>,
        &vParseAttributeValue<float>,              &vParseAttributeValue<double>,
        &vParseAttributeValue<ZynString>,          &vParseAttributeValue<ZynBlock>,
        &vParseAttributeValue<ZynBigBlock>,        &vParseAttributeValue<ZynString>,
    };
    for (const auto& [index, child] : children)
        readers[index](child, settings);
}

}
