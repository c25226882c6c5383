#include "framework/objects/Node.h"

#include "framework/objects/AttributeBase.h"
#include "framework/objects/Device.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/Scene.h"
#include "framework/objects/TypedStream.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObjectFactory.h"

namespace Vorn {

Node::Node(unsigned short nodeAddress, unsigned short nodeManagerClassId)
    : nodeAddress(nodeAddress)
    , nodeManagerClassId(nodeManagerClassId)
{
    venueTable.setParentNode(this);
}

Node::~Node()
{
    clearVDs();
    venueTable.setParentNode(nullptr);
}

void Node::clearVDs()
{
    for (auto& entry : vdsById)
        delete entry.second;
    vdsById.clear();
    vdsByName.clear();
    for (VD*& slot : table)
        slot = nullptr;
}

ZynString Node::getTypeName() const { return "Node"; }

Device& Node::getDevice() const
{
    if (!device)
        throw ParentDeviceNotSetException();
    return *device;
}

void Node::getNetAddress(NetObjectAddress& address) const
{
    address.device = nodeAddress;
    address.vd = 0;
    address.object = 0;
}

void Node::setNodeAddress(unsigned short address)
{
    nodeAddress = address;
    for (auto& entry : vdsById)
        entry.second->updateMyAddress();
}

VenueTable& Node::getVenueTable() { return venueTable; }

void Node::addVD(VD* vd)
{
    unsigned char id = vd->getVDId();
    if (table[id] && table[id]->checkPermissions(Admin, 1))
        throw BadVDException(id);
    vd->setParentNode(this);
    vdsById[id] = vd;
    vdsByName[vd->getName()] = vd;
    table[id] = vd;
}

void Node::removeVD(unsigned char id)
{
    if (!table[id] || !table[id]->checkPermissions(Admin, 1))
        throw BadVDException(id);
    auto it = vdsById.find(id);
    if (it == vdsById.end())
        return;
    VD* vd = it->second;
    vd->removeChildren();
    // Only the name entry that points at this virtual device goes.
    for (auto n = vdsByName.begin(); n != vdsByName.end();) {
        if (n->second == vd)
            n = vdsByName.erase(n);
        else
            ++n;
    }
    vdsById.erase(it);
    table[id] = nullptr;
    delete vd;
}

void Node::renameVD(unsigned char id, const ZynString& newName)
{
    VD* vd = findVD(id, Admin);
    vd->changeObjectName(vd->getName(), newName);
}

void Node::onVDRenamed(VD* vd, const ZynString& oldName)
{
    auto it = vdsByName.find(oldName);
    if (it != vdsByName.end() && it->second == vd)
        vdsByName.erase(it);
    if (vdsById.count(vd->getVDId()) && vdsById[vd->getVDId()] == vd)
        vdsByName[vd->getName()] = vd;
}

VD* Node::findVD(unsigned char id, const GlobalAddress& caller) const
{
    VD* vd = table[id];
    if (!vd || !vd->checkPermissions(caller, 1))
        throw BadVDException(id);
    return vd;
}

bool Node::hasVD(unsigned char id, const GlobalAddress& caller) const
{
    VD* vd = table[id];
    return vd && vd->checkPermissions(caller, 1);
}

VD* Node::findVD(const ZynString& vdName, const GlobalAddress& caller, bool exact) const
{
    if (exact) {
        auto it = vdsByName.find(vdName);
        if (it != vdsByName.end() && it->second->checkPermissions(caller, 1))
            return it->second;
    } else {
        ZynString wanted = vdName;
        wanted.toLower();
        for (const auto& entry : vdsByName) {
            ZynString key = entry.first;
            key.toLower();
            if (key == wanted && entry.second->checkPermissions(caller, 1))
                return entry.second;
        }
    }
    throw BadVDException(vdName);
}

bool Node::hasVD(const ZynString& vdName, const GlobalAddress& caller, bool exact) const
{
    if (exact) {
        auto it = vdsByName.find(vdName);
        return it != vdsByName.end() && it->second->checkPermissions(caller, 1);
    }
    ZynString wanted = vdName;
    wanted.toLower();
    for (const auto& entry : vdsByName) {
        ZynString key = entry.first;
        key.toLower();
        if (key == wanted)
            return entry.second->checkPermissions(caller, 1);
    }
    return false;
}

VD* Node::getNodeManagerVD() const
{
    if (!hasVD(0, Admin))
        throw BadVDException(static_cast<unsigned char>(0));
    return findVD(0, Admin);
}

void Node::getVDIds(std::vector<unsigned char>& ids, const GlobalAddress& caller) const
{
    ids.clear();
    for (const auto& entry : vdsById)
        if (entry.second->checkPermissions(caller, 1))
            ids.push_back(entry.first);
}

ZynObject* Node::findObject(const LocalObjectAddress& address, const GlobalAddress& caller) const
{
    return findVD(address.vd, caller)->findChildObject(address.object, caller);
}

SVBase* Node::findSV(const LocalSVAddress& address, const GlobalAddress& caller) const
{
    return findObject(address, caller)->findSV(address.svId, caller);
}

AttributeBase* Node::findAttribute(const LocalAttributeAddress& address, const GlobalAddress& caller) const
{
    return findObject(address, caller)->findAttribute(address.attributeId);
}

DeviceAbstraction* Node::findDA(const LocalDeviceAbstractionAddress& address) const
{
    return findObject(address, Admin)->findDeviceAbstraction(address.daId);
}

bool Node::poExists(const LocalObjectAddress& address, const GlobalAddress& caller) const
{
    if (!hasVD(address.vd, caller))
        return false;
    return table[address.vd]->hasProcessingObject(address.object, caller);
}

bool Node::svExists(const LocalSVAddress& address, const GlobalAddress& caller) const
{
    if (!poExists(address, caller))
        return false;
    return findObject(address, caller)->hasSV(address.svId, caller);
}

bool Node::attributeExists(const LocalAttributeAddress& address) const
{
    if (!poExists(address, Admin))
        return false;
    return findObject(address, Admin)->hasAttribute(address.attributeId);
}

bool Node::daExists(const LocalDeviceAbstractionAddress& address) const
{
    if (!poExists(address, Admin))
        return false;
    return findObject(address, Admin)->hasDeviceAbstraction(address.daId);
}

void Node::init(const ZynObjectSettings& settings)
{
    if (!hasVD(0, Admin))
        addVD(VDFactory::createVD(0, nodeManagerClassId, "Node"));
    addDefaultNodeAttributes(settings);
}

void Node::addDefaultNodeAttributes(const ZynObjectSettings& settings)
{
    VD* manager = getNodeManagerVD();
    ZynValue emptyBlock { ZynBlock() };
    ZynValue emptyString { ZynString() };
    auto u8 = [](unsigned char v) { return ZynValue(v); };
    auto u16 = [](unsigned short v) { return ZynValue(v); };
    auto u32 = [](unsigned int v) { return ZynValue(v); };
    auto add = [&](ZynDataType type, unsigned short id, const char* attributeName, const ZynValue& min,
                   const ZynValue& max, const ZynValue& value) {
        manager->addNewAttribute(makeAttribute(type, id, attributeName, min, max, value), settings);
    };
    add(BLOCK, 3, "Serial_Number", emptyBlock, emptyBlock, ZynValue(ZynBlock::fromString("UNKNOWN_SERIAL_NUMBER")));
    add(STRING, 4, "Software_Version", emptyString, emptyString, ZynValue(ZynString("UNKNOWN")));
    add(UWORD, 5, "Access_Rights", u16(0), u16(65535), u16(0));
    add(UBYTE, 6, "Hop_Count", u8(0), u8(255), u8(8));
    add(UWORD, 7, "Venue_Table_Size", u16(0), u16(65535), u16(64));
    add(STRING, 8, "User_Name_A", emptyString, emptyString, ZynValue(ZynString("A")));
    add(STRING, 9, "User_Name_B", emptyString, emptyString, ZynValue(ZynString("B")));
    add(STRING, 10, "User_Name_C", emptyString, emptyString, ZynValue(ZynString("C")));
    add(STRING, 11, "User_Name_D", emptyString, emptyString, ZynValue(ZynString("D")));
    add(BLOCK, 12, "User_Password_A", emptyBlock, emptyBlock, emptyBlock);
    add(BLOCK, 13, "User_Password_B", emptyBlock, emptyBlock, emptyBlock);
    add(BLOCK, 14, "User_Password_C", emptyBlock, emptyBlock, emptyBlock);
    add(BLOCK, 15, "User_Password_D", emptyBlock, emptyBlock, emptyBlock);
    add(UBYTE, 16, "Address_Mode", u8(0), u8(255), u8(1));
    add(BLOCK, 17, "Administrator_Password", emptyBlock, emptyBlock, emptyBlock);
    add(ULONG, 18, "User_Function_Permissions A", u32(0), u32(0xFFFFFFFF), u32(0xFFFFFFFF));
    add(ULONG, 19, "User_Function_Permissions B", u32(0), u32(0xFFFFFFFF), u32(0xFFFFFFFF));
    add(ULONG, 20, "User_Function_Permissions C", u32(0), u32(0xFFFFFFFF), u32(0xFFFFFFFF));
    add(ULONG, 21, "User_Function_Permissions D", u32(0), u32(0xFFFFFFFF), u32(0xFFFFFFFF));
    add(BLOCK, 22, "Configuration_State", emptyBlock, emptyBlock, emptyBlock);
    add(ULONG, 23, "Node_State", u32(0), u32(0xFFFFFFFF), u32(0));
}

bool Node::isSecretAttribute(unsigned short attributeId)
{
    return (attributeId >= 12 && attributeId <= 15) || attributeId == 17;
}

void Node::reinit()
{
    for (auto& entry : vdsById)
        entry.second->reinit();
}

void Node::initDeviceAbstractions()
{
    for (auto& entry : vdsById)
        entry.second->initDeviceAbstractions(true);
}

void Node::onVdPoSvChange(VD& vd, ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& caller)
{
    getDevice().onSvChange(vd, object, sv, changed, caller);
}

void Node::onVdPoAttributeChange(VD& vd, ZynObject& object, unsigned short id, AttributeBase& attribute,
                                 const GlobalAddress& caller)
{
    getDevice().onAttributeChange(vd, object, id, attribute, caller);
}

void Node::onVdPoSvAttributeChange(VD& vd, ZynObject& object, SVBase& sv, unsigned short attributeId,
                                   const GlobalAddress& caller)
{
    getDevice().onSvAttributeChange(vd, object, sv, attributeId, caller);
}

void Node::onVdPoParameterChange(VD& vd, ZynObject& object, unsigned int daId, unsigned int parameterId,
                                 const DAParameterIndex& index, DAParameterBase& parameter)
{
    getDevice().onParameterChange(vd, object, daId, parameterId, index, parameter);
}

void Node::onVdPoPortChange(VD& vd, ZynObject& object, ZynObjectPort& port, const GlobalAddress& caller)
{
    getDevice().onPortChange(vd, object, port, caller);
}

void Node::onVdPoCallbackChange(VD& vd, ZynObject& object, ObjectCallback* callback, bool enabled)
{
    unsigned int count = 0;
    if (callback->getType() == 1) {
        auto range = object.getCallbackRange(callback->getSVId());
        for (auto it = range.first; it != range.second; ++it)
            if ((*it)->callback && (*it)->callback->isEnabled())
                ++count;
    } else if (callback->getType() == 0) {
        for (ObjectCallbackContainer* container : object.getCallbacks())
            if (container->type == 0 && container->svId == callback->getSVId() && container->callback &&
                container->callback->isEnabled())
                ++count;
    }
    getDevice().onCallbackChange(vd, object, callback, enabled, count);
}

void Node::onVenueTableChange()
{
    if (device)
        device->onVenueTableChange();
}

void Node::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(nodeAddress);
    stream.writeZynUWord(nodeManagerClassId);
    venueTable.serialize(stream);
    stream.writeZynULong(static_cast<unsigned int>(vdsById.size()));
    for (const auto& entry : vdsById) {
        stream.writeZynUWord(entry.second->getClassId());
        entry.second->serialize(stream);
    }
}

void Node::deserialize(ZynStream& stream)
{
    clearVDs();
    nodeAddress = stream.readZynUWord();
    nodeManagerClassId = stream.readZynUWord();
    venueTable.deserialize(stream);
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        unsigned short classId = stream.readZynUWord();
        VD* vd = VDFactory::createVD(classId);
        vd->setParentNode(this);
        try {
            vd->deserialize(stream);
        } catch (...) {
            delete vd;
            throw;
        }
        unsigned char id = vd->getVDId();
        auto old = vdsById.find(id);
        if (old != vdsById.end() && old->second != vd) {
            for (auto n = vdsByName.begin(); n != vdsByName.end();)
                n = n->second == old->second ? vdsByName.erase(n) : std::next(n);
            delete old->second;
        }
        vdsById[id] = vd;
        table[id] = vd;
        vdsByName[vd->getName()] = vd;
    }
}

void Node::addToScene(Scene& scene)
{
    for (auto& entry : vdsById)
        entry.second->addToScene(scene);
}

void Node::storeScene(Scene& scene)
{
    for (auto& entry : scene) {
        SVBase* sv = findSV(entry.first, Admin);
        entry.second = sv->getValueAsZynValue(Admin, true);
    }
}

void Node::recallScene(const Scene& scene, const GlobalAddress& caller)
{
    enableValidation(false);
    try {
        for (const auto& entry : scene)
            findSV(entry.first, caller)->setValueFromZynValue(entry.second, caller, true);
    } catch (...) {
        enableValidation(true);
        throw;
    }
    enableValidation(true);
}

void Node::enableValidation(bool on)
{
    for (auto& entry : vdsById)
        entry.second->enableValidation(on);
}

void Node::timerTick(unsigned int elapsed)
{
    for (auto& entry : vdsById)
        entry.second->timerTick(elapsed);
}

void Node::enableSVs(bool enable, bool recurse)
{
    for (auto& entry : vdsById)
        entry.second->enableSVs(enable, recurse);
}

void Node::pushSVs()
{
    for (auto& entry : vdsById)
        entry.second->pushSVs(true);
}

void Node::destroy()
{
    for (auto& entry : vdsById)
        entry.second->removeChildren();
}

void Node::initChildren()
{
    for (auto& entry : vdsById) {
        entry.second->init(ZynObjectSettings());
        entry.second->initChildren();
    }
}

}
