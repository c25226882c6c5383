#include "framework/xml/SVParser.h"

#include "framework/controllaw/ControlLawFactory.h"
#include "framework/xml/SVContainer.h"

#include <cstring>
#include <memory>

namespace Vorn {

namespace {

using namespace SVFlagNames;
using namespace SVInstanceFlagNames;

// Every attribute a state-variable definition reads, found in one walk over its element;
// the positions below index the texts.
const ticpp::AttributeNames& definitionAttributes()
{
    static const ticpp::AttributeNames names {
        "ID", "Name", "Alias", "Condition",
        strDeveloper, strSensor, strProtected, strModified, strEvent, strReadonly, strNoInitialSet, strInPreset,
        strInCurrent,
        strEnabled, strMinOut, strMaxOut,
        "MinUnits", "MinString", "Min", "MaxUnits", "MaxString", "Max", "DefaultUnits", "DefaultString", "Default",
        "ClassID", "ClassName",
    };
    return names;
}
enum DefinitionAttribute : std::size_t {
    ID_TEXT,
    NAME_TEXT,
    ALIAS_TEXT,
    CONDITION_TEXT,
    FLAG_TEXTS,
    INSTANCE_FLAG_TEXTS = FLAG_TEXTS + 9,
    MIN_TEXTS = INSTANCE_FLAG_TEXTS + 3,
    MAX_TEXTS = MIN_TEXTS + 3,
    DEFAULT_TEXTS = MAX_TEXTS + 3,
    CLASS_ID_TEXT = DEFAULT_TEXTS + 3,
    CLASS_NAME_TEXT,
    DEFINITION_TEXTS,
};

// The flags from the texts of an element's attributes in the order of the table above.
unsigned int flagsFromTexts(const char* const* texts)
{
    static const unsigned int bits[] = {0x00001, 0x00002, 0x00004, 0x00008, 0x00010, 0x00020, 0x20000, 0x10000, 0x40000};
    static const bool byDefault[] = {false, false, false, false, false, false, false, true, true};
    const ticpp::AttributeNames& names = definitionAttributes();
    unsigned int result = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        if (CParser::bTrueFalseFromText(texts[FLAG_TEXTS + i], names[FLAG_TEXTS + i], byDefault[i]))
            result |= bits[i];
    }
    return result;
}

// The instance flags from the texts of an element's attributes in the order of the table.
unsigned short instanceFlagsFromTexts(const char* const* texts)
{
    const ticpp::AttributeNames& names = definitionAttributes();
    unsigned short result = 0;
    for (unsigned int i = 0; i < 3; ++i) {
        if (CParser::bTrueFalseFromText(texts[INSTANCE_FLAG_TEXTS + i], names[INSTANCE_FLAG_TEXTS + i], true))
            result |= static_cast<unsigned short>(1u << i);
    }
    return result;
}

}

void CSVParser::vParseSVFlags(const ticpp::Element& element, unsigned int& flags)
{
    const char* texts[DEFINITION_TEXTS];
    element.AttributesOrNull(definitionAttributes(), texts);
    flags = flagsFromTexts(texts);
}

void CSVParser::vParseSVInstanceFlags(const ticpp::Element& element, unsigned short& instanceFlags)
{
    const char* texts[DEFINITION_TEXTS];
    element.AttributesOrNull(definitionAttributes(), texts);
    instanceFlags = instanceFlagsFromTexts(texts);
}

namespace {

// The minimum, maximum or default from the texts of its three attributes ("<Key>Units",
// "<Key>String", "<Key>", starting at names[first]): the units through the law, else the
// string through the law, else the plain text, else the law's own value (none for the
// default, whose plain attribute is then required).
template <typename T>
T readLimit(const ticpp::Element& element, const ControlLawBase& law, const char* const* texts, std::size_t first,
            ZynValue (ControlLawBase::*lawValue)() const)
{
    const ticpp::AttributeNames& names = definitionAttributes();
    T value = T();
    if (texts[first]) {
        double units = 0.0;
        element.ConvertAttribute(names[first], texts[first], &units);
        value = law.getZynValueFromUnits(units).template get<T>();
    } else if (texts[first + 1]) {
        value = law.getZynValueFromString(ZynString(texts[first + 1])).template get<T>();
    } else if (!lawValue || texts[first + 2]) {
        element.ConvertAttribute(names[first + 2], texts[first + 2], &value);
    } else {
        value = (law.*lawValue)().template get<T>();
    }
    return value;
}

}

template <typename T>
StructureMember* CSVParser::vParseStateVariableDefinition(const ticpp::Element& element, StructureMember& member,
                                                          unsigned short classId)
{
    const char* texts[DEFINITION_TEXTS];
    element.AttributesOrNull(definitionAttributes(), texts);
    return definitionFromTexts<T>(element, member, classId, texts);
}

template <typename T>
StructureMember* CSVParser::definitionFromTexts(const ticpp::Element& element, StructureMember& member,
                                                unsigned short classId, const char* const* texts)
{
    return withLocation(element, [&]() -> StructureMember* {
        ClassTreeBuilder& builder = classTreeBuilder();
        const ticpp::AttributeNames& names = definitionAttributes();
        CSVContainer<T> header(classId);
        element.ConvertAttribute(names[ID_TEXT], texts[ID_TEXT], &header.svId);
        element.ConvertAttribute(names[NAME_TEXT], texts[NAME_TEXT], &header.name);
        element.ConvertAttribute(names[ALIAS_TEXT], texts[ALIAS_TEXT], &header.alias, false);
        header.flags = flagsFromTexts(texts);
        header.instanceFlags = instanceFlagsFromTexts(texts);
        if (classId != PERCENT_CLASS_ID) {
            const ControlLawBase& law = *ControlLawFactory::getControlLaw(classId);
            header.min = readLimit<T>(element, law, texts, MIN_TEXTS, &ControlLawBase::getMinAsZynValue);
            header.max = readLimit<T>(element, law, texts, MAX_TEXTS, &ControlLawBase::getMaxAsZynValue);
            header.defaultValue = readLimit<T>(element, law, texts, DEFAULT_TEXTS, nullptr);
            header.vVerify(false);
        }

        std::unique_ptr<StructureMember> definition(builder.createSVDefinition(
            header.svId, classId, header.name, header.alias, header.flags, header.instanceFlags,
            ZynValue(header.min), ZynValue(header.max), ZynValue(header.defaultValue)));
        vParsePropertyInstances(element, *definition);
        const char* condition = texts[CONDITION_TEXT];
        builder.setCondition(*definition, condition ? ZynString(condition) : ZynString());
        builder.setDebugInfo(*definition, createDebugInfo(element));
        StructureMember* appended = appendMember(builder, member, std::move(definition));

        for (ticpp::Element child = element.FirstChildElement(false); child;
             child = child.NextSiblingElement(false)) {
            const std::string& tag = child.Value();
            if (ticpp::textIs(tag, "Enum")) {
                ZynString text;
                child.GetText(&text);
                std::unique_ptr<StructureMember> entry(builder.createEnum(text, false));
                builder.setDebugInfo(*entry, createDebugInfo(child));
                appendMember(builder, *appended, std::move(entry));
            } else if (ticpp::textIs(tag, "Binding")) {
                vParseSVBinding(child, member, header.name);
            } else if (ticpp::textIs(tag, "AttributeValue")) {
                vParseSVAttributeValue(child, *appended);
            }
        }
        return appended;
    });
}

#define VORN_SV_PARSER(T)                                                                                            \
    template StructureMember* CSVParser::vParseStateVariableDefinition<T>(const ticpp::Element&, StructureMember&,   \
                                                                          unsigned short);
VORN_SV_PARSER(signed char)
VORN_SV_PARSER(unsigned char)
VORN_SV_PARSER(short)
VORN_SV_PARSER(unsigned short)
VORN_SV_PARSER(int)
VORN_SV_PARSER(unsigned int)
VORN_SV_PARSER(float)
VORN_SV_PARSER(double)
VORN_SV_PARSER(ZynBlock)
VORN_SV_PARSER(ZynString)
VORN_SV_PARSER(long long)
VORN_SV_PARSER(unsigned long long)
VORN_SV_PARSER(ZynBigBlock)
VORN_SV_PARSER(ZynPercent)
#undef VORN_SV_PARSER

CSVParser::TextsParser CSVParser::parserForType(unsigned int type)
{
    switch (type) {
    case BYTE: return &definitionFromTexts<signed char>;
    case UBYTE: return &definitionFromTexts<unsigned char>;
    case WORD: return &definitionFromTexts<short>;
    case UWORD: return &definitionFromTexts<unsigned short>;
    case LONG: return &definitionFromTexts<int>;
    case ULONG: return &definitionFromTexts<unsigned int>;
    case FLOAT32: return &definitionFromTexts<float>;
    case FLOAT64: return &definitionFromTexts<double>;
    case BLOCK: return &definitionFromTexts<ZynBlock>;
    case STRING: return &definitionFromTexts<ZynString>;
    case LONG64: return &definitionFromTexts<long long>;
    case ULONG64: return &definitionFromTexts<unsigned long long>;
    case BIGBLOCK: return &definitionFromTexts<ZynBigBlock>;
    case PERCENT: return &definitionFromTexts<ZynPercent>;
    default: return nullptr;
    }
}

namespace {

// The data type of each typed tag.
bool typeOfTag(const std::string& tag, unsigned int& type)
{
    // Each tag is its type's name before "StateVariable".
    static const struct {
        const char* name;
        ZynDataType type;
    } table[] = {
        {"Byte", BYTE},       {"UByte", UBYTE},     {"Word", WORD},     {"UWord", UWORD},   {"Long", LONG},
        {"ULong", ULONG},     {"Float32", FLOAT32}, {"Float64", FLOAT64}, {"Block", BLOCK}, {"String", STRING},
        {"Long64", LONG64},   {"ULong64", ULONG64}, {"BigBlock", BIGBLOCK},
    };
    static const char suffix[] = "StateVariable";
    constexpr std::size_t suffixLength = sizeof suffix - 1;
    if (tag.size() <= suffixLength || tag.compare(tag.size() - suffixLength, suffixLength, suffix) != 0)
        return false;
    const std::size_t nameLength = tag.size() - suffixLength;
    for (const auto& row : table) {
        if (std::strlen(row.name) == nameLength && std::memcmp(tag.data(), row.name, nameLength) == 0) {
            type = row.type;
            return true;
        }
    }
    return false;
}

}

StructureMember* CSVParser::vParseStateVariableElement(const ticpp::Element& element, StructureMember& member,
                                                       bool fallback)
{
    const ticpp::AttributeNames& names = definitionAttributes();
    const char* texts[DEFINITION_TEXTS];
    element.AttributesOrNull(names, texts);
    unsigned short classId = PERCENT_CLASS_ID;
    if (texts[CLASS_ID_TEXT]) {
        unsigned short id = 0;
        element.ConvertAttribute(names[CLASS_ID_TEXT], texts[CLASS_ID_TEXT], &id);
        if (ControlLawFactory::hasControlLaw(id))
            classId = id;
        else if (!fallback)
            throw BadSVTypeException(id);
    } else {
        ZynString name;
        element.ConvertAttribute(names[CLASS_NAME_TEXT], texts[CLASS_NAME_TEXT], &name);
        unsigned short id = 0;
        if (ControlLawFactory::findSVClassID(name, id)) {
            if (ControlLawFactory::hasControlLaw(id))
                classId = id;
            else if (!fallback)
                throw BadSVTypeException(id);
        } else if (!fallback) {
            throw BadSVTypeException(name);
        }
    }
    const unsigned int lawType = ControlLawFactory::getControlLaw(classId)->getZynDataType();

    const std::string& tag = element.Value();
    if (ticpp::textIs(tag, "StateVariable")) {
        return withLocation(element, [&]() -> StructureMember* {
            TextsParser parse = parserForType(lawType);
            if (!parse)
                throw VornException("Unsupported SV data type");
            StructureMember* definition = parse(element, member, classId, texts);
            if (lawType == PERCENT)
                classTreeBuilder().setSVLimits(*definition, ZynValue(ZynPercent(0.0)), ZynValue(ZynPercent(100.0)));
            return definition;
        });
    }
    unsigned int type = 0;
    if (!typeOfTag(tag, type))
        throw VornException("Unknown SV Type");
    return parserForType(type)(element, member, classId, texts);
}

void CSVParser::vParseSVAttributeValue(const ticpp::Element& element, StructureMember& definition)
{
    ZynString name;
    element.GetAttribute("Name", &name);
    ZynString condition;
    element.GetAttribute("Condition", &condition, false);
    if (!element.HasAttribute("Script"))
        return;
    ZynString script;
    element.GetAttribute("Script", &script);
    ClassTreeBuilder& builder = classTreeBuilder();
    std::unique_ptr<StructureMember> value(builder.createAttributeValue(name, script));
    builder.setCondition(*value, condition);
    appendMember(builder, definition, std::move(value));
}

void CSVParser::vParseSVBinding(const ticpp::Element& element, StructureMember& member, const std::string& svName)
{
    withLocation(element, [&] {
        ZynString stateVariable(svName);
        if (svName.empty())
            element.GetAttribute("StateVariable", &stateVariable);
        ZynString daName;
        ZynString parameter("p_param");
        if (element.HasAttribute("DeviceAbstraction")) {
            element.GetAttribute("DeviceAbstraction", &daName);
            element.GetAttribute("Parameter", &parameter);
        } else {
            element.GetAttribute("Param", &daName);
        }
        unsigned int x = 0;
        unsigned int y = 0;
        element.GetAttribute("IndexX", &x, false);
        element.GetAttribute("IndexY", &y, false);
        ZynString condition;
        ZynString script;
        element.GetAttribute("Condition", &condition, false);
        element.GetAttribute("Script", &script, false);
        bool rawCopy = false;
        bool onChange = false;
        vParseTrueFalse(element, "RawCopy", rawCopy, false, true);
        vParseTrueFalse(element, "OnChange", onChange, false, true);

        ClassTreeBuilder& builder = classTreeBuilder();
        std::unique_ptr<StructureMember> binding(builder.createBinding(
            stateVariable, daName, parameter, rawCopy, onChange, DAParameterIndex(x, y), script));
        builder.setCondition(*binding, condition);
        builder.setDebugInfo(*binding, createDebugInfo(element));
        appendMember(builder, member, std::move(binding));
    });
}

}
