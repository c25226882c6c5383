#include "framework/xml/POParser.h"

#include <stdexcept>
#include <unordered_map>

namespace Vorn {

CPOParser::CPOParser() = default;
CPOParser::~CPOParser() = default;

// ---- Class files

void CPOParser::vParseDefinitionFile(CPOClassInfo& info, const std::string& path) const
{
    try {
        ticpp::Document document(path);
        document.LoadFile();
        vParseDefinitionFile(info, document);
    } catch (VornException& e) {
        e.addInfo("IN FILE : " + path);
        throw;
    } catch (const std::exception& e) {
        throw VornException(e.what());
    }
}

void CPOParser::vParseDefinitionData(CPOClassInfo& info, const std::string& text) const
{
    try {
        ticpp::Document document;
        document.Parse(text);
        vParseDefinitionFile(info, document);
    } catch (const std::exception& e) {
        throw VornException(e.what());
    }
}

void CPOParser::vParseDefinitionFile(CPOClassInfo& info, ticpp::Document& document) const
{
    ticpp::Element root = document.FirstChildElement("ProcessingObject", false);
    const bool virtualDevice = !root;
    if (virtualDevice)
        root = document.FirstChildElement("VirtualDevice");

    withLocation(root, [&] {
        unsigned int version = 0;
        root.GetAttribute("Version", &version);
        if (version != 1)
            throw VornException("PO xml version mismatch, provided: " + std::to_string(version) + " expected: 1\n");
        unsigned int classId = 0;
        root.GetAttribute("ClassID", &classId);
        const std::string className = root.GetAttribute("ClassName");
        std::map<unsigned int, ZynString>& taken = virtualDevice ? info.vdClassIds : info.poClassIds;
        auto used = taken.find(classId);
        if (used != taken.end())
            throw std::runtime_error(std::string(virtualDevice ? "VD" : "PO") + " xml class ID already used: "
                                     + className + " also used by " + std::string(used->second));
        taken[classId] = ZynString(className);
        vParsePODefinition(info, root, document);
    });
}

void CPOParser::vParsePODefinition(CPOClassInfo& info, const ticpp::Element& root, ticpp::Document& document) const
{
    withLocation(root, [&] {
        const std::string& tag = root.Value();
        if (ticpp::textIs(tag, "VirtualDevice"))
            info.virtualDevice = true;
        else if (ticpp::textIs(tag, "ProcessingObject"))
            info.virtualDevice = false;
        else
            throw VornException("Unknown object type: " + tag);
        root.GetAttribute("ClassID", &info.classId);
        root.GetAttribute("ClassName", &info.className);
        info.onChangeScript = ZynString();
        if (ticpp::Element script = root.FirstChildElement("OnSvChangeScript", false))
            script.GetText(&info.onChangeScript);

        ClassTreeBuilder& builder = classTreeBuilder();
        std::unique_ptr<StructureMember> structure(builder.createClassStructure(info.classId));
        builder.setDebugInfo(*structure, ZynString("IN FILE : " + document.Value()));
        vParseData(root, *structure);
        structure->getProperties(info.properties);
        builder.registerFinishedClass(info.virtualDevice, info.classId, info.className, std::move(structure));
        builder.addObjectScripts(info.classId, info.initScript, info.onChangeScript);
    });
}

// ---- Class body

namespace {

using AttributeReader = void (CPOParser::*)(const ticpp::Element&, StructureMember&) const;

AttributeReader attributeReader(const std::string& tag)
{
    static const std::map<std::string, AttributeReader> readers = {
        {"ByteAttribute", &CPOParser::vParseAttributeDefinition<signed char>},
        {"UByteAttribute", &CPOParser::vParseAttributeDefinition<unsigned char>},
        {"WordAttribute", &CPOParser::vParseAttributeDefinition<short>},
        {"UWordAttribute", &CPOParser::vParseAttributeDefinition<unsigned short>},
        {"LongAttribute", &CPOParser::vParseAttributeDefinition<int>},
        {"ULongAttribute", &CPOParser::vParseAttributeDefinition<unsigned int>},
        {"Long64Attribute", &CPOParser::vParseAttributeDefinition<long long>},
        {"ULong64Attribute", &CPOParser::vParseAttributeDefinition<unsigned long long>},
        {"Float32Attribute", &CPOParser::vParseAttributeDefinition<float>},
        {"Float64Attribute", &CPOParser::vParseAttributeDefinition<double>},
        {"StringAttribute", &CPOParser::vParseAttributeDefinition<ZynString>},
        {"BlockAttribute", &CPOParser::vParseAttributeDefinition<ZynBlock>},
        {"BigBlockAttribute", &CPOParser::vParseAttributeDefinition<ZynBigBlock>},
    };
    auto it = readers.find(tag);
    return it == readers.end() ? nullptr : it->second;
}

bool isOneOf(const std::string& tag, std::initializer_list<const char*> tags)
{
    for (const char* t : tags) {
        if (tag == t)
            return true;
    }
    return false;
}

// What a child tag of a class body is read as.
enum class BodyTag { Input, Output, StructureMember, ProcessingObject, DeviceAbstraction, ParameterValue, Binding,
    StateVariable, Property, LayoutElement, Attribute, SetVariable };

const BodyTag* bodyTag(const std::string& tag)
{
    static const std::unordered_map<std::string, BodyTag> tags = [] {
        std::unordered_map<std::string, BodyTag> table = {
            {"Input", BodyTag::Input}, {"Output", BodyTag::Output},
            {"ProcessingObject", BodyTag::ProcessingObject}, {"DeviceAbstraction", BodyTag::DeviceAbstraction},
            {"Binding", BodyTag::Binding}, {"SetVariable", BodyTag::SetVariable},
        };
        for (const char* t : {"PerChannel", "PerBand", "PerSlot", "Loop", "Layout", "If"})
            table.emplace(t, BodyTag::StructureMember);
        for (const char* t : {"ParameterValue", "ByteParameterValue", "UByteParameterValue", "WordParameterValue",
                 "UWordParameterValue", "LongParameterValue", "ULongParameterValue", "Long64ParameterValue",
                 "ULong64ParameterValue", "Float32ParameterValue", "Float64ParameterValue", "StringParameterValue",
                 "BlockParameterValue"})
            table.emplace(t, BodyTag::ParameterValue);
        for (const char* t : {"StateVariable", "ByteStateVariable", "UByteStateVariable", "WordStateVariable",
                 "UWordStateVariable", "LongStateVariable", "ULongStateVariable", "Long64StateVariable",
                 "ULong64StateVariable", "Float32StateVariable", "Float64StateVariable", "StringStateVariable",
                 "BlockStateVariable", "BigBlockStateVariable"})
            table.emplace(t, BodyTag::StateVariable);
        for (const char* t : {"Property", "ByteProperty", "UByteProperty", "WordProperty", "UWordProperty",
                 "LongProperty", "ULongProperty", "Long64Property", "ULong64Property", "Float32Property",
                 "Float64Property", "StringProperty"})
            table.emplace(t, BodyTag::Property);
        for (const char* t : {"FromInput", "ToOutput", "FromDA", "LayoutDA", "ToDA"})
            table.emplace(t, BodyTag::LayoutElement);
        for (const char* t : {"ByteAttribute", "UByteAttribute", "WordAttribute", "UWordAttribute", "LongAttribute",
                 "ULongAttribute", "Long64Attribute", "ULong64Attribute", "Float32Attribute", "Float64Attribute",
                 "StringAttribute", "BlockAttribute", "BigBlockAttribute"})
            table.emplace(t, BodyTag::Attribute);
        return table;
    }();
    auto it = tags.find(tag);
    return it == tags.end() ? nullptr : &it->second;
}

}

void CPOParser::vParseData(const ticpp::Element& element, StructureMember& member) const
{
    for (ticpp::Element child = element.FirstChildElement(false); child; child = child.NextSiblingElement(false)) {
        const std::string& tag = child.Value();
        const BodyTag* kind = bodyTag(tag);
        if (!kind)
            continue;
        switch (*kind) {
        case BodyTag::Input: vParseIOPort(child, member, true); break;
        case BodyTag::Output: vParseIOPort(child, member, false); break;
        case BodyTag::StructureMember: vParseStructureMember(child, member); break;
        case BodyTag::ProcessingObject: vParsePOInstance(child, member); break;
        case BodyTag::DeviceAbstraction: vParseDeviceAbstraction(child, member); break;
        case BodyTag::ParameterValue: daParameterValueReader(tag)(child, member, std::string()); break;
        case BodyTag::Binding: vParseSVBinding(child, member, std::string()); break;
        case BodyTag::StateVariable: vParseStateVariableElement(child, member, false); break;
        case BodyTag::Property: vParsePropertyInstanceElement(child, member); break;
        case BodyTag::LayoutElement: vParseLayoutElement(child, member); break;
        case BodyTag::Attribute: (this->*attributeReader(tag))(child, member); break;
        case BodyTag::SetVariable: vParseExpandInfo(child, member); break;
        }
        // Every other tag is passed over.
    }
}

CPOParser::DAParameterValueReader CPOParser::daParameterValueReader(const std::string& tag)
{
    static const std::map<std::string, DAParameterValueReader> readers = {
        {"ParameterValue", &CPOParser::vParseDAParameterValue<ZynString>},
        {"ByteParameterValue", &CPOParser::vParseDAParameterValue<signed char>},
        {"UByteParameterValue", &CPOParser::vParseDAParameterValue<unsigned char>},
        {"WordParameterValue", &CPOParser::vParseDAParameterValue<short>},
        {"UWordParameterValue", &CPOParser::vParseDAParameterValue<unsigned short>},
        {"LongParameterValue", &CPOParser::vParseDAParameterValue<int>},
        {"ULongParameterValue", &CPOParser::vParseDAParameterValue<unsigned int>},
        {"Long64ParameterValue", &CPOParser::vParseDAParameterValue<long long>},
        {"ULong64ParameterValue", &CPOParser::vParseDAParameterValue<unsigned long long>},
        {"Float32ParameterValue", &CPOParser::vParseDAParameterValue<float>},
        {"Float64ParameterValue", &CPOParser::vParseDAParameterValue<double>},
        {"StringParameterValue", &CPOParser::vParseDAParameterValue<ZynString>},
        {"BlockParameterValue", &CPOParser::vParseDAParameterValue<ZynBlock>},
    };
    auto it = readers.find(tag);
    return it == readers.end() ? nullptr : it->second;
}

void CPOParser::vParseDeviceAbstraction(const ticpp::Element& element, StructureMember& member) const
{
    withLocation(element, [&] {
        ZynString name;
        element.GetAttribute("Name", &name);
        unsigned int id = 0;
        element.GetAttribute("ID", &id);
        unsigned int type = 0;
        ZynString typeName;
        if (element.HasAttribute("Type"))
            element.GetAttribute("Type", &type);
        else
            element.GetAttribute("TypeName", &typeName);
        ZynString condition;
        ZynString reference;
        ZynString referenceScript;
        element.GetAttribute("Condition", &condition, false);
        element.GetAttribute("Reference", &reference, false);
        element.GetAttribute("ReferenceScript", &referenceScript, false);

        ClassTreeBuilder& builder = classTreeBuilder();
        std::unique_ptr<StructureMember> definition;
        if (!reference.empty())
            definition.reset(builder.createDAReference(id, type, typeName, name, reference, false));
        else if (!referenceScript.empty())
            definition.reset(builder.createDAReference(id, type, typeName, name, referenceScript, true));
        else
            definition.reset(builder.createDeviceAbstraction(id, type, typeName, name));
        vParsePropertyInstances(element, *definition);
        builder.setCondition(*definition, condition);
        builder.setDebugInfo(*definition, createDebugInfo(element));
        appendMember(builder, member, std::move(definition));

        for (ticpp::Element child = element.FirstChildElement(false); child;
             child = child.NextSiblingElement(false)) {
            if (DAParameterValueReader readValue = daParameterValueReader(child.Value()))
                readValue(child, member, name);
        }
    });
}

void CPOParser::vParsePortType(const std::string& text, unsigned int& mask)
{
    mask = 0;
    if (text.empty())
        mask = 0;
    else if (text == "Audio")
        mask = 1;
    else if (text == "Logic")
        mask = 2;
    else if (text == "Signal Name")
        mask = 4;
    else if (text == "Response")
        mask = 8;
    else if (text == "Any")
        mask = 0xFFFFFFFFu;
    else
        throw VornException("Unknown port type: " + text);
}

void CPOParser::vParseIOPort(const ticpp::Element& element, StructureMember& member, bool input) const
{
    withLocation(element, [&] {
        ZynString name;
        element.GetAttribute("Name", &name);
        unsigned int mask = 0;
        vParsePortType(element.GetAttribute("Type"), mask);
        ZynString condition;
        element.GetAttribute("Condition", &condition, false);
        ClassTreeBuilder& builder = classTreeBuilder();
        std::unique_ptr<StructureMember> port(builder.createPort(input, name, mask));
        builder.setDebugInfo(*port, createDebugInfo(element));
        vParsePropertyInstances(element, *port);
        builder.setCondition(*port, condition);
        vParseData(element, *port);
        appendMember(builder, member, std::move(port));
    });
}

void CPOParser::vParsePOInstance(const ticpp::Element& element, StructureMember& member) const
{
    withLocation(element, [&] {
        ClassTreeBuilder& builder = classTreeBuilder();
        unsigned short classId = 0;
        if (element.HasAttribute("ClassID")) {
            unsigned int wide = 0;
            element.GetAttribute("ClassID", &wide);
            classId = static_cast<unsigned short>(wide & 0xFFFFu);
        } else {
            ZynString className;
            element.GetAttribute("ClassName", &className);
            classId = builder.getProcessingObjectClassID(className);
        }
        ZynString name;
        element.GetAttribute("Name", &name);
        unsigned int id = 0;
        element.GetAttribute("ID", &id);
        StructureMember* child
            = appendMember(builder, member, std::unique_ptr<StructureMember>(builder.createObjectInstance(classId, name)));
        builder.setDebugInfo(*child, createDebugInfo(element));
    });
}

void CPOParser::vParseExpandInfo(const ticpp::Element& element, StructureMember& member) const
{
    withLocation(element, [&] {
        const std::string variable = element.GetAttribute("Variable");
        ExpandInfoKind kind = EXPAND_SV_ID;
        if (variable == "DAID")
            kind = EXPAND_DA_ID;
        else if (variable == "ParamIndexX")
            kind = EXPAND_PARAM_INDEX_X;
        else if (variable == "ParamIndexY")
            kind = EXPAND_PARAM_INDEX_Y;
        ZynString script;
        element.GetText(&script, false);
        ClassTreeBuilder& builder = classTreeBuilder();
        appendMember(builder, member, std::unique_ptr<StructureMember>(builder.createExpandInfo(kind, script)));
    });
}

void CPOParser::vParseStructureMember(const ticpp::Element& element, StructureMember& member) const
{
    ClassTreeBuilder& builder = classTreeBuilder();
    const std::string& tag = element.Value();
    std::unique_ptr<StructureMember> created;
    if (ticpp::textIs(tag, "Layout")) {
        const std::string type = element.GetAttribute("Type");
        LayoutKind kind = LAYOUT_SINGLE_PATH;
        if (type == "Single Path")
            kind = LAYOUT_SINGLE_PATH;
        else if (type == "Auto")
            kind = LAYOUT_AUTO;
        else
            throw VornException("Unknown layout type: " + type);
        created.reset(builder.createLayout(kind));
    } else if (isOneOf(tag, {"PerChannel", "PerBand", "PerSlot", "Loop"})) {
        ZynString name;
        ZynString numberScript;
        element.GetAttribute("Name", &name, false);
        element.GetAttribute("NumberScript", &numberScript, false);
        StartDelta sv(0, 1);
        StartDelta da(0, 1);
        StartDelta x(0, 0);
        StartDelta y(0, 0);
        unsigned int id = 0;
        element.GetAttribute("SVIDStart", &sv.start, false);
        element.GetAttribute("SVIDStep", &sv.step, false);
        element.GetAttribute("DAIDStart", &da.start, false);
        element.GetAttribute("DAIDStep", &da.step, false);
        element.GetAttribute("ParamIndexStartX", &x.start, false);
        element.GetAttribute("ParamIndexStepX", &x.step, false);
        element.GetAttribute("ParamIndexStartY", &y.start, false);
        element.GetAttribute("ParamIndexStepY", &y.step, false);
        element.GetAttribute("ID", &id, false);

        GroupKind kind = GROUP_LOOP;
        ZynString loopVariable("Loop");
        ZynString script(numberScript);
        const auto orDefault = [](const ZynString& text, const char* fallback) {
            return text.empty() ? ZynString(fallback) : text;
        };
        if (ticpp::textIs(tag, "PerChannel")) {
            kind = GROUP_PER_CHANNEL;
            loopVariable = orDefault(name, "Channel");
            script = orDefault(numberScript, "NumChans");
        } else if (ticpp::textIs(tag, "PerBand")) {
            kind = GROUP_PER_BAND;
            loopVariable = orDefault(name, "Band");
            script = orDefault(numberScript, "NumBands");
        } else if (ticpp::textIs(tag, "PerSlot")) {
            kind = GROUP_PER_SLOT;
            loopVariable = orDefault(name, "Slot");
            script = orDefault(numberScript, "NumSlots");
        }
        created.reset(builder.createMemberGroup(kind, id, loopVariable, script, sv, da, x, y));
        if (element.HasAttribute("Space"))
            builder.setGroupSpace(*created, ZynString(element.GetAttribute("Space")));
        if (element.HasAttribute("StartNumber")) {
            unsigned int start = 0;
            element.GetAttribute("StartNumber", &start);
            builder.setGroupStartNumber(*created, start);
        }
        if (element.HasAttribute("Delimiter"))
            builder.setGroupDelimiter(*created, ZynString(element.GetAttribute("Delimiter")));
        if (element.HasAttribute("Enums"))
            builder.setGroupEnums(*created, ZynString(element.GetAttribute("Enums")));
    } else if (ticpp::textIs(tag, "If")) {
        created.reset(builder.createIf());
    } else {
        return;
    }
    builder.setDebugInfo(*created, createDebugInfo(element));
    ZynString condition;
    element.GetAttribute("Condition", &condition, false);
    builder.setCondition(*created, condition);
    StructureMember* appended = appendMember(builder, member, std::move(created));
    vParseData(element, *appended);
}

void CPOParser::vParseLayoutElement(const ticpp::Element& element, StructureMember& member) const
{
    ZynString name;
    ZynString inPort;
    ZynString outPort;
    unsigned int inOffset = 0;
    unsigned int outOffset = 0;
    ZynString xScript;
    ZynString yScript;
    element.GetAttribute("Name", &name);
    element.GetAttribute("InPort", &inPort, false);
    element.GetAttribute("OutPort", &outPort, false);
    element.GetAttribute("InPortOffset", &inOffset, false);
    element.GetAttribute("OutPortOffset", &outOffset, false);
    element.GetAttribute("XScript", &xScript, false);
    element.GetAttribute("YScript", &yScript, false);

    ClassTreeBuilder& builder = classTreeBuilder();
    const std::string& tag = element.Value();
    std::unique_ptr<StructureMember> section;
    if (ticpp::textIs(tag, "FromInput") || ticpp::textIs(tag, "ToOutput")) {
        unsigned int mask = 0;
        vParsePortType(element.GetAttribute("Type"), mask);
        section.reset(ticpp::textIs(tag, "FromInput") ? builder.createFromInput(name, mask) : builder.createToOutput(name, mask));
    } else if (ticpp::textIs(tag, "FromDA")) {
        section.reset(builder.createFromDA(name, outPort, outOffset, xScript, yScript));
    } else if (ticpp::textIs(tag, "LayoutDA")) {
        section.reset(builder.createLayoutDA(name, inPort, outPort, inOffset, outOffset, xScript, yScript));
    } else if (ticpp::textIs(tag, "ToDA")) {
        section.reset(builder.createToDA(name, inPort, inOffset, xScript, yScript));
    } else {
        throw VornException("Unrecognised layout section: \"" + tag + "\"");
    }
    builder.setDebugInfo(*section, createDebugInfo(element));
    ZynString condition;
    element.GetAttribute("Condition", &condition, false);
    builder.setCondition(*section, condition);
    appendMember(builder, member, std::move(section));
}

}
