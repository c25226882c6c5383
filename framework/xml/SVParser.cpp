#include "framework/xml/SVParser.h"

#include "framework/controllaw/ControlLawFactory.h"
#include "framework/xml/SVContainer.h"

#include <cstring>
#include <memory>

namespace Vorn {

void CSVParser::vParseSVFlags(const ticpp::Element& element, unsigned int& flags)
{
    using namespace SVFlagNames;
    static const char* const names[] = {strDeveloper, strSensor, strProtected, strModified, strEvent, strReadonly,
                                        strNoInitialSet, strInPreset, strInCurrent};
    static const unsigned int bits[] = {0x00001, 0x00002, 0x00004, 0x00008, 0x00010, 0x00020, 0x20000, 0x10000, 0x40000};
    static const bool byDefault[] = {false, false, false, false, false, false, false, true, true};
    constexpr std::size_t count = sizeof names / sizeof names[0];
    const char* texts[count];
    element.AttributesOrNull(names, count, texts);
    unsigned int result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (bTrueFalseFromText(texts[i], names[i], byDefault[i]))
            result |= bits[i];
    }
    flags = result;
}

void CSVParser::vParseSVInstanceFlags(const ticpp::Element& element, unsigned short& instanceFlags)
{
    using namespace SVInstanceFlagNames;
    static const char* const names[] = {strEnabled, strMinOut, strMaxOut};
    const char* texts[3];
    element.AttributesOrNull(names, 3, texts);
    unsigned short result = 0;
    for (unsigned int i = 0; i < 3; ++i) {
        if (bTrueFalseFromText(texts[i], names[i], true))
            result |= static_cast<unsigned short>(1u << i);
    }
    instanceFlags = result;
}

namespace {

// The names of one limit's attributes.
struct LimitNames {
    const char* units;
    const char* text;
    const char* plain;
};
const LimitNames minNames {"MinUnits", "MinString", "Min"};
const LimitNames maxNames {"MaxUnits", "MaxString", "Max"};
const LimitNames defaultNames {"DefaultUnits", "DefaultString", "Default"};

// The minimum or maximum: "<Key>Units" through the law, else "<Key>String" through the
// law, else the plain "<Key>" text, else the law's own value (none for the default,
// whose plain attribute is then required).
template <typename T>
T readLimit(const ticpp::Element& element, const ControlLawBase& law, const LimitNames& key,
            ZynValue (ControlLawBase::*lawValue)() const)
{
    T value = T();
    const char* const names[] = {key.units, key.text, key.plain};
    const char* texts[3];
    element.AttributesOrNull(names, 3, texts);
    if (texts[0]) {
        double units = 0.0;
        element.GetAttribute(key.units, &units);
        value = law.getZynValueFromUnits(units).template get<T>();
    } else if (texts[1]) {
        value = law.getZynValueFromString(ZynString(texts[1])).template get<T>();
    } else if (!lawValue || texts[2]) {
        element.GetAttribute(key.plain, &value);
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
    return withLocation(element, [&]() -> StructureMember* {
        ClassTreeBuilder& builder = classTreeBuilder();
        CSVContainer<T> header(classId);
        element.GetAttribute("ID", &header.svId);
        element.GetAttribute("Name", &header.name);
        element.GetAttribute("Alias", &header.alias, false);
        vParseSVFlags(element, header.flags);
        vParseSVInstanceFlags(element, header.instanceFlags);
        if (classId != PERCENT_CLASS_ID) {
            const ControlLawBase& law = *ControlLawFactory::getControlLaw(classId);
            header.min = readLimit<T>(element, law, minNames, &ControlLawBase::getMinAsZynValue);
            header.max = readLimit<T>(element, law, maxNames, &ControlLawBase::getMaxAsZynValue);
            header.defaultValue = readLimit<T>(element, law, defaultNames, nullptr);
            header.vVerify(false);
        }
        ZynString condition;
        element.GetAttribute("Condition", &condition, false);

        std::unique_ptr<StructureMember> definition(builder.createSVDefinition(
            header.svId, classId, header.name, header.alias, header.flags, header.instanceFlags,
            ZynValue(header.min), ZynValue(header.max), ZynValue(header.defaultValue)));
        vParsePropertyInstances(element, *definition);
        builder.setCondition(*definition, condition);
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

namespace {

using TypedParser = StructureMember* (*)(const ticpp::Element&, StructureMember&, unsigned short);

// The per-type parser of a data type; null for a type without one.
TypedParser parserForType(unsigned int type)
{
    switch (type) {
    case BYTE: return &CSVParser::vParseStateVariableDefinition<signed char>;
    case UBYTE: return &CSVParser::vParseStateVariableDefinition<unsigned char>;
    case WORD: return &CSVParser::vParseStateVariableDefinition<short>;
    case UWORD: return &CSVParser::vParseStateVariableDefinition<unsigned short>;
    case LONG: return &CSVParser::vParseStateVariableDefinition<int>;
    case ULONG: return &CSVParser::vParseStateVariableDefinition<unsigned int>;
    case FLOAT32: return &CSVParser::vParseStateVariableDefinition<float>;
    case FLOAT64: return &CSVParser::vParseStateVariableDefinition<double>;
    case BLOCK: return &CSVParser::vParseStateVariableDefinition<ZynBlock>;
    case STRING: return &CSVParser::vParseStateVariableDefinition<ZynString>;
    case LONG64: return &CSVParser::vParseStateVariableDefinition<long long>;
    case ULONG64: return &CSVParser::vParseStateVariableDefinition<unsigned long long>;
    case BIGBLOCK: return &CSVParser::vParseStateVariableDefinition<ZynBigBlock>;
    case PERCENT: return &CSVParser::vParseStateVariableDefinition<ZynPercent>;
    default: return nullptr;
    }
}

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
    unsigned short classId = PERCENT_CLASS_ID;
    if (element.HasAttribute("ClassID")) {
        unsigned short id = 0;
        element.GetAttribute("ClassID", &id);
        if (ControlLawFactory::hasControlLaw(id))
            classId = id;
        else if (!fallback)
            throw BadSVTypeException(id);
    } else {
        ZynString name;
        element.GetAttribute("ClassName", &name);
        if (ControlLawFactory::hasControlLaw(name)) {
            const unsigned short id = ControlLawFactory::getSVClassID(name);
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
            TypedParser parse = parserForType(lawType);
            if (!parse)
                throw VornException("Unsupported SV data type");
            StructureMember* definition = parse(element, member, classId);
            if (lawType == PERCENT)
                classTreeBuilder().setSVLimits(*definition, ZynValue(ZynPercent(0.0)), ZynValue(ZynPercent(100.0)));
            return definition;
        });
    }
    unsigned int type = 0;
    if (!typeOfTag(tag, type))
        throw VornException("Unknown SV Type");
    return parserForType(type)(element, member, classId);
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
