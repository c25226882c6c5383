#include "framework/objects/VD.h"

#include "framework/objects/AttributeBase.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"

namespace Vorn {

VD::VD(unsigned char vdId, unsigned short classId, const ZynString& name, const ZynObjectStructureBase& structure)
    : ZynObject(0, classId, name, structure)
    , vdId(vdId)
    , cache(objectTable.end())
{
    addChildPO(this);
}

VD::VD(unsigned short classId)
    : ZynObject(classId)
    , cache(objectTable.end())
{
}

VD::~VD()
{
    objectTable.clear();
    cache = objectTable.end();
}

ScriptVariableContext* VD::getParentContext() { return nullptr; }

void VD::addPath(ZynStringOStream& out) { out << "\\\\" << name; }

Node* VD::getParentNode() const
{
    if (!parentNode)
        throw ParentNodeNotSetException();
    return parentNode;
}

Device& VD::getDevice() { return getParentNode()->getDevice(); }

void VD::getNetAddress(NetObjectAddress& address)
{
    getParentNode()->getNetAddress(address);
    address.vd = vdId;
}

void VD::reinit()
{
    ZynObjectSettings settings;
    for (auto& entry : attributes)
        settings.addAttributeValue(entry.first, entry.second->getValueAsZynValue());
    ZynObject::reinit();
    if (vdId == 0)
        getParentNode()->addDefaultNodeAttributes(settings);
}

const std::map<ZynString, unsigned short>& VD::getNameMap() const
{
    static const std::map<ZynString, unsigned short> none;
    return none;
}

bool VD::onChildPoIsSVLocked(ZynObject& child, SVBase& sv, const GlobalAddress& caller)
{
    for (ObjectCallbackContainer* container : callbacks)
        if (container->type == 0 && container->svId == 0 && container->callback &&
            container->callback->isEnabled() && container->callback->isLocked(child, sv, caller))
            return true;
    return false;
}

ZynObject* VD::lookup(unsigned int id)
{
    if (cache == objectTable.end() || cache->first != id)
        cache = objectTable.find(id);
    return cache == objectTable.end() ? nullptr : cache->second;
}

ZynObject* VD::findChildObject(unsigned int id, const GlobalAddress& caller)
{
    if (!checkPermissions(caller, 1))
        throw BadObjectException(id);
    if (id == 0)
        return this;
    ZynObject* object = lookup(id);
    if (!object || !object->checkPermissions(caller, 1))
        throw BadObjectException(id);
    return object;
}

bool VD::hasProcessingObject(unsigned int id, const GlobalAddress& caller)
{
    if (!checkPermissions(caller, 1))
        return false;
    if (id == 0)
        return true;
    ZynObject* object = lookup(id);
    return object && object->checkPermissions(caller, 1);
}

void VD::onChildObjectCreated(ZynObject* child)
{
    objectTable[child->getObjectId()] = child;
    cache = objectTable.end();
}

void VD::onChildObjectDestroyed(ZynObject* child)
{
    auto it = objectTable.find(child->getObjectId());
    if (it != objectTable.end() && it->second == child)
        objectTable.erase(it);
    cache = objectTable.end();
}

void VD::onChildObjectIdChanged(unsigned int oldId, unsigned int newId)
{
    ZynObject* object = lookup(oldId);
    if (!object)
        throw BadObjectException(oldId);
    if (lookup(newId))
        throw BadObjectException(newId);
    objectTable.erase(oldId);
    objectTable[newId] = object;
    cache = objectTable.end();
}

void VD::onChildObjectNameChanged(const ZynString& oldName, const ZynString& newName)
{
    // The node keeps virtual devices by name: a rename of the device itself is passed on.
    if (parentNode && name == newName)
        parentNode->onVDRenamed(this, oldName);
}

void VD::onChildPoSvChange(ZynObject& child, SVBase& sv, bool changed, const GlobalAddress& caller)
{
    if (child.getObjectId() != 0)
        doCallbackOnSvChange(child, sv, changed, caller);
    getParentNode()->onVdPoSvChange(*this, child, sv, changed, caller);
}

void VD::onChildPoSvValidate(ZynObject& child, SVBase& sv, ZynValue& newValue, const GlobalAddress& caller)
{
    if (child.getObjectId() != 0)
        doCallbackOnSvValidate(child, sv, newValue, caller);
}

void VD::onChildPoAttributeChange(ZynObject& child, unsigned short id, AttributeBase& attribute,
                                  const GlobalAddress& caller)
{
    if (child.getObjectId() != 0)
        doCallbackOnAttributeChange(child, attribute, caller);
    getParentNode()->onVdPoAttributeChange(*this, child, id, attribute, caller);
}

void VD::onChildPoSvAttributeChange(ZynObject& child, SVBase& sv, unsigned short attributeId,
                                    const GlobalAddress& caller)
{
    if (child.getObjectId() != 0)
        doCallbackOnSvAttributeChange(child, sv, attributeId, caller);
    getParentNode()->onVdPoSvAttributeChange(*this, child, sv, attributeId, caller);
}

void VD::onChildPoPortChange(ZynObject& child, ZynObjectPort& port, const GlobalAddress& caller)
{
    if (child.getObjectId() != 0)
        doCallbackOnPortChange(child, port, caller);
    getParentNode()->onVdPoPortChange(*this, child, port, caller);
}

void VD::onChildPoParameterChange(ZynObject& child, unsigned int daId, unsigned int parameterId,
                                  const DAParameterIndex& index, DAParameterBase& parameter)
{
    getParentNode()->onVdPoParameterChange(*this, child, daId, parameterId, index, parameter);
}

void VD::onChildPoCallbackChange(ZynObject& child, ObjectCallback* callback, bool enabled)
{
    getParentNode()->onVdPoCallbackChange(*this, child, callback, enabled);
}

void VD::serialize(ZynStream& stream) const
{
    stream.writeZynUByte(vdId);
    ZynObject::serialize(stream);
}

void VD::deserialize(ZynStream& stream)
{
    vdId = stream.readZynUByte();
    ZynObject::deserialize(stream);
    // The device holds itself in its child table under its own id: a stored child with that
    // id would be overwritten there and lost. Such a stream is refused; the child stays in
    // the table and goes with this device.
    auto own = children.find(objectId);
    if (own != children.end() && own->second != this)
        throw BadObjectException(objectId);
    addChildPO(this);
}

}
