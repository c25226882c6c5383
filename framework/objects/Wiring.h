#pragma once
// Ports, wires, wire ends and device-abstraction layouts of processing objects.
#include "framework/core/Address.h"
#include "framework/core/DAParameterIndex.h"
#include "framework/core/ZynValue.h"

#include <map>
#include <vector>

namespace Vorn {

class DefinitionBase;
class StructureMember;
class ZynObject;
class ZynObjectStructureBase;

class ZynObjectPort {
public:
    struct ZynObjectPortSV {
        unsigned short svId;
        unsigned short svClassId;
        bool operator==(const ZynObjectPortSV& o) const { return svId == o.svId && svClassId == o.svClassId; }
    };

    ZynObjectPort() = default;
    explicit ZynObjectPort(DefinitionBase* definition);
    ZynObjectPort(const ZynString& name, unsigned int supportedTypes, DefinitionBase* definition);
    ZynObjectPort(const ZynObjectPort&) = default;
    ZynObjectPort& operator=(const ZynObjectPort&) = default;
    virtual ~ZynObjectPort() = default;

    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream, ZynObjectStructureBase& structure);
    virtual DefinitionBase* getDefinition() const { return definition; }

    const ZynString& getName() const { return name; }
    const ZynString& getDisplayName() const { return displayName; }
    void setDisplayName(const ZynString& text) { displayName = text; }
    unsigned int getSupportedTypes() const { return supportedTypes; }
    void setInstanceProperty(const ZynString& key, const ZynValue& value) { instanceProperties[key] = value; }
    void addInstanceProperties(const std::map<ZynString, ZynValue>& table);
    ZynValue getProperty(const ZynString& key, const ZynValue& defaultValue) const;
    void getProperties(std::map<ZynString, ZynValue>& out) const;
    // The state variable of that class; none throws BadSVException for the class id.
    unsigned short findSV(unsigned short svClassId) const;
    // A class already on the port throws DuplicateSVException for svId.
    void addSV(unsigned short svId, unsigned short svClassId);
    const std::vector<ZynObjectPortSV>& getSVs() const { return svs; }

    bool operator==(const ZynObjectPort& o) const
    {
        return name == o.name && displayName == o.displayName && supportedTypes == o.supportedTypes &&
            definition == o.definition && instanceProperties == o.instanceProperties && svs == o.svs;
    }

private:
    ZynString name;
    ZynString displayName;
    unsigned int supportedTypes = 0;
    DefinitionBase* definition = nullptr;
    std::map<ZynString, ZynValue> instanceProperties;
    std::vector<ZynObjectPortSV> svs;
};

class Wire {
public:
    Wire() = default;
    Wire(const ZynString& startObject, unsigned int startPortIndex, bool startIsOutput, const ZynString& endObject,
         unsigned int endPortIndex, bool endIsOutput);
    Wire(const ZynString& startObject, const ZynString& startPort, bool startIsOutput, const ZynString& endObject,
         const ZynString& endPort, bool endIsOutput);
    virtual ~Wire() = default;
    Wire(const Wire&) = default;
    Wire& operator=(const Wire&) = default;

    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);

    const ZynString& getStartObject() const { return startObject; }
    bool isStartOutput() const { return startIsOutput; }
    const ZynString& getStartPort() const { return startPort; }
    unsigned int getStartPortIndex() const { return startPortIndex; }
    const ZynString& getEndObject() const { return endObject; }
    bool isEndOutput() const { return endIsOutput; }
    const ZynString& getEndPort() const { return endPort; }
    unsigned int getEndPortIndex() const { return endPortIndex; }

    bool operator==(const Wire& o) const
    {
        return startObject == o.startObject && startIsOutput == o.startIsOutput && startPort == o.startPort &&
            startPortIndex == o.startPortIndex && endObject == o.endObject && endIsOutput == o.endIsOutput &&
            endPort == o.endPort && endPortIndex == o.endPortIndex;
    }

private:
    ZynString startObject;
    bool startIsOutput = false;
    ZynString startPort;
    unsigned int startPortIndex = 0;
    ZynString endObject;
    bool endIsOutput = false;
    ZynString endPort;
    unsigned int endPortIndex = 0;
};

ZynStream& operator<<(ZynStream& stream, const Wire& wire);
ZynStream& operator>>(ZynStream& stream, Wire& wire);

// One end of an internal wire; a strictly ordered map key.
class WireEnd {
public:
    enum Kind : int { INPUT_PORT = 0, OUTPUT_PORT = 1, PARAMETER = 2 };

    WireEnd() = default;
    WireEnd(int kind, const LocalObjectAddress& object, unsigned int daId, unsigned int parameterId,
            const DAParameterIndex& index, unsigned int portIndex, unsigned int portTypeMask);
    virtual ~WireEnd() = default;
    WireEnd(const WireEnd&) = default;
    WireEnd& operator=(const WireEnd&) = default;

    virtual int getType() const { return kind; }

    bool operator<(const WireEnd& o) const;
    bool operator==(const WireEnd& o) const;
    bool operator!=(const WireEnd& o) const { return !(*this == o); }

    int kind = 0;
    LocalObjectAddress object;
    unsigned int daId = 0;
    unsigned int parameterId = 0;
    DAParameterIndex index;
    unsigned int portIndex = 0;
    unsigned int portTypeMask = 0;
};

using WireMap = std::map<WireEnd, WireEnd>;

class DALayoutElement {
public:
    DALayoutElement() = default;
    explicit DALayoutElement(StructureMember* definition);
    DALayoutElement(const ZynString& name, StructureMember* definition, DAParameterIndex index);
    DALayoutElement(const DALayoutElement&) = default;
    DALayoutElement& operator=(const DALayoutElement&) = default;
    virtual ~DALayoutElement() = default;

    // The definition's member type, or 22 without a definition.
    virtual int getMemberType() const;
    // Name and index (the layout writes the definition id ahead of them).
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);

    const ZynString& getName() const { return name; }
    StructureMember* getDefinition() const { return definition; }
    void setDefinition(StructureMember* member) { definition = member; }
    const DAParameterIndex& getIndex() const { return index; }

    bool operator==(const DALayoutElement& o) const
    {
        return name == o.name && definition == o.definition && index == o.index;
    }

private:
    ZynString name;
    StructureMember* definition = nullptr;
    DAParameterIndex index;
};

enum LayoutType : unsigned int { LAYOUT_SINGLE_PATH = 0, LAYOUT_AUTO = 1 };

class DALayout {
public:
    DALayout() = default;
    explicit DALayout(LayoutType type);
    DALayout(const DALayout&) = default;
    DALayout& operator=(const DALayout&) = default;
    virtual ~DALayout() = default;

    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream, ZynObjectStructureBase& structure);

    LayoutType getType() const { return type; }
    const std::vector<DALayoutElement>& getElements() const { return elements; }
    void addElement(const ZynString& name, StructureMember* definition, DAParameterIndex index);
    // Adds the layout's connections for that object: map[destination] = source.
    void addInternalWires(ZynObject& object, WireMap& wireMap) const;

    WireEnd decodeFromInput(ZynObject& object, const DALayoutElement& element) const;
    WireEnd decodeToOutput(ZynObject& object, const DALayoutElement& element) const;
    WireEnd decodeToDA(ZynObject& object, const DALayoutElement& element) const;
    WireEnd decodeFromDA(ZynObject& object, const DALayoutElement& element) const;
    void decodeLayoutDA(ZynObject& object, const DALayoutElement& element, WireEnd& inEnd, WireEnd& outEnd) const;

    bool operator==(const DALayout& o) const { return type == o.type && elements == o.elements; }

private:
    void singlePath(ZynObject& object, WireMap& wireMap) const;
    void autoLayout(ZynObject& object, WireMap& wireMap) const;

    LayoutType type = LAYOUT_SINGLE_PATH;
    std::vector<DALayoutElement> elements;
};

}
