#pragma once
// The container of one unit's virtual devices: lookups by local address, the node-manager
// attributes, scenes, change relays to the device and the stream form of the whole tree.
#include "framework/core/Address.h"
#include "framework/objects/VenueTable.h"

#include <map>
#include <vector>

namespace Vorn {

class AttributeBase;
class DAParameterBase;
class Device;
class DeviceAbstraction;
class ObjectCallback;
class Scene;
class SVBase;
class VD;
class ZynObject;
class ZynObjectPort;
class ZynObjectSettings;

class Node {
public:
    Node(unsigned short nodeAddress, unsigned short nodeManagerClassId);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();
    virtual ZynString getTypeName() const;
    virtual Device& getDevice() const;
    virtual void getNetAddress(NetObjectAddress& address) const;
    virtual void init(const ZynObjectSettings& settings);
    virtual void reinit();
    virtual void initDeviceAbstractions();
    virtual void addDefaultNodeAttributes(const ZynObjectSettings& settings);
    virtual void onVdPoSvChange(VD& vd, ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& caller);
    virtual void onVdPoAttributeChange(VD& vd, ZynObject& object, unsigned short id, AttributeBase& attribute,
                                       const GlobalAddress& caller);
    virtual void onVdPoSvAttributeChange(VD& vd, ZynObject& object, SVBase& sv, unsigned short attributeId,
                                         const GlobalAddress& caller);
    virtual void onVdPoParameterChange(VD& vd, ZynObject& object, unsigned int daId, unsigned int parameterId,
                                       const DAParameterIndex& index, DAParameterBase& parameter);
    virtual void onVdPoPortChange(VD& vd, ZynObject& object, ZynObjectPort& port, const GlobalAddress& caller);
    virtual void onVdPoCallbackChange(VD& vd, ZynObject& object, ObjectCallback* callback, bool enabled);
    virtual void onVenueTableChange();
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);
    virtual void addToScene(Scene& scene);
    virtual void recallScene(const Scene& scene, const GlobalAddress& caller);
    virtual void storeScene(Scene& scene);
    virtual void enableValidation(bool on);
    virtual VenueTable& getVenueTable();
    virtual void timerTick(unsigned int elapsed);

    void setDevice(Device* owner) { device = owner; }
    unsigned short getNodeAddress() const { return nodeAddress; }
    void setNodeAddress(unsigned short address);
    unsigned short getNodeManagerClassId() const { return nodeManagerClassId; }

    void addVD(VD* vd);
    void removeVD(unsigned char id);
    // Renames a virtual device; the name map follows.
    void renameVD(unsigned char id, const ZynString& newName);
    // Told by a virtual device that it was renamed.
    void onVDRenamed(VD* vd, const ZynString& oldName);
    VD* findVD(unsigned char id, const GlobalAddress& caller) const;
    VD* findVD(const ZynString& name, const GlobalAddress& caller, bool exact) const;
    bool hasVD(unsigned char id, const GlobalAddress& caller) const;
    bool hasVD(const ZynString& name, const GlobalAddress& caller, bool exact) const;
    VD* getNodeManagerVD() const;
    void getVDIds(std::vector<unsigned char>& ids, const GlobalAddress& caller) const;

    ZynObject* findObject(const LocalObjectAddress& address, const GlobalAddress& caller) const;
    SVBase* findSV(const LocalSVAddress& address, const GlobalAddress& caller) const;
    AttributeBase* findAttribute(const LocalAttributeAddress& address, const GlobalAddress& caller) const;
    DeviceAbstraction* findDA(const LocalDeviceAbstractionAddress& address) const;
    bool poExists(const LocalObjectAddress& address, const GlobalAddress& caller) const;
    bool svExists(const LocalSVAddress& address, const GlobalAddress& caller) const;
    bool attributeExists(const LocalAttributeAddress& address) const;
    bool daExists(const LocalDeviceAbstractionAddress& address) const;

    void enableSVs(bool enable, bool recurse);
    void pushSVs();
    void destroy();
    void initChildren();

    // The node-manager attributes that hold secrets: never read back, only an
    // administrator may set them.
    static bool isSecretAttribute(unsigned short attributeId);

private:
    void clearVDs();

    Device* device = nullptr;
    std::map<unsigned char, VD*> vdsById;
    std::map<ZynString, VD*> vdsByName;
    unsigned short nodeAddress;
    unsigned short nodeManagerClassId;
    VenueTable venueTable;
    VD* table[256] = {};
};

}
