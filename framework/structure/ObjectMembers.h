#pragma once
// The members that give an object its parts beyond state variables: child objects, device
// abstractions and references to them, bindings, input and output ports, layout sections
// and their elements.
#include "framework/core/DAParameterIndex.h"
#include "framework/structure/StructureNode.h"

namespace Vorn {

// One child processing object of a class.
class ZynObjectDefinition : public PlainMember {
public:
    ZynObjectDefinition() = default;
    ZynObjectDefinition(unsigned short classId, const ZynString& name);

    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_OBJECT; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    unsigned short getClassID() const { return classId; }
    const ZynString& getName() const { return name; }

private:
    unsigned short classId = 0;
    ZynString name;
};

// One device abstraction of a class: created by the factory (by type id, or by type name when
// the type is 0), taken over from the device, or referenced when the settings say "ref".
class DADefinition : public DefinitionOf<DeviceAbstractionDefinition> {
public:
    static const ZynString idString; // "id"

    DADefinition() = default;
    DADefinition(unsigned int id, const ZynString& typeName, const ZynString& name);
    DADefinition(unsigned int id, unsigned int type, const ZynString& name);

    // "id" is the definition's own id (without group offsets).
    ZynValue getVariable(const ZynString& name) override;
    bool hasVariable(const ZynString& name) override;
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_DA; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    unsigned int getId() const { return id; }
    unsigned int getType() const { return type; }
    const ZynString& getName() const { return name; }
    const ZynString& getTypeName() const { return typeName; }

protected:
    // The id and full name this definition expands to.
    unsigned int fullId(const ExpandInfo& info) const { return info.daId + id; }
    ZynString fullName(MemberInfo& memberInfo) const;

private:
    unsigned int id = 0;
    unsigned int type = 0;
    ZynString name;
    ZynString typeName;
};

// A device abstraction of the object or of an ancestor, used under an id and name of its own.
class DAReferenceDefinition : public DADefinition {
public:
    DAReferenceDefinition() = default;
    DAReferenceDefinition(unsigned int id, const ZynString& typeName, const ZynString& name,
                          const ZynString& reference, bool referenceIsScript);
    DAReferenceDefinition(unsigned int id, unsigned int type, const ZynString& name, const ZynString& reference,
                          bool referenceIsScript);

    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_DA_REFERENCE; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    const ZynString& getReference() const { return reference; }
    bool isScript() const { return referenceIsScript; }

private:
    ZynString reference;
    bool referenceIsScript = false;
};

// Binds a state variable to an element of a device-abstraction parameter.
class BindingDefinition : public PlainMember {
public:
    BindingDefinition() = default;
    BindingDefinition(const ZynString& svName, const ZynString& daName, const ZynString& parameter, bool rawCopy,
                      bool onChange, DAParameterIndex index, const ZynString& script);

    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_BINDING; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    const ZynString& getParameter() const { return parameter; }
    DAParameterIndex getIndex() const { return index; }
    bool getRawCopy() const { return rawCopy; }
    bool getOnChange() const { return onChange; }
    const ZynString& getScript() const { return script; }

private:
    ZynString svName;
    ZynString daName;
    ZynString parameter;
    bool rawCopy = false;
    bool onChange = false;
    DAParameterIndex index;
    ZynString script;
};

// Port-type mask bits.
enum PortTypeBits : unsigned int {
    PORT_NONE = 0,
    PORT_AUDIO = 1,
    PORT_LOGIC = 2,
    PORT_SIGNAL_NAME = 4,
    PORT_RESPONSE = 8,
    PORT_ANY = 0xFFFFFFFFu,
};

// The twins InputDefinition and OutputDefinition.
class PortDefinition : public DefinitionNode {
public:
    PortDefinition() = default;
    PortDefinition(const ZynString& name, unsigned int portType);

    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    const ZynString& getName() const { return name; }
    unsigned int getPortType() const { return portType; }

protected:
    virtual void callback(ZynObjectStructure* structure, bool begin, const ZynString& fullName) = 0;

private:
    ZynString name;
    unsigned int portType = PORT_NONE;
};

class InputDefinition : public PortDefinition {
public:
    using PortDefinition::PortDefinition;
    int getMemberType() const override { return MT_INPUT; }

protected:
    void callback(ZynObjectStructure* structure, bool begin, const ZynString& fullName) override;
};

class OutputDefinition : public PortDefinition {
public:
    using PortDefinition::PortDefinition;
    int getMemberType() const override { return MT_OUTPUT; }

protected:
    void callback(ZynObjectStructure* structure, bool begin, const ZynString& fullName) override;
};

// One layout section: collects the layout elements below it into one layout of the object.
class LayoutDefinition : public PlainMember {
public:
    LayoutDefinition() = default;
    explicit LayoutDefinition(unsigned int layoutType);

    static ZynString getTypeName(unsigned int layoutType);

    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_LAYOUT; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    unsigned int getLayoutType() const { return layoutType; }

private:
    unsigned int layoutType = 0;
};

// The layout elements: numbered only in streams of version 12 and later.
class LayoutElementNode : public DefinitionOf<LayoutElementDefinition> {
public:
    void initializeDefinitions(ZynObject* object, unsigned int& counter, unsigned int version) override;
};

// From-input and to-output: an object port and the signal kinds of the link.
class PortElementDefinition : public LayoutElementNode {
public:
    PortElementDefinition() = default;
    PortElementDefinition(const ZynString& portName, unsigned int portType);

    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    ZynString toString(const ZynString& name, const DAParameterIndex& index) const override;
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    const ZynString& getName() const { return portName; }
    unsigned int getPortType() const override { return portType; }

protected:
    virtual const char* prefix() const = 0;
    virtual void callback(ZynObjectStructure* structure, const ZynString& fullName) = 0;

private:
    ZynString portName;
    unsigned int portType = PORT_NONE;
};

class FromInputDefinition : public PortElementDefinition {
public:
    using PortElementDefinition::PortElementDefinition;
    int getMemberType() const override { return MT_FROM_INPUT; }

protected:
    const char* prefix() const override { return "From input : "; }
    void callback(ZynObjectStructure* structure, const ZynString& fullName) override;
};

class ToOutputDefinition : public PortElementDefinition {
public:
    using PortElementDefinition::PortElementDefinition;
    int getMemberType() const override { return MT_TO_OUTPUT; }

protected:
    const char* prefix() const override { return "To output : "; }
    void callback(ZynObjectStructure* structure, const ZynString& fullName) override;
};

// To-DA, from-DA and via-DA: a device abstraction's port parameters and the element index.
class DAElementDefinition : public LayoutElementNode {
public:
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;

    const ZynString& getDAName() const { return daName; }
    const ZynString& getXScript() const { return xScript; }
    const ZynString& getYScript() const { return yScript; }

protected:
    DAElementDefinition() = default;
    DAElementDefinition(const ZynString& daName, const ZynString& xScript, const ZynString& yScript);
    virtual void callback(ZynObjectStructure* structure, const ZynString& fullName, DAParameterIndex index) = 0;
    void writeScripts(ZynStream& stream) const;
    void readScripts(ZynStream& stream);

    ZynString daName;
    ZynString xScript;
    ZynString yScript;
};

// To-DA and from-DA.
class DAPortElementDefinition : public DAElementDefinition {
public:
    ZynString getParameterName() const override { return portName; }
    unsigned int getPortOffset() const { return portOffset; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

protected:
    DAPortElementDefinition() = default;
    DAPortElementDefinition(const ZynString& daName, const ZynString& portName, unsigned int portOffset,
                            const ZynString& xScript, const ZynString& yScript);
    ZynString text(const char* prefix, const char* comma, const ZynString& name, const DAParameterIndex& index) const;

    ZynString portName;
    unsigned int portOffset = 0;
};

class ToDADefinition : public DAPortElementDefinition {
public:
    ToDADefinition() = default;
    ToDADefinition(const ZynString& daName, const ZynString& portName, unsigned int portOffset,
                   const ZynString& xScript, const ZynString& yScript);
    int getMemberType() const override { return MT_TO_DA; }
    ZynString toString(const ZynString& name, const DAParameterIndex& index) const override;

protected:
    void callback(ZynObjectStructure* structure, const ZynString& fullName, DAParameterIndex index) override;
};

class FromDADefinition : public DAPortElementDefinition {
public:
    FromDADefinition() = default;
    FromDADefinition(const ZynString& daName, const ZynString& portName, unsigned int portOffset,
                     const ZynString& xScript, const ZynString& yScript);
    int getMemberType() const override { return MT_FROM_DA; }
    ZynString toString(const ZynString& name, const DAParameterIndex& index) const override;

protected:
    void callback(ZynObjectStructure* structure, const ZynString& fullName, DAParameterIndex index) override;
};

class LayoutDADefinition : public DAElementDefinition {
public:
    LayoutDADefinition() = default;
    LayoutDADefinition(const ZynString& daName, const ZynString& inPortName, const ZynString& outPortName,
                       unsigned int inPortOffset, unsigned int outPortOffset, const ZynString& xScript,
                       const ZynString& yScript);
    int getMemberType() const override { return MT_LAYOUT_DA; }
    ZynString toString(const ZynString& name, const DAParameterIndex& index) const override;
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    ZynString getInputParameterName() const override { return inPortName; }
    ZynString getOutputParameterName() const override { return outPortName; }

protected:
    void callback(ZynObjectStructure* structure, const ZynString& fullName, DAParameterIndex index) override;

private:
    ZynString inPortName;
    ZynString outPortName;
    unsigned int inPortOffset = 0;
    unsigned int outPortOffset = 0;
};

}
