#include "framework/objects/Wiring.h"

#include "framework/objects/Definitions.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/objects/ZynObjectStructureBase.h"

#include <tuple>

namespace Vorn {

ZynObjectPort::ZynObjectPort(DefinitionBase* definition)
    : definition(definition)
{
}

ZynObjectPort::ZynObjectPort(const ZynString& name, unsigned int supportedTypes, DefinitionBase* definition)
    : name(name)
    , displayName(name)
    , supportedTypes(supportedTypes)
    , definition(definition)
{
}

void ZynObjectPort::addInstanceProperties(const std::map<ZynString, ZynValue>& table)
{
    for (const auto& entry : table)
        instanceProperties[entry.first] = entry.second;
}

ZynValue ZynObjectPort::getProperty(const ZynString& key, const ZynValue& defaultValue) const
{
    auto it = instanceProperties.find(key);
    if (it != instanceProperties.end())
        return it->second;
    if (definition)
        return definition->getProperty(key, defaultValue);
    return defaultValue;
}

void ZynObjectPort::getProperties(std::map<ZynString, ZynValue>& out) const
{
    if (!definition) {
        out = instanceProperties;
        return;
    }
    definition->getProperties(out);
    for (const auto& entry : instanceProperties)
        out.insert(entry);
}

unsigned short ZynObjectPort::findSV(unsigned short svClassId) const
{
    for (const auto& entry : svs)
        if (entry.svClassId == svClassId)
            return entry.svId;
    throw BadSVException(svClassId);
}

void ZynObjectPort::addSV(unsigned short svId, unsigned short svClassId)
{
    for (const auto& entry : svs)
        if (entry.svClassId == svClassId)
            throw DuplicateSVException(svId);
    svs.push_back({ svId, svClassId });
}

void ZynObjectPort::serialize(ZynStream& stream) const
{
    stream.writeZynString(name);
    stream.writeZynString(displayName);
    stream.writeZynULong(supportedTypes);
    stream.writeZynByte(definition ? 1 : 0);
    if (definition)
        stream.writeZynULong(definition->getUniqueId());
    stream.writeZynULong(static_cast<unsigned int>(svs.size()));
    for (const auto& entry : svs) {
        stream.writeZynUWord(entry.svId);
        stream.writeZynUWord(entry.svClassId);
    }
    writePropertyTable(stream, instanceProperties);
}

void ZynObjectPort::deserialize(ZynStream& stream, ZynObjectStructureBase& structure)
{
    unsigned int version = stream.getProperty(PROPERTY_VERSION_ID);
    stream.readZynString(name);
    if (version > 5)
        stream.readZynString(displayName);
    supportedTypes = stream.readZynULong();
    if (stream.readZynByte() != 0) {
        unsigned int uniqueId = stream.readZynULong();
        definition = structure.getDefinition(uniqueId);
        if (!definition)
            throw VornException("Serialization error : Port definition not found.");
    }
    if (version > 6) {
        unsigned int count = stream.readZynULong();
        for (unsigned int i = 0; i < count; ++i) {
            unsigned short svId = stream.readZynUWord();
            unsigned short svClassId = stream.readZynUWord();
            svs.push_back({ svId, svClassId });
        }
    }
    if (version > 7)
        readPropertyTable(stream, instanceProperties);
}

Wire::Wire(const ZynString& startObject, unsigned int startPortIndex, bool startIsOutput, const ZynString& endObject,
           unsigned int endPortIndex, bool endIsOutput)
    : startObject(startObject)
    , startIsOutput(startIsOutput)
    , startPortIndex(startPortIndex)
    , endObject(endObject)
    , endIsOutput(endIsOutput)
    , endPortIndex(endPortIndex)
{
}

Wire::Wire(const ZynString& startObject, const ZynString& startPort, bool startIsOutput, const ZynString& endObject,
           const ZynString& endPort, bool endIsOutput)
    : startObject(startObject)
    , startIsOutput(startIsOutput)
    , startPort(startPort)
    , endObject(endObject)
    , endIsOutput(endIsOutput)
    , endPort(endPort)
{
}

void Wire::serialize(ZynStream& stream) const
{
    stream.writeZynString(startObject);
    stream.writeZynUByte(startIsOutput ? 1 : 0);
    stream.writeZynString(startPort);
    stream.writeZynULong(startPortIndex);
    stream.writeZynString(endObject);
    stream.writeZynUByte(endIsOutput ? 1 : 0);
    stream.writeZynString(endPort);
    stream.writeZynULong(endPortIndex);
}

void Wire::deserialize(ZynStream& stream)
{
    stream.readZynString(startObject);
    startIsOutput = stream.readZynUByte() != 0;
    stream.readZynString(startPort);
    startPortIndex = stream.readZynULong();
    stream.readZynString(endObject);
    endIsOutput = stream.readZynUByte() != 0;
    stream.readZynString(endPort);
    endPortIndex = stream.readZynULong();
}

ZynStream& operator<<(ZynStream& stream, const Wire& wire)
{
    wire.serialize(stream);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, Wire& wire)
{
    wire.deserialize(stream);
    return stream;
}

WireEnd::WireEnd(int kind, const LocalObjectAddress& object, unsigned int daId, unsigned int parameterId,
                 const DAParameterIndex& index, unsigned int portIndex, unsigned int portTypeMask)
    : kind(kind)
    , object(object)
    , daId(daId)
    , parameterId(parameterId)
    , index(index)
    , portIndex(portIndex)
    , portTypeMask(portTypeMask)
{
}

bool WireEnd::operator<(const WireEnd& o) const
{
    return std::make_tuple(kind, portTypeMask, portIndex, object.vd, object.object, daId, parameterId, index.column,
                           index.row) <
        std::make_tuple(o.kind, o.portTypeMask, o.portIndex, o.object.vd, o.object.object, o.daId, o.parameterId,
                        o.index.column, o.index.row);
}

bool WireEnd::operator==(const WireEnd& o) const
{
    return kind == o.kind && object == o.object && daId == o.daId && parameterId == o.parameterId &&
        index == o.index && portIndex == o.portIndex && portTypeMask == o.portTypeMask;
}

DALayoutElement::DALayoutElement(StructureMember* definition)
    : definition(definition)
{
}

DALayoutElement::DALayoutElement(const ZynString& name, StructureMember* definition, DAParameterIndex index)
    : name(name)
    , definition(definition)
    , index(index)
{
}

int DALayoutElement::getMemberType() const { return definition ? definition->getMemberType() : MEMBER_NONE; }

void DALayoutElement::serialize(ZynStream& stream) const
{
    stream.writeZynString(name);
    stream.writeZynULong(index.column);
    stream.writeZynULong(index.row);
}

void DALayoutElement::deserialize(ZynStream& stream)
{
    stream.readZynString(name);
    index.column = stream.readZynULong();
    index.row = stream.readZynULong();
}

DALayout::DALayout(LayoutType type)
    : type(type)
{
}

void DALayout::serialize(ZynStream& stream) const
{
    stream.writeZynULong(type);
    stream.writeZynULong(static_cast<unsigned int>(elements.size()));
    for (const auto& element : elements) {
        // An element without a definition (read with an unknown id) is written with id 0.
        auto* definition = dynamic_cast<DefinitionBase*>(element.getDefinition());
        stream.writeZynULong(definition ? definition->getUniqueId() : 0);
        element.serialize(stream);
    }
}

void DALayout::deserialize(ZynStream& stream, ZynObjectStructureBase& structure)
{
    type = static_cast<LayoutType>(stream.readZynULong());
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int uniqueId = stream.readZynULong();
        DALayoutElement element(structure.getDefinition(uniqueId));
        element.deserialize(stream);
        elements.push_back(element);
    }
}

void DALayout::addElement(const ZynString& name, StructureMember* definition, DAParameterIndex index)
{
    elements.emplace_back(name, definition, index);
}

namespace {

const LayoutElementDefinition* layoutDefinition(const DALayoutElement& element)
{
    return dynamic_cast<const LayoutElementDefinition*>(element.getDefinition());
}

DAParameterBase& pickParameter(DeviceAbstraction& da, const ZynString& parameterName, unsigned int portFlag)
{
    if (!parameterName.empty())
        return da.getParameterBase(da.findParameter(parameterName));
    std::vector<DAParameterBase*> matching;
    da.getMatchingParameters(portFlag, matching);
    if (matching.size() != 1)
        throw VornException("Ambiguous DA param");
    return *matching.front();
}

WireEnd parameterEnd(DeviceAbstraction& da, DAParameterBase& parameter, const DAParameterIndex& index,
                     unsigned int mask)
{
    return WireEnd(WireEnd::PARAMETER, da.getParentObject()->getLocalAddress(), da.getId(), parameter.getId(), index,
                   0, mask);
}

}

WireEnd DALayout::decodeFromInput(ZynObject& object, const DALayoutElement& element) const
{
    int position = object.getInputIndex(element.getName());
    const ZynObjectPort& port = object.getInputs()[position];
    const LayoutElementDefinition* definition = layoutDefinition(element);
    unsigned int mask = definition ? definition->getPortType() : 0;
    if ((port.getSupportedTypes() & mask) == 0)
        throw VornException("Port does not match layout type");
    return WireEnd(WireEnd::INPUT_PORT, object.getLocalAddress(), 0, 0, DAParameterIndex(0, 0),
                   static_cast<unsigned int>(position), mask);
}

WireEnd DALayout::decodeToOutput(ZynObject& object, const DALayoutElement& element) const
{
    int position = object.getOutputIndex(element.getName());
    const ZynObjectPort& port = object.getOutputs()[position];
    const LayoutElementDefinition* definition = layoutDefinition(element);
    unsigned int mask = definition ? definition->getPortType() : 0;
    if ((port.getSupportedTypes() & mask) == 0)
        throw VornException("Port does not match layout type");
    return WireEnd(WireEnd::OUTPUT_PORT, object.getLocalAddress(), 0, 0, DAParameterIndex(0, 0),
                   static_cast<unsigned int>(position), mask);
}

WireEnd DALayout::decodeToDA(ZynObject& object, const DALayoutElement& element) const
{
    DeviceAbstraction& da = *object.findDeviceAbstraction(object.findDeviceAbstractionId(element.getName()));
    const LayoutElementDefinition* definition = layoutDefinition(element);
    DAParameterBase& parameter =
        pickParameter(da, definition ? definition->getParameterName() : ZynString(), DAParameterBase::IN_PORT);
    return parameterEnd(da, parameter, element.getIndex(), parameter.getPortType());
}

WireEnd DALayout::decodeFromDA(ZynObject& object, const DALayoutElement& element) const
{
    DeviceAbstraction& da = *object.findDeviceAbstraction(object.findDeviceAbstractionId(element.getName()));
    const LayoutElementDefinition* definition = layoutDefinition(element);
    DAParameterBase& parameter =
        pickParameter(da, definition ? definition->getParameterName() : ZynString(), DAParameterBase::OUT_PORT);
    return parameterEnd(da, parameter, element.getIndex(), parameter.getPortType());
}

void DALayout::decodeLayoutDA(ZynObject& object, const DALayoutElement& element, WireEnd& inEnd,
                              WireEnd& outEnd) const
{
    DeviceAbstraction& da = *object.findDeviceAbstraction(object.findDeviceAbstractionId(element.getName()));
    const LayoutElementDefinition* definition = layoutDefinition(element);
    DAParameterBase& input = pickParameter(da, definition ? definition->getInputParameterName() : ZynString(),
                                           DAParameterBase::IN_PORT);
    DAParameterBase& output = pickParameter(da, definition ? definition->getOutputParameterName() : ZynString(),
                                            DAParameterBase::OUT_PORT);
    // Each end carries its own parameter's port type, as the to-DA and from-DA ends do.
    inEnd = parameterEnd(da, input, element.getIndex(), input.getPortType());
    outEnd = parameterEnd(da, output, element.getIndex(), output.getPortType());
}

void DALayout::addInternalWires(ZynObject& object, WireMap& wireMap) const
{
    if (type == LAYOUT_SINGLE_PATH)
        singlePath(object, wireMap);
    else if (type == LAYOUT_AUTO)
        autoLayout(object, wireMap);
}

void DALayout::singlePath(ZynObject& object, WireMap& wireMap) const
{
    if (elements.size() < 2)
        return;
    bool pending = false;
    WireEnd source;
    for (const auto& element : elements) {
        switch (element.getMemberType()) {
        case MEMBER_FROM_INPUT:
        case MEMBER_FROM_DA:
            if (pending)
                throw VornException("Error in Single Path");
            source = element.getMemberType() == MEMBER_FROM_INPUT ? decodeFromInput(object, element)
                                                                  : decodeFromDA(object, element);
            pending = true;
            break;
        case MEMBER_LAYOUT_DA: {
            if (!pending)
                throw VornException("Error in Single Path");
            WireEnd inEnd, outEnd;
            decodeLayoutDA(object, element, inEnd, outEnd);
            wireMap[inEnd] = source;
            source = outEnd;
            break;
        }
        case MEMBER_TO_OUTPUT:
        case MEMBER_TO_DA: {
            if (!pending)
                throw VornException("Error in Single Path");
            WireEnd end = element.getMemberType() == MEMBER_TO_OUTPUT ? decodeToOutput(object, element)
                                                                      : decodeToDA(object, element);
            wireMap[end] = source;
            pending = false;
            break;
        }
        default:
            break;
        }
    }
}

void DALayout::autoLayout(ZynObject& object, WireMap& wireMap) const
{
    std::vector<WireEnd> sources;
    std::vector<WireEnd> destinations;
    for (const auto& element : elements) {
        switch (element.getMemberType()) {
        case MEMBER_FROM_INPUT: sources.push_back(decodeFromInput(object, element)); break;
        case MEMBER_FROM_DA: sources.push_back(decodeFromDA(object, element)); break;
        case MEMBER_TO_OUTPUT: destinations.push_back(decodeToOutput(object, element)); break;
        case MEMBER_TO_DA: destinations.push_back(decodeToDA(object, element)); break;
        case MEMBER_LAYOUT_DA: {
            WireEnd inEnd, outEnd;
            decodeLayoutDA(object, element, inEnd, outEnd);
            destinations.push_back(inEnd);
            sources.push_back(outEnd);
            break;
        }
        default:
            break;
        }
    }
    if (sources.size() != destinations.size())
        throw VornException("Error in auto layout");
    for (size_t i = 0; i < sources.size(); ++i)
        wireMap[destinations[i]] = sources[i];
}

}
