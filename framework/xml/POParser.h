#pragma once
// Processing-object and virtual-device class files: the root, the class body and its
// elements (ports, child objects, "SetVariable" entries, groups, conditional parts,
// layouts, attribute definitions), read into a class definition tree through the
// installed ClassTreeBuilder and registered in the factories.
#include "framework/core/Address.h"
#include "framework/xml/AttributeContainer.h"
#include "framework/xml/AttributeParser.h"
#include "framework/xml/SVParser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {

// What one run of class files shares: the class read last, and every class id taken.
class CPOClassInfo {
public:
    virtual ~CPOClassInfo() = default;

    unsigned short classId = 0;
    ZynString className;
    bool virtualDevice = false;
    std::map<ZynString, ZynValue> properties;
    ZynString initScript;
    ZynString onChangeScript;
    std::map<unsigned int, ZynString> poClassIds;
    std::map<unsigned int, ZynString> vdClassIds;
};

class CPOParser : public CSVParser, public CAttributeParser {
public:
    CPOParser();
    ~CPOParser() override;

    // Loads the class file at the path (a unit path) and reads it; a framework failure
    // gets a last line "IN FILE : " and the path.
    void vParseDefinitionFile(CPOClassInfo& info, const std::string& path) const;
    // Parses the text as a class file and reads it.
    void vParseDefinitionData(CPOClassInfo& info, const std::string& text) const;
    // Finds the root, checks version and class id, records the id and reads the class.
    virtual void vParseDefinitionFile(CPOClassInfo& info, ticpp::Document& document) const;
    // Builds the class from its root element, registers it and hands its scripts over.
    virtual void vParsePODefinition(CPOClassInfo& info, const ticpp::Element& root, ticpp::Document& document) const;

    // Reads every child element of the element into the member, by tag.
    void vParseData(const ticpp::Element& element, StructureMember& member) const;
    void vParseContext(const ticpp::Element& element, StructureMember& member) const { vParseData(element, member); }
    void vParseDefinition(const ticpp::Element& element, StructureMember& member) const
    {
        vParseData(element, member);
    }

    void vParseIOPort(const ticpp::Element& element, StructureMember& member, bool input) const;
    // "", "Audio", "Logic", "Signal Name", "Response", "Any"; any other text throws.
    static void vParsePortType(const std::string& text, unsigned int& mask);
    void vParsePOInstance(const ticpp::Element& element, StructureMember& member) const;
    void vParseExpandInfo(const ticpp::Element& element, StructureMember& member) const;
    // "PerChannel", "PerBand", "PerSlot", "Loop", "If" or "Layout" with its children.
    void vParseStructureMember(const ticpp::Element& element, StructureMember& member) const;
    // "FromInput", "ToOutput", "FromDA", "LayoutDA" or "ToDA".
    void vParseLayoutElement(const ticpp::Element& element, StructureMember& member) const;
    template <typename T>
    void vParseAttributeDefinition(const ticpp::Element& element, StructureMember& member) const;
    // One "DeviceAbstraction" element: a new block or a reference to an existing one, its
    // properties, and its parameter-value children, which are added to the member beside it.
    void vParseDeviceAbstraction(const ticpp::Element& element, StructureMember& member) const;
    // One parameter-value element of value type T; an empty block name makes the element
    // name its block in its "DeviceAbstraction" attribute.
    template <typename T>
    static void vParseDAParameterValue(const ticpp::Element& element, StructureMember& member,
                                       const std::string& daName);
    // The reader of a parameter-value tag, or null for any other tag.
    using DAParameterValueReader = void (*)(const ticpp::Element&, StructureMember&, const std::string&);
    static DAParameterValueReader daParameterValueReader(const std::string& tag);

private:
    // Working lists of a design's device (virtual-device ids and object addresses).
    mutable std::vector<unsigned char> usedVDIds;
    mutable std::vector<LocalObjectAddress> usedObjectAddresses;
};

template <typename T>
void CPOParser::vParseAttributeDefinition(const ticpp::Element& element, StructureMember& member) const
{
    withLocation(element, [&] {
        CAttributeContainer<T> header;
        element.GetAttribute("ID", &header.attributeId);
        header.elementTag = element.Value();
        element.GetAttribute("Name", &header.name);
        const ZynString minText(element.GetAttribute("Min"));
        const ZynString maxText(element.GetAttribute("Max"));
        const ZynString defaultText(element.GetAttribute("Default"));
        fromString(header.min, minText);
        fromString(header.max, maxText);
        fromString(header.defaultValue, defaultText);
        header.vVerify(false);
        ZynString condition;
        element.GetAttribute("Condition", &condition, false);

        ClassTreeBuilder& builder = classTreeBuilder();
        std::unique_ptr<StructureMember> definition(builder.createAttributeDefinition(
            header.attributeId, header.name, ZynValue(header.min), ZynValue(header.max),
            ZynValue(header.defaultValue)));
        vParsePropertyInstances(element, *definition);
        builder.setCondition(*definition, condition);
        builder.setDebugInfo(*definition, createDebugInfo(element));
        for (ticpp::Element entry = element.FirstChildElement("Enum", false); entry;
             entry = entry.NextSiblingElement("Enum", false)) {
            ZynString text;
            entry.GetText(&text);
            std::unique_ptr<StructureMember> enumeration(builder.createEnum(text, false));
            builder.setDebugInfo(*enumeration, createDebugInfo(entry));
            appendMember(builder, *definition, std::move(enumeration));
        }
        appendMember(builder, member, std::move(definition));
    });
}

template <typename T>
void CPOParser::vParseDAParameterValue(const ticpp::Element& element, StructureMember& member,
                                       const std::string& daName)
{
    ZynString blockName(daName);
    if (blockName.empty())
        element.GetAttribute("DeviceAbstraction", &blockName);
    ZynString parameter;
    element.GetAttribute("Parameter", &parameter);
    DAParameterIndex index;
    element.GetAttribute("IndexX", &index.column, false);
    element.GetAttribute("IndexY", &index.row, false);
    ZynString condition;
    element.GetAttribute("Condition", &condition, false);
    ZynString script;
    T value = T();
    const bool scripted = element.HasAttribute("Script");
    if (scripted)
        element.GetAttribute("Script", &script);
    else
        element.GetText(&value);

    ClassTreeBuilder& builder = classTreeBuilder();
    std::unique_ptr<StructureMember> definition(
        builder.createDAParameterValue(blockName, parameter, index, scripted, script, ZynValue(value)));
    builder.setCondition(*definition, condition);
    appendMember(builder, member, std::move(definition));
}

}
