#pragma once
// State-variable definitions and bindings of class files.
#include "framework/objects/ZynObjectSettings.h"
#include "framework/xml/Parser.h"

#include <string>

namespace Vorn {

namespace SVFlagNames {
constexpr const char* strDeveloper = "Developer";
constexpr const char* strSensor = "Sensor";
constexpr const char* strProtected = "Protected";
constexpr const char* strModified = "Modified";
constexpr const char* strEvent = "Event";
constexpr const char* strReadonly = "Readonly";
constexpr const char* strNoInitialSet = "NoInitialSet";
constexpr const char* strInPreset = "InPreset";
constexpr const char* strInCurrent = "InCurrent";
}

namespace SVInstanceFlagNames {
constexpr const char* strEnabled = "Enabled";
constexpr const char* strMinOut = "UseMinOut";
constexpr const char* strMaxOut = "UseMaxOut";
}

// The built-in "PERCENT" law: read without limits or range check, and the fallback law.
constexpr unsigned short PERCENT_CLASS_ID = 1514;

class CSVParser : public CParser {
public:
    ~CSVParser() override = default;

    // Chooses the control law ("ClassID", else "ClassName"; with the fallback flag an
    // unknown law becomes "PERCENT") and the data type ("StateVariable": the law's; a
    // typed tag: its own), reads the element and appends the definition to the member.
    // Returns the new definition, owned by the member.
    static StructureMember* vParseStateVariableElement(const ticpp::Element& element, StructureMember& member,
                                                       bool fallback);
    // Reads one element into a typed definition, verifies it and appends it to the
    // member; failures come out as VornException with the element's location line.
    template <typename T>
    static StructureMember* vParseStateVariableDefinition(const ticpp::Element& element, StructureMember& member,
                                                          unsigned short classId);
    static void vParseSVFlags(const ticpp::Element& element, unsigned int& flags);
    static void vParseSVInstanceFlags(const ticpp::Element& element, unsigned short& instanceFlags);
    // An "AttributeValue" child: with "Script", one attribute-value definition appended
    // to the state-variable definition; without, nothing ("Name" is still required).
    static void vParseSVAttributeValue(const ticpp::Element& element, StructureMember& definition);
    // One "Binding" element appended to the member. svName, when not empty, names the
    // state variable instead of the element's "StateVariable" attribute.
    static void vParseSVBinding(const ticpp::Element& element, StructureMember& member, const std::string& svName);

    // State-variable start values and definitions of a design instance, from its direct
    // children in document order: definitions go into the settings' own class structure
    // (unknown laws fall back to "PERCENT") with their text as start value; "SvValue" and
    // "StateVariableValue" keep their text; typed value elements ("WordStateVariableValue"
    // or "WordSVV" and so on) their converted value. Values are keyed by "ID", else "Name".
    static void vParseStateVariableValues(const ticpp::Element& element, ZynObjectSettings& settings);
    template <typename T>
    static void vParseStateVariableValue(const ticpp::Element& element, ZynObjectSettings& settings);

private:
    // vParseStateVariableDefinition with the element's attributes found already, in the
    // order of the parser's attribute table.
    template <typename T>
    static StructureMember* definitionFromTexts(const ticpp::Element& element, StructureMember& member,
                                                unsigned short classId, const char* const* texts);
    using TextsParser = StructureMember* (*)(const ticpp::Element&, StructureMember&, unsigned short,
                                             const char* const*);
    // The typed reader of a data type; null for a type without one.
    static TextsParser parserForType(unsigned int type);
};

}
