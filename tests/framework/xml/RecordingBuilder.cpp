#include "tests/framework/xml/RecordingBuilder.h"

#include <sstream>

using namespace Vorn;

namespace xmltest {

namespace {

Node& node(StructureMember& member) { return dynamic_cast<Node&>(member); }
std::string str(const ZynString& s) { return std::string(s); }
std::string num(unsigned long long n) { return std::to_string(n); }
std::string sd(const StartDelta& d) { return num(d.start) + "+" + num(d.step); }

}

ZynValue Node::getProperty(const ZynString& name, const ZynValue& defaultValue) const
{
    auto it = properties.find(name);
    return it == properties.end() ? defaultValue : it->second;
}

std::string valueText(const ZynValue& value)
{
    return std::string(getDataTypeName(value.getZynDataType())) + ":" + std::string(value.toString());
}

std::string dump(const Node& n, int depth)
{
    std::ostringstream out;
    out << std::string(depth * 2, ' ') << n.kind << "(";
    for (size_t i = 0; i < n.fields.size(); ++i)
        out << (i ? "," : "") << n.fields[i];
    out << ")";
    if (n.condition)
        out << " if[" << *n.condition << "]";
    if (!n.debug.empty())
        out << " " << n.debug;
    if (!n.properties.empty()) {
        out << " {";
        bool first = true;
        for (const auto& p : n.properties) {
            out << (first ? "" : " ") << std::string(p.first) << "=" << valueText(p.second);
            first = false;
        }
        out << "}";
    }
    out << "\n";
    for (const auto& c : n.children)
        out << dump(*c, depth + 1);
    return out.str();
}

std::string dumpChildren(const Node& n)
{
    std::string out;
    for (const auto& c : n.children)
        out += dump(*c, 0);
    return out;
}

Node* RecordingBuilder::make(std::string kind, std::vector<std::string> fields)
{
    return new Node(std::move(kind), std::move(fields));
}

void RecordingBuilder::addMember(StructureMember& parent, StructureMember* child)
{
    Node& c = node(*child);
    c.parent = &node(parent);
    node(parent).children.emplace_back(&c);
}

void RecordingBuilder::setCondition(StructureMember& member, const ZynString& condition)
{
    node(member).condition = str(condition);
}

void RecordingBuilder::setDebugInfo(StructureMember& member, const ZynString& text)
{
    node(member).debug = str(text);
}

void RecordingBuilder::addProperty(StructureMember& member, const ZynString& name, const ZynValue& value)
{
    node(member).properties[name] = value;
}

StructureMember* RecordingBuilder::createPropertyInstance(const ZynString& name, bool scripted, const ZynString& script,
                                                          const ZynValue& value)
{
    return make("PropertyInstance", {str(name), scripted ? "script" : "fixed", str(script), valueText(value)});
}

StructureMember* RecordingBuilder::createAttributeDefinition(unsigned short id, const ZynString& name,
                                                             const ZynValue& min, const ZynValue& max,
                                                             const ZynValue& defaultValue)
{
    return make("Attribute", {num(id), str(name), valueText(min), valueText(max), valueText(defaultValue)});
}

StructureMember* RecordingBuilder::createSVDefinition(unsigned short id, unsigned short classId, const ZynString& name,
                                                      const ZynString& alias, unsigned int flags,
                                                      unsigned short instanceFlags, const ZynValue& min,
                                                      const ZynValue& max, const ZynValue& defaultValue)
{
    std::ostringstream f;
    f << "0x" << std::hex << flags;
    return make("SV", {num(id), num(classId), str(name), str(alias), f.str(), num(instanceFlags), valueText(min),
                       valueText(max), valueText(defaultValue)});
}

void RecordingBuilder::setSVLimits(StructureMember& definition, const ZynValue& min, const ZynValue& max)
{
    Node& n = node(definition);
    n.fields.at(6) = valueText(min);
    n.fields.at(7) = valueText(max);
}

StructureMember* RecordingBuilder::createEnum(const ZynString& text, bool isScript)
{
    return make("Enum", {str(text), isScript ? "script" : "label"});
}

StructureMember* RecordingBuilder::createAttributeValue(const ZynString& attributeName, const ZynString& script)
{
    return make("AttributeValue", {str(attributeName), str(script)});
}

StructureMember* RecordingBuilder::createBinding(const ZynString& svName, const ZynString& daName,
                                                 const ZynString& parameterName, bool rawCopy, bool onChange,
                                                 const DAParameterIndex& index, const ZynString& script)
{
    return make("Binding", {str(svName), str(daName), str(parameterName), rawCopy ? "raw" : "-",
                            onChange ? "onchange" : "-", num(index.column) + "x" + num(index.row), str(script)});
}

StructureMember* RecordingBuilder::createPort(bool input, const ZynString& name, unsigned int typeMask)
{
    return make(input ? "Input" : "Output", {str(name), num(typeMask)});
}

StructureMember* RecordingBuilder::createDeviceAbstraction(unsigned int id, unsigned int typeId,
                                                          const ZynString& typeName, const ZynString& name)
{
    return make("DA", {num(id), num(typeId), str(typeName), str(name)});
}

StructureMember* RecordingBuilder::createDAReference(unsigned int id, unsigned int typeId, const ZynString& typeName,
                                                    const ZynString& name, const ZynString& reference, bool isScript)
{
    return make("DARef", {num(id), num(typeId), str(typeName), str(name), str(reference), isScript ? "script" : "name"});
}

StructureMember* RecordingBuilder::createDAParameterValue(const ZynString& daName, const ZynString& parameterName,
                                                         const DAParameterIndex& index, bool scripted,
                                                         const ZynString& script, const ZynValue& value)
{
    return make("ParamValue", {str(daName), str(parameterName), num(index.column) + "x" + num(index.row),
                               scripted ? "script=" + str(script) : "fixed", valueText(value)});
}

StructureMember* RecordingBuilder::createObjectInstance(unsigned short classId, const ZynString& name)
{
    return make("Object", {num(classId), str(name)});
}

StructureMember* RecordingBuilder::createExpandInfo(ExpandInfoKind kind, const ZynString& script)
{
    return make("ExpandInfo", {num(kind), str(script)});
}

StructureMember* RecordingBuilder::createMemberGroup(GroupKind kind, unsigned int id, const ZynString& loopVariable,
                                                     const ZynString& numberScript, const StartDelta& svId,
                                                     const StartDelta& daId, const StartDelta& indexX,
                                                     const StartDelta& indexY)
{
    return make("Group", {num(kind), num(id), str(loopVariable), str(numberScript), sd(svId), sd(daId), sd(indexX),
                          sd(indexY)});
}

void RecordingBuilder::setGroupSpace(StructureMember& group, const ZynString& text)
{
    node(group).fields.push_back("space=" + str(text));
}

void RecordingBuilder::setGroupStartNumber(StructureMember& group, unsigned int number)
{
    node(group).fields.push_back("start=" + num(number));
}

void RecordingBuilder::setGroupDelimiter(StructureMember& group, const ZynString& text)
{
    node(group).fields.push_back("delimiter=" + str(text));
}

void RecordingBuilder::setGroupEnums(StructureMember& group, const ZynString& names)
{
    node(group).fields.push_back("enums=" + str(names));
}

StructureMember* RecordingBuilder::createIf() { return make("If"); }

StructureMember* RecordingBuilder::createLayout(LayoutKind kind) { return make("Layout", {num(kind)}); }

StructureMember* RecordingBuilder::createFromInput(const ZynString& portName, unsigned int typeMask)
{
    return make("FromInput", {str(portName), num(typeMask)});
}

StructureMember* RecordingBuilder::createToOutput(const ZynString& portName, unsigned int typeMask)
{
    return make("ToOutput", {str(portName), num(typeMask)});
}

StructureMember* RecordingBuilder::createFromDA(const ZynString& daName, const ZynString& outPort,
                                                unsigned int outOffset, const ZynString& xScript,
                                                const ZynString& yScript)
{
    return make("FromDA", {str(daName), str(outPort), num(outOffset), str(xScript), str(yScript)});
}

StructureMember* RecordingBuilder::createLayoutDA(const ZynString& daName, const ZynString& inPort,
                                                  const ZynString& outPort, unsigned int inOffset,
                                                  unsigned int outOffset, const ZynString& xScript,
                                                  const ZynString& yScript)
{
    return make("LayoutDA",
                {str(daName), str(inPort), str(outPort), num(inOffset), num(outOffset), str(xScript), str(yScript)});
}

StructureMember* RecordingBuilder::createToDA(const ZynString& daName, const ZynString& inPort, unsigned int inOffset,
                                              const ZynString& xScript, const ZynString& yScript)
{
    return make("ToDA", {str(daName), str(inPort), num(inOffset), str(xScript), str(yScript)});
}

StructureMember* RecordingBuilder::createClassStructure(unsigned short classId)
{
    return make("Structure", {num(classId)});
}

void RecordingBuilder::registerClass(bool virtualDevice, unsigned short classId, const ZynString& className,
                                     const StructureMember& structure)
{
    registrations.push_back({virtualDevice, classId, str(className), dump(dynamic_cast<const Node&>(structure))});
}

void RecordingBuilder::addObjectScripts(unsigned short classId, const ZynString& initScript,
                                        const ZynString& onChangeScript)
{
    scripts.push_back(num(classId) + ":" + str(initScript) + ":" + str(onChangeScript));
}

}
