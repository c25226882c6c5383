#pragma once
// The stored design of a device: its virtual-device instances, each a tree of object
// instances with their settings and wires, and the device's name and node address.
// A configuration activates into a live node, streams to and from the binary design
// form and prints as a design text.
#include "framework/core/ZynStream.h"
#include "framework/core/ZynString.h"
#include "framework/objects/Wiring.h"
#include "framework/objects/ZynObjectSettings.h"

#include <list>
#include <vector>

namespace Vorn {

class Node;
class ZynObject;

class ConfigObjectInstance {
public:
    ConfigObjectInstance() = default;
    ConfigObjectInstance(unsigned int objectId, unsigned short classId, const ZynString& name,
                         const ZynObjectSettings& settings);
    ConfigObjectInstance(const ConfigObjectInstance&) = default;
    ConfigObjectInstance& operator=(const ConfigObjectInstance&) = default;
    virtual ~ConfigObjectInstance() = default;

    // Appends a child instance and returns the stored one.
    ConfigObjectInstance& addChild(const ConfigObjectInstance& child);

    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);
    // The instance's element of the design text with its state-variable values and
    // children, each line behind the indent.
    void toXML(ZynStringOStream& out, const ZynString& indent) const;

    bool operator==(const ConfigObjectInstance& o) const;
    bool operator!=(const ConfigObjectInstance& o) const { return !(*this == o); }

    unsigned int objectId = 0;
    unsigned short classId = 0;
    ZynString name;
    ZynObjectSettings settings;
    std::list<ConfigObjectInstance> children;
    std::vector<Wire> wires;
    // Added to any error raised while the instance is activated.
    ZynString description;

protected:
    void writeFields(ZynStream& stream) const;
    void readFields(ZynStream& stream);
    void writeValues(ZynStringOStream& out, const ZynString& indent) const;
};

class ConfigVDInstance : public ConfigObjectInstance {
public:
    ConfigVDInstance() = default;
    ConfigVDInstance(unsigned char vdId, unsigned short classId, const ZynString& name,
                     const ZynObjectSettings& settings);

    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;
    void toXML(ZynStringOStream& out, const ZynString& indent) const;

    bool operator==(const ConfigVDInstance& o) const { return ConfigObjectInstance::operator==(o) && vdId == o.vdId; }
    bool operator!=(const ConfigVDInstance& o) const { return !(*this == o); }

    unsigned char vdId = 0;
};

ZynStream& operator<<(ZynStream& stream, const ConfigObjectInstance& instance);
ZynStream& operator>>(ZynStream& stream, ConfigObjectInstance& instance);
ZynStream& operator<<(ZynStream& stream, const ConfigVDInstance& instance);
ZynStream& operator>>(ZynStream& stream, ConfigVDInstance& instance);

class Configuration {
public:
    using OptionBits = ZynObjectSettings::OptionBits;

    explicit Configuration(const ZynString& deviceName = ZynString(), unsigned short nodeAddress = 0);

    // Appends a VD instance (object id 0, no children, wires or description) and returns
    // the stored one.
    ConfigVDInstance& createVD(unsigned char vdId, unsigned short classId, const ZynString& name,
                               const ZynObjectSettings& settings);

    // Builds or updates the node: creates what is missing (when createObjects is set) and
    // applies wires, permissions and initial values to what exists. Failures carry one
    // more line per layer they cross (value, object, VD, "IN FILE : "). Nothing is rolled
    // back. The option bits, when given, are copied into the settings of each new VD and
    // of each VD's direct children.
    void activate(Node& node, const OptionBits* options = nullptr);
    // Activation that creates nothing; createObjects is restored afterwards.
    void merge(Node& node);
    // The per-object step of activation, recursive over the instance's children.
    void addChildObject(ZynObject& parent, ConfigObjectInstance& instance, Node& node);

    void serialize(ZynStream& stream) const;
    // Replaces every field; a stream that ends early leaves the configuration partly read.
    void deserialize(ZynStream& stream);
    // The design text; names and values are escaped for XML.
    void toXML(ZynStringOStream& out) const;

    bool operator==(const Configuration& o) const;
    bool operator!=(const Configuration& o) const { return !(*this == o); }

    std::list<ConfigVDInstance> vds;
    ZynObjectSettings settings;
    ZynString fileName;
    bool createObjects = true;
    unsigned short nodeAddress = 0;
    ZynString deviceName;
    std::vector<Wire> wires;

private:
    ZynObject* createObject(ZynObject& parent, ConfigObjectInstance& instance);
};

// Text made safe for XML attribute values and element text.
ZynString escapeXML(const ZynString& text);

}
