#include "framework/objects/ZynObject.h"

#include "framework/objects/AttributeBase.h"
#include "framework/objects/Device.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/Scene.h"
#include "framework/objects/TypedStream.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynObjectStructureBase.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace Vorn {

bool quickStringCompare(const ZynString& a, const ZynString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

bool QuickStringCompare::operator()(const ZynString& a, const ZynString& b) const { return quickStringCompare(a, b); }

namespace {

ZynString lowered(ZynString text)
{
    text.toLower();
    return text;
}

}

ZynObject::ZynObject(unsigned short classId)
    : classId(classId)
    , output(ObjectOutputType::Object, 0)
    , lastSV(svs.end())
{
}

ZynObject::ZynObject(unsigned int objectId, unsigned short classId, const ZynString& name,
                     const ZynObjectStructureBase& structure)
    : objectId(objectId)
    , classId(classId)
    , name(name)
    , output(ObjectOutputType::Object, objectId)
    , structure(structure.cloneStructure())
    , lastSV(svs.end())
{
}

ZynObject::~ZynObject()
{
    // Every callback still registered, pending ones included, is detached before anything
    // is deleted, so that its later destruction does not reach this object.
    std::vector<ObjectCallback*> held;
    held.reserve(callbacks.size() + pendingCallbackAdds.size());
    for (ObjectCallbackContainer* container : callbacks) {
        if (container->callback)
            held.push_back(container->callback);
        delete container;
    }
    callbacks.clear();
    for (ObjectCallbackContainer* container : pendingCallbackAdds) {
        if (container->callback)
            held.push_back(container->callback);
        delete container;
    }
    pendingCallbackAdds.clear();
    pendingCallbackRemovals.clear();
    for (ObjectCallback* callback : linkedCallbacks)
        if (callback->getObject() == this)
            callback->clearPO();
    linkedCallbacks.clear();
    for (ObjectCallback* callback : held) {
        ObjectCallbackOwner* owner = callback->getOwner();
        if (owner)
            owner->destroyCallback(callback);
    }
    ScriptEngine::getScriptEngine()->objectDestroyed(this);
    for (BindingCallback* binding : bindings)
        delete binding;
    bindings.clear();
    for (auto& entry : svs)
        delete entry.second;
    svs.clear();
    // Newest first: an object may reference the blocks of the siblings before it (a channel
    // strip binds to its block holder's block), so those must outlive it.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (it->second && it->second != this)
            delete it->second;
    children.clear();
    childNames.clear();
    for (auto& entry : attributes)
        delete entry.second;
    attributes.clear();
    for (DeviceAbstraction* da : ownedDeviceAbstractions)
        delete da;
    ownedDeviceAbstractions.clear();
    delete structure;
}

// ---- script variables ----

ZynValue ZynObject::getVariable(const ZynString& variable)
{
    if (hasAttribute(variable)) {
        unsigned short id = findAttribute(variable);
        if (isSecretAttribute(id))
            return ZynValue(ZynBlock());
        return findAttribute(id)->getValueAsZynValue();
    }
    if (hasSV(variable, Admin, true))
        return findSV(findSV(variable, Admin, true), Admin)->getValueAsZynValue(Admin, true);
    return ZynValue(ZynString("Variable Not Found!"));
}

bool ZynObject::hasVariable(const ZynString& variable)
{
    return hasAttribute(variable) || hasSV(variable, Admin, true);
}

ScriptVariableContext* ZynObject::getParentContext() { return getParentObject(); }

// ---- identity, parent and addresses ----

ZynObject* ZynObject::getParentObject() const
{
    if (!parent)
        throw ParentPoNotSetException();
    return parent;
}

void ZynObject::setParentPO(ZynObject* newParent)
{
    if (parent)
        throw ParentPoAlreadySetException();
    parent = newParent;
}

void ZynObject::setObjectName(const ZynString& newName) { getParentObject()->changeObjectName(name, newName); }

void ZynObject::setObjectId(unsigned int newId) { getParentObject()->changeObjectId(objectId, newId); }

Device& ZynObject::getDevice() { return getParentObject()->getDevice(); }

void ZynObject::getNetAddress(NetObjectAddress& address)
{
    getParentObject()->getNetAddress(address);
    address.object = objectId;
}

LocalObjectAddress ZynObject::getLocalAddress() const { return myAddress.getLocalObjectAddress(); }

void ZynObject::updateMyAddress()
{
    if (!parent)
        return;
    getNetAddress(myAddress);
    for (auto& entry : children)
        if (entry.second != this && entry.second->parent)
            entry.second->updateMyAddress();
}

void ZynObject::addPath(ZynStringOStream& out)
{
    getParentObject()->addPath(out);
    out << '\\' << name;
}

ZynString ZynObject::getPath()
{
    ZynStringOStream out;
    addPath(out);
    return out.str();
}

ZynString ZynObject::getSVPath(unsigned short id)
{
    SVBase* sv = findSV(id, Admin);
    return getPath() + "\\SV\\" + sv->getName();
}

ZynString ZynObject::getAttributePath(unsigned short id)
{
    AttributeBase* attribute = findAttribute(id);
    return getPath() + "\\AT\\" + attribute->getName();
}

ZynString ZynObject::getTypeName()
{
    for (const auto& entry : getNameMap())
        if (entry.second == classId)
            return entry.first;
    return "Unknown";
}

const std::map<ZynString, unsigned short>& ZynObject::getNameMap() const { return ZynObjectFactory::getNameMap(); }

// ---- members ----

void ZynObject::addSV(SVBase* sv)
{
    if (svs.count(sv->getId()))
        throw DuplicateSVException(sv->getId());
    svs[sv->getId()] = sv;
    lastSV = svs.end();
}

void ZynObject::addSV(SVBase* sv, const ZynString& svName)
{
    // One look-up each: the id's entry is taken back when the name is already there.
    const auto added = svs.try_emplace(sv->getId(), sv);
    if (!added.second)
        throw DuplicateSVException(sv->getId());
    if (!svNames.try_emplace(svName, sv->getId()).second) {
        svs.erase(added.first);
        throw DuplicateSVException(svName);
    }
    lastSV = svs.end();
}

void ZynObject::addSVAlias(SVBase* sv, const ZynString& alias)
{
    if (svNames.count(alias))
        throw DuplicateSVException(alias);
    svNames[alias] = sv->getId();
}

void ZynObject::addAttribute(AttributeBase* attribute)
{
    if (attributes.count(attribute->getId()) || attributeNames.count(attribute->getName()))
        throw DuplicateAttributeException(attribute->getId());
    attributes[attribute->getId()] = attribute;
    attributeNames[attribute->getName()] = attribute->getId();
}

void ZynObject::addAttribute(AttributeBase* attribute, const ZynObjectSettings& settings)
{
    addAttribute(attribute);
    ZynValue value;
    if (settings.findAttributeValue(attribute->getId(), value) ||
        settings.findAttributeValue(attribute->getName(), value))
        attribute->setValueFromZynValue(value);
}

void ZynObject::addNewAttribute(AttributeBase* attribute, const ZynObjectSettings& settings)
{
    std::unique_ptr<AttributeBase> owned(attribute);
    addAttribute(owned.get());
    owned.release();
    ZynValue value;
    if (settings.findAttributeValue(attribute->getId(), value) ||
        settings.findAttributeValue(attribute->getName(), value))
        attribute->setValueFromZynValue(value);
}

void ZynObject::addDeviceAbstractionReference(unsigned int id, const ZynString& daName, DeviceAbstraction* da,
                                              bool owned)
{
    if (deviceAbstractions.count(id))
        throw DuplicateDeviceAbstractionException(id);
    deviceAbstractions[id] = da;
    deviceAbstractionNames[daName] = id;
    if (owned)
        ownedDeviceAbstractions.push_back(da);
}

void ZynObject::addChildPO(ZynObject* child)
{
    if (child != this && child->parent)
        throw ParentPoAlreadySetException();
    if (child != this && hasProcessingObject(child->objectId, Admin))
        throw BadObjectException(child->objectId);
    if (child != this && children.count(child->objectId))
        throw BadObjectException(child->objectId);
    if (childNames.count(child->name) && childNames[child->name] != child)
        throw BadObjectException(child->name);
    children[child->objectId] = child;
    childNames[child->name] = child;
    child->parent = this;
    onChildObjectCreated(child);
    doCallbackOnPoChange(*this, *child, 0);
}

void ZynObject::reportSubtreeDestroyed(ZynObject* child)
{
    for (auto& entry : child->children)
        if (entry.second != child)
            reportSubtreeDestroyed(entry.second);
    onChildObjectDestroyed(child);
}

void ZynObject::removeChildPO(unsigned int id)
{
    // Only a direct child may be removed; its whole subtree is reported first so that no
    // table keeps a pointer into it.
    auto it = children.find(id);
    if (it == children.end() || it->second == this || !hasProcessingObject(id, Admin))
        throw BadObjectException(id);
    ZynObject* child = it->second;
    for (auto& entry : child->children)
        if (entry.second != child)
            reportSubtreeDestroyed(entry.second);
    children.erase(it);
    auto nameIt = childNames.find(child->name);
    if (nameIt != childNames.end() && nameIt->second == child)
        childNames.erase(nameIt);
    onChildObjectDestroyed(child);
    delete child;
}

void ZynObject::changeObjectName(const ZynString& oldNameRef, const ZynString& newNameRef)
{
    // Copies: the names given may be the child's own name.
    const ZynString oldName = oldNameRef;
    const ZynString newName = newNameRef;
    ZynObject* child = findChildObject(oldName, Admin, true);
    if (hasProcessingObject(newName, Admin, true) || (childNames.count(newName) && childNames[newName] != child))
        throw BadObjectException(newName);
    childNames.erase(oldName);
    childNames[newName] = child;
    child->name = newName;
    updateMyAddress();
    onChildObjectNameChanged(oldName, newName);
}

void ZynObject::changeObjectId(unsigned int oldId, unsigned int newId)
{
    ZynObject* child = findChildObject(oldId, Admin);
    if (hasProcessingObject(newId, Admin))
        throw BadObjectException(newId);
    children.erase(oldId);
    children[newId] = child;
    child->objectId = newId;
    onChildObjectIdChanged(oldId, newId);
    child->updateMyAddress();
}

void ZynObject::onChildObjectIdChanged(unsigned int oldId, unsigned int newId)
{
    getParentObject()->onChildObjectIdChanged(oldId, newId);
}

void ZynObject::onChildObjectNameChanged(const ZynString& oldName, const ZynString& newName)
{
    getParentObject()->onChildObjectNameChanged(oldName, newName);
}

void ZynObject::onChildObjectCreated(ZynObject* child) { getParentObject()->onChildObjectCreated(child); }

void ZynObject::onChildObjectDestroyed(ZynObject* child) { getParentObject()->onChildObjectDestroyed(child); }

void ZynObject::enterChild(ZynObject* child)
{
    children[child->objectId] = child;
    childNames[child->name] = child;
}

void ZynObject::initChildren()
{
    for (auto& entry : children) {
        if (entry.second == this)
            continue;
        entry.second->init(ZynObjectSettings());
        entry.second->initChildren();
    }
}

void ZynObject::removeChildren()
{
    // Newest first, as the destructor does.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (it->second == this)
            continue;
        it->second->removeChildren();
        onChildObjectDestroyed(it->second);
        delete it->second;
    }
    children.clear();
    childNames.clear();
}

// ---- lookups ----

AttributeBase* ZynObject::findAttribute(unsigned short id)
{
    auto it = attributes.find(id);
    if (it == attributes.end())
        throw BadAttributeException(id);
    return it->second;
}

unsigned short ZynObject::findAttribute(const ZynString& attributeName)
{
    auto it = attributeNames.find(attributeName);
    if (it == attributeNames.end())
        throw BadAttributeException(static_cast<unsigned short>(0));
    return it->second;
}

bool ZynObject::hasAttribute(unsigned short id) { return attributes.count(id) != 0; }

bool ZynObject::hasAttribute(const ZynString& attributeName) { return attributeNames.count(attributeName) != 0; }

ZynObject* ZynObject::findChildObject(unsigned int id, const GlobalAddress& caller)
{
    if (!hasProcessingObject(id, caller))
        throw BadObjectException(id);
    return children.find(id)->second;
}

bool ZynObject::hasProcessingObject(unsigned int id, const GlobalAddress& caller)
{
    if (!checkPermissions(caller, 1))
        return false;
    auto it = children.find(id);
    return it != children.end() && it->second->checkPermissions(caller, 1);
}

ZynObject* ZynObject::findChildObject(const ZynString& childName, const GlobalAddress& caller, bool exact)
{
    if (checkPermissions(caller, 1)) {
        if (exact) {
            auto it = childNames.find(childName);
            if (it != childNames.end() && (it->second == this || it->second->checkPermissions(caller, 1)))
                return it->second;
        } else {
            ZynString wanted = lowered(childName);
            for (auto& entry : childNames)
                if (lowered(entry.first) == wanted &&
                    (entry.second == this || entry.second->checkPermissions(caller, 1)))
                    return entry.second;
        }
    }
    throw BadObjectException(childName);
}

bool ZynObject::hasProcessingObject(const ZynString& childName, const GlobalAddress& caller, bool exact)
{
    if (!checkPermissions(caller, 1))
        return false;
    if (exact) {
        auto it = childNames.find(childName);
        return it != childNames.end() && it->second != this && it->second->checkPermissions(caller, 1);
    }
    ZynString wanted = lowered(childName);
    for (auto& entry : childNames)
        if (lowered(entry.first) == wanted && (entry.second == this || entry.second->checkPermissions(caller, 1)))
            return true;
    return false;
}

SVBase* ZynObject::findSV(unsigned short id, const GlobalAddress& caller)
{
    if (!hasSV(id, caller))
        throw BadSVException(id);
    return lastSV->second;
}

bool ZynObject::hasSV(unsigned short id, const GlobalAddress& caller)
{
    if (lastSV == svs.end() || lastSV->first != id)
        lastSV = svs.find(id);
    if (lastSV == svs.end())
        return false;
    return checkSVPermissions(caller, id, 0x10000);
}

bool ZynObject::hasSV(const ZynString& svName, const GlobalAddress& caller, bool exact) const
{
    if (exact) {
        auto it = svNames.find(svName);
        if (it != svNames.end() && checkSVPermissions(caller, it->second, 0x10000))
            return true;
    } else {
        ZynString wanted = lowered(svName);
        for (const auto& entry : svNames)
            if (lowered(entry.first) == wanted && checkSVPermissions(caller, entry.second, 0x10000))
                return true;
    }
    return structure && structure->hasSV(svName);
}

unsigned short ZynObject::findSV(const ZynString& svName, const GlobalAddress& caller, bool exact) const
{
    if (exact) {
        auto it = svNames.find(svName);
        if (it != svNames.end() && checkSVPermissions(caller, it->second, 0x10000))
            return it->second;
    } else {
        ZynString wanted = lowered(svName);
        for (const auto& entry : svNames)
            if (lowered(entry.first) == wanted && checkSVPermissions(caller, entry.second, 0x10000))
                return entry.second;
    }
    if (!structure)
        throw BadSVException(svName);
    return structure->findSV(svName);
}

void ZynObject::getSVName(unsigned short id, ZynString& svName)
{
    if (structure)
        structure->generateSVName(id, svName);
}

void ZynObject::getObjectIds(std::vector<unsigned int>& ids, const GlobalAddress& caller) const
{
    ids.clear();
    for (const auto& entry : children)
        if (entry.second->checkPermissions(caller, 1))
            ids.push_back(entry.first);
}

void ZynObject::getSVIds(std::vector<unsigned short>& ids, const GlobalAddress& caller) const
{
    ids.clear();
    for (const auto& entry : svs)
        if (checkSVPermissions(caller, entry.first, 0x10000))
            ids.push_back(entry.first);
}

void ZynObject::getSensorSVIds(std::vector<unsigned short>& ids, const GlobalAddress& caller) const
{
    ids.clear();
    for (const auto& entry : svs)
        if (entry.second->isSensor() && checkSVPermissions(caller, entry.first, 0x10000))
            ids.push_back(entry.first);
}

void ZynObject::getAttributeIds(std::vector<unsigned short>& ids, const GlobalAddress& caller) const
{
    if (!checkPermissions(caller, 1))
        return;
    ids.clear();
    for (const auto& entry : attributes)
        ids.push_back(entry.first);
}

// ---- properties ----

ZynValue ZynObject::getProperty(const ZynString& key, const ZynValue& defaultValue) const
{
    auto it = properties.find(key);
    if (it != properties.end())
        return it->second;
    return structure ? structure->getProperty(key, defaultValue) : defaultValue;
}

void ZynObject::getProperties(std::map<ZynString, ZynValue>& out) const
{
    out.clear();
    if (structure)
        structure->getProperties(out);
    for (const auto& entry : properties)
        out.insert(entry);
}

// ---- ports and wiring ----

int ZynObject::getInputIndex(const ZynString& portName) const
{
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].getName() == portName)
            return static_cast<int>(i);
    throw VornException("Input port not found " + portName);
}

int ZynObject::getOutputIndex(const ZynString& portName) const
{
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].getName() == portName)
            return static_cast<int>(i);
    throw VornException("Output port not found " + portName);
}

void ZynObject::getInternalWiring(WireMap& wireMap)
{
    for (const auto& layout : wiring)
        layout.addInternalWires(*this, wireMap);
    for (const auto& wire : wires) {
        ZynObject* start = hasProcessingObject(wire.getStartObject(), Admin, true)
            ? findChildObject(wire.getStartObject(), Admin, true)
            : this;
        ZynObject* end = hasProcessingObject(wire.getEndObject(), Admin, true)
            ? findChildObject(wire.getEndObject(), Admin, true)
            : this;
        auto portOf = [](ZynObject* object, bool output, const ZynString& portName, unsigned int index,
                         unsigned int& position) -> const ZynObjectPort& {
            const std::vector<ZynObjectPort>& ports = output ? object->outputs : object->inputs;
            if (!portName.empty())
                position = static_cast<unsigned int>(output ? object->getOutputIndex(portName)
                                                            : object->getInputIndex(portName));
            else if (index < ports.size())
                position = index;
            else
                throw VornException(output ? "Output port not found" : "Input port not found");
            return ports[position];
        };
        unsigned int startPosition = 0;
        unsigned int endPosition = 0;
        const ZynObjectPort& startPort =
            portOf(start, wire.isStartOutput(), wire.getStartPort(), wire.getStartPortIndex(), startPosition);
        const ZynObjectPort& endPort =
            portOf(end, wire.isEndOutput(), wire.getEndPort(), wire.getEndPortIndex(), endPosition);
        unsigned int mask = startPort.getSupportedTypes() & endPort.getSupportedTypes();
        WireEnd source(wire.isStartOutput() ? WireEnd::OUTPUT_PORT : WireEnd::INPUT_PORT, start->getLocalAddress(),
                       0, 0, DAParameterIndex(0, 0), startPosition, mask);
        WireEnd destination(wire.isEndOutput() ? WireEnd::OUTPUT_PORT : WireEnd::INPUT_PORT, end->getLocalAddress(),
                            0, 0, DAParameterIndex(0, 0), endPosition, mask);
        wireMap[destination] = source;
    }
    for (auto& entry : children)
        if (entry.second != this)
            entry.second->getInternalWiring(wireMap);
}

// ---- device abstractions and bindings ----

unsigned int ZynObject::findDeviceAbstractionId(const ZynString& daName) const
{
    auto it = deviceAbstractionNames.find(daName);
    if (it == deviceAbstractionNames.end())
        throw BadDeviceAbstractionException(0, 0, 0);
    return it->second;
}

DeviceAbstraction* ZynObject::findDeviceAbstraction(unsigned int id) const
{
    auto it = deviceAbstractions.find(id);
    if (it == deviceAbstractions.end() || !it->second)
        throw BadDeviceAbstractionException(id, 0, 0);
    return it->second;
}

DeviceAbstraction* ZynObject::findDeviceAbstraction(const ZynString& daName) const
{
    return findDeviceAbstraction(findDeviceAbstractionId(daName));
}

DeviceAbstraction* ZynObject::findDeviceAbstraction(unsigned int id, unsigned int type) const
{
    DeviceAbstraction* da = findDeviceAbstraction(id);
    if (da->getType() != type)
        throw BadDeviceAbstractionException(id, type, da->getType());
    return da;
}

void ZynObject::getDeviceAbstractionIds(std::vector<unsigned int>& ids) const
{
    ids.clear();
    for (const auto& entry : deviceAbstractions)
        ids.push_back(entry.first);
}

void ZynObject::initDeviceAbstractions(bool recurse)
{
    for (auto& entry : deviceAbstractions)
        if (entry.second->getParentObject() == this)
            entry.second->init();
    if (recurse)
        for (auto& entry : children)
            if (entry.second != this)
                entry.second->initDeviceAbstractions(true);
}

void ZynObject::bind(unsigned short svId, unsigned int daId, unsigned int parameterId, const ZynString& script,
                     bool rawCopy, bool onChangeOnly, DAParameterIndex index)
{
    SVBase* sv = findSV(svId, Admin);
    DeviceAbstraction* da = findDeviceAbstraction(daId, parameterId >> 16);
    SVBindingInfo info(svId, daId, parameterId, script, rawCopy, onChangeOnly, index);
    auto* callback = new BindingCallback(this, *sv, *da, info);
    bindings.push_back(callback);
    if (!sv->isSensor())
        addCallback(callback);
    else
        sv->setSensorBinding(&callback->getBinding());
}

void ZynObject::bind(unsigned short svId, unsigned int daId, const ZynString& parameterName,
                     const ZynString& script, bool rawCopy, bool onChangeOnly, DAParameterIndex index)
{
    unsigned int parameterId = findDeviceAbstraction(daId)->findParameter(parameterName);
    bind(svId, daId, parameterId, script, rawCopy, onChangeOnly, index);
}

void ZynObject::bind(const ZynString& svName, const ZynString& daName, const ZynString& parameterName,
                     const ZynString& script, bool rawCopy, bool onChangeOnly, DAParameterIndex index)
{
    ZynObject* owner = structure ? structure->getParentObject() : this;
    unsigned int daId = owner->findDeviceAbstractionId(daName);
    DeviceAbstraction* da = findDeviceAbstraction(daId);
    unsigned short svId = findSV(svName, Admin, true);
    unsigned int parameterId = da->findParameter(parameterName);
    bind(svId, daId, parameterId, script, rawCopy, onChangeOnly, index);
}

void ZynObject::startSensorRead(SVBase& sv)
{
    if (sv.isSensor() && sv.getSensorBinding())
        sv.getSensorBinding()->startSensorRead();
}

void ZynObject::startSensorRead(unsigned int daId, unsigned int parameterId, DAParameterIndex index)
{
    findDeviceAbstraction(daId)->startSensorRead(parameterId, index);
}

void ZynObject::startSensorRead(const ZynString& daName, const ZynString& parameterName, DAParameterIndex index)
{
    DeviceAbstraction* da = findDeviceAbstraction(daName);
    da->startSensorRead(da->findParameter(parameterName), index);
}

// ---- permissions ----

bool ZynObject::isSecretAttribute(unsigned short id) const
{
    return objectId == 0 && parent == this && myAddress.vd == 0 && Node::isSecretAttribute(id);
}

void ZynObject::checkAttributeWrite(unsigned short id, const GlobalAddress& caller) const
{
    if (!checkPermissions(caller, 2) || (isSecretAttribute(id) && caller.session.userId != 1))
        throw SecurityException("User cannot change attribute");
}

bool ZynObject::isSelf(const GlobalAddress& caller) const
{
    // Only this object's own address object counts; an equal address built from a peer's
    // message is an ordinary requester.
    return &caller == static_cast<const GlobalAddress*>(&myAddress);
}

unsigned int ZynObject::getPermissions(const GlobalAddress& caller) const
{
    if (caller.session.userId == 1 || isSelf(caller))
        return 0xFFFFFFFF;
    return security.getUserPermissions(caller.session.userId, 0xFFFFFFFF);
}

bool ZynObject::checkPermissions(const GlobalAddress& caller, unsigned int mask) const
{
    if (caller.session.userId == 1 || isSelf(caller))
        return true;
    return security.getUserPermissions(caller.session.userId, mask) == mask;
}

unsigned int ZynObject::getSVPermissions(const GlobalAddress& caller, unsigned short svId) const
{
    if (caller.session.userId == 1 || isSelf(caller))
        return 0xFFFFFFFF;
    return security.getSVUserPermissions(caller.session.userId, svId, 0x30000);
}

bool ZynObject::checkSVPermissions(const GlobalAddress& caller, unsigned short svId, unsigned int mask) const
{
    if (caller.session.userId == 1 || isSelf(caller))
        return true;
    return security.getSVUserPermissions(caller.session.userId, svId, mask) == mask;
}

void ZynObject::setAttributeValueFromZynValue(unsigned short id, const ZynValue& value, const GlobalAddress& caller)
{
    checkAttributeWrite(id, caller);
    AttributeBase* attribute = findAttribute(id);
    attribute->setValueFromZynValue(value);
    onAttributeChange(id, *attribute, caller);
}

void ZynObject::setAttributeValueFromDouble(unsigned short id, double value, const GlobalAddress& caller)
{
    checkAttributeWrite(id, caller);
    AttributeBase* attribute = findAttribute(id);
    attribute->setValueFromDouble(value);
    onAttributeChange(id, *attribute, caller);
}

void ZynObject::setAttributeValueFromString(unsigned short id, const ZynString& text, const GlobalAddress& caller)
{
    checkAttributeWrite(id, caller);
    AttributeBase* attribute = findAttribute(id);
    attribute->setValueFromString(text);
    onAttributeChange(id, *attribute, caller);
}

void ZynObject::addToScene(Scene& scene)
{
    for (auto& entry : svs)
        scene.addSV(*entry.second);
    for (auto& entry : children)
        if (entry.second != this)
            entry.second->addToScene(scene);
}

// ---- settings ----

void ZynObject::init(const ZynObjectSettings& settings)
{
    updateMyAddress();
    Device& device = getDevice();
    if (initialised)
        return;
    addNewAttribute(makeAttribute(STRING, 0, "Class_Name", ZynValue(ZynString()), ZynValue(ZynString()),
                               ZynValue(getTypeName())),
                 settings);
    addNewAttribute(makeAttribute(STRING, 1, "Instance_Name", ZynValue(ZynString()), ZynValue(ZynString()),
                               ZynValue(name)),
                 settings);
    addNewAttribute(makeAttribute(UWORD, 2, "Flags", ZynValue(static_cast<unsigned short>(0)),
                               ZynValue(static_cast<unsigned short>(65535)), ZynValue(static_cast<unsigned short>(0))),
                 settings);
    for (const auto& entry : settings.getProperties())
        properties.insert(entry);
    if (structure)
        structure->init(this, device.getDeviceAbstractionFactory(), getLocalAddress(), settings,
                        device.getDeviceAbstractions());
    addInstancePermissions(settings.getUserPermissions());
    initialised = true;
}

void ZynObject::addInstancePermissions(const std::map<ZynString, ObjectSecurityUserInstance>& table)
{
    if (table.empty())
        return;
    Device& device = getDevice();
    for (const auto& user : table) {
        unsigned short userId = 0;
        if (!device.findUser(user.first, userId))
            continue;
        security.setUserPermissions(userId, user.second.objectMask);
        for (const auto& entry : user.second.svMasks) {
            unsigned short svId = 0;
            if (entry.first.byName) {
                try {
                    svId = findSV(entry.first.name, Admin, true);
                } catch (const BadSVException&) {
                    continue;
                }
            } else {
                svId = static_cast<unsigned short>(entry.first.id);
            }
            security.setSVUserPermissions(userId, svId, entry.second);
        }
    }
}

void ZynObject::getObjectSettings(ZynObjectSettings& settings) const
{
    for (const auto& entry : svs)
        settings.addSVValue(entry.first, entry.second->getValueAsZynValue(Admin, true));
    for (const auto& entry : attributes)
        settings.addAttributeValue(entry.first, entry.second->getValueAsZynValue());
}

void ZynObject::reinit()
{
    updateMyAddress();
    for (BindingCallback* binding : bindings)
        delete binding;
    bindings.clear();
    inputs.clear();
    outputs.clear();
    wiring.clear();
    wires.clear();
    ZynObjectSettings settings;
    for (auto& entry : svs) {
        settings.addSVValue(entry.first, entry.second->getValueAsZynValue(Admin, true));
        delete entry.second;
    }
    svs.clear();
    svNames.clear();
    lastSV = svs.end();
    for (auto& entry : attributes) {
        settings.addAttributeValue(entry.first, entry.second->getValueAsZynValue());
        output << "Deleting attribute" << std::endl;
        delete entry.second;
    }
    attributes.clear();
    attributeNames.clear();
    deviceAbstractions.clear();
    for (DeviceAbstraction* da : ownedDeviceAbstractions) {
        delete da;
        output << "Deleting da" << std::endl;
    }
    ownedDeviceAbstractions.clear();
    // The members are rebuilt from the class; the kept children stay as they are.
    initialised = false;
    std::map<unsigned int, ZynObject*> keptChildren;
    std::map<ZynString, ZynObject*, QuickStringCompare> keptNames;
    for (auto& entry : children)
        if (entry.second != this) {
            keptChildren.insert(entry);
            childNames.erase(entry.second->name);
        }
    for (auto& entry : keptChildren)
        children.erase(entry.first);
    init(settings);
    for (auto& entry : keptChildren) {
        auto clash = children.find(entry.first);
        if (clash != children.end() && clash->second != entry.second) {
            // The class re-created this child: keep the one that holds the old state.
            childNames.erase(clash->second->name);
            onChildObjectDestroyed(clash->second);
            delete clash->second;
        }
        children[entry.first] = entry.second;
        childNames[entry.second->name] = entry.second;
        onChildObjectCreated(entry.second);
    }
    initDeviceAbstractions(false);
    for (auto& entry : children)
        if (entry.second != this)
            entry.second->reinit();
}

// ---- tree-wide ----

bool ZynObject::isValidationEnabled() const { return validationEnabled; }

void ZynObject::enableValidation(bool on)
{
    validationEnabled = on;
    for (auto& entry : children)
        if (entry.second != this)
            entry.second->enableValidation(on);
}

void ZynObject::enableSVs(bool enable, bool recurse)
{
    for (auto& entry : svs)
        entry.second->setEnabled(enable, Admin);
    if (recurse)
        for (auto& entry : children)
            if (entry.second != this)
                entry.second->enableSVs(enable, true);
}

void ZynObject::pushSVs(bool recurse)
{
    for (auto& entry : svs)
        if (!entry.second->isSensor() && !entry.second->noInitialSet())
            onSVChange(*entry.second, true, Admin);
    if (recurse)
        for (auto& entry : children)
            if (entry.second != this)
                entry.second->pushSVs(true);
}

void ZynObject::timerTick(unsigned int elapsed)
{
    for (auto& entry : children)
        if (entry.second != this)
            entry.second->timerTick(elapsed);
}

void ZynObject::onSVRead(unsigned short, const SVBase&) {}

void ZynObject::overrideSvFlags(const SVBase&, unsigned int&) {}

// ---- callback registry ----

void ZynObject::onCallbackIteratorCreated() { ++callbackIterations; }

void ZynObject::onCallbackIteratorDestroyed()
{
    if (callbackIterations == 0)
        return;
    if (--callbackIterations == 0)
        applyPendingCallbacks();
}

void ZynObject::applyPendingCallbacks()
{
    // Most walks end with nothing to apply.
    if (pendingCallbackAdds.empty() && pendingCallbackRemovals.empty())
        return;
    // The lists are detached first, so that a report made while applying them may
    // register or remove callbacks safely.
    std::list<ObjectCallbackContainer*> additions;
    additions.swap(pendingCallbackAdds);
    std::list<ObjectCallback*> removals;
    removals.swap(pendingCallbackRemovals);
    // Each callback added, with the key it was filed under.
    std::vector<ObjectCallbackContainer> added;
    for (ObjectCallbackContainer* container : additions) {
        if (!container->callback) {
            delete container;
            continue;
        }
        callbacks.insert(container);
        added.push_back(*container);
    }
    if (!removals.empty()) {
        for (auto it = callbacks.begin(); it != callbacks.end();) {
            if (!(*it)->callback) {
                delete *it;
                it = callbacks.erase(it);
            } else {
                ++it;
            }
        }
    }
    resetCallbackRanges();
    // Whether the callback is still in the set: looked for under its own key, and in the
    // whole set only when it is not there (a report of this round may have removed it, or
    // removed it and added it again). A look at the whole set for every callback made
    // binding an object's state variables quadratic in their number.
    const auto registered = [this](ObjectCallbackContainer key) {
        const auto range = callbacks.equal_range(&key);
        for (auto it = range.first; it != range.second; ++it)
            if ((*it)->callback == key.callback)
                return true;
        for (ObjectCallbackContainer* container : callbacks)
            if (container->callback == key.callback)
                return true;
        return false;
    };
    for (const ObjectCallbackContainer& entry : added) {
        // A callback removed by an earlier report of this round is not reported.
        if (registered(entry))
            onCallbackChange(entry.callback, entry.callback->isEnabled());
    }
}

void ZynObject::addCallback(ObjectCallback* callback)
{
    if (callback->hasPO())
        throw VornException("Callback already part of a ZynObject");
    pendingCallbackAdds.push_back(new ObjectCallbackContainer { callback, callback->getType(), callback->getSVId() });
    callback->setPO(this);
    linkedCallbacks.insert(callback);
    ++callbackIterations;
    onCallbackIteratorDestroyed();
}

void ZynObject::removeCallback(ObjectCallback* callback)
{
    ++callbackIterations;
    for (ObjectCallbackContainer* container : callbacks)
        if (container->callback == callback)
            container->callback = nullptr;
    for (ObjectCallbackContainer* container : pendingCallbackAdds)
        if (container->callback == callback)
            container->callback = nullptr;
    pendingCallbackRemovals.push_back(callback);
    onCallbackIteratorDestroyed();
}

ZynObject::CallbackRange ZynObject::getCallbackRange(unsigned short svId)
{
    ObjectCallbackContainer key { nullptr, 1, svId };
    return callbacks.equal_range(&key);
}

ZynObject::CallbackRange ZynObject::objectRange()
{
    ObjectCallbackContainer key { nullptr, 0, 0 };
    return callbacks.equal_range(&key);
}

void ZynObject::resetCallbackRanges() { svRangeValid = false; }

namespace {

// Releases a walk: on the normal way out pending changes are applied and their reports
// may throw; on an exception's way out they are applied and any further report failure
// is dropped, so that the first exception reaches the caller.
class ScopedWalk {
public:
    explicit ScopedWalk(ZynObject& object)
        : object(object)
    {
        object.onCallbackIteratorCreated();
    }
    void release()
    {
        released = true;
        object.onCallbackIteratorDestroyed();
    }
    ~ScopedWalk()
    {
        if (!released) {
            try {
                object.onCallbackIteratorDestroyed();
            } catch (...) {
            }
        }
    }

private:
    ZynObject& object;
    bool released = false;
};

}

template <typename F>
void ZynObject::walkAll(F&& call)
{
    ScopedWalk walk(*this);
    for (ObjectCallbackContainer* container : callbacks)
        if (container->callback && container->callback->isEnabled())
            call(container->callback);
    walk.release();
}

template <typename F>
void ZynObject::walkRange(CallbackRange range, F&& call)
{
    for (auto it = range.first; it != range.second; ++it)
        if ((*it)->callback && (*it)->callback->isEnabled())
            call((*it)->callback);
}

void ZynObject::doCallbackOnSvValidate(ZynObject& object, SVBase& sv, ZynValue& newValue, const GlobalAddress& caller)
{
    ScopedWalk walk(*this);
    auto call = [&](ObjectCallback* cb) { cb->onSvValidate(object, sv, newValue, caller); };
    walkRange(objectRange(), call);
    if (&object == this)
        walkRange(getCallbackRange(sv.getId()), call);
    walk.release();
}

void ZynObject::doCallbackOnSvChange(ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& caller)
{
    ScopedWalk walk(*this);
    auto call = [&](ObjectCallback* cb) { cb->onSvChange(object, sv, changed, caller); };
    walkRange(objectRange(), call);
    if (&object == this)
        walkRange(getCallbackRange(sv.getId()), call);
    walk.release();
}

void ZynObject::doCallbackOnSvAttributeChange(ZynObject& object, SVBase& sv, unsigned short attributeId,
                                              const GlobalAddress& caller)
{
    walkAll([&](ObjectCallback* cb) { cb->onSvAttributeChange(object, sv, attributeId, caller); });
}

void ZynObject::doCallbackOnAttributeChange(ZynObject& object, AttributeBase& attribute, const GlobalAddress& caller)
{
    walkAll([&](ObjectCallback* cb) { cb->onAttributeChange(object, attribute, caller); });
}

void ZynObject::doCallbackOnPortChange(ZynObject& object, ZynObjectPort& port, const GlobalAddress& caller)
{
    walkAll([&](ObjectCallback* cb) { cb->onPortChange(object, port, caller); });
}

void ZynObject::doCallbackOnPoChange(ZynObject& parentObject, ZynObject& child, int kind)
{
    walkAll([&](ObjectCallback* cb) { cb->onPoChange(parentObject, child, kind); });
}

// ---- the climb ----

void ZynObject::validateSVChange(SVBase& sv, ZynValue& newValue, const GlobalAddress& caller)
{
    doCallbackOnSvValidate(*this, sv, newValue, caller);
    getParentObject()->onChildPoSvValidate(*this, sv, newValue, caller);
}

void ZynObject::onChildPoSvValidate(ZynObject& child, SVBase& sv, ZynValue& newValue, const GlobalAddress& caller)
{
    doCallbackOnSvValidate(child, sv, newValue, caller);
    getParentObject()->onChildPoSvValidate(child, sv, newValue, caller);
}

void ZynObject::onSVChange(SVBase& sv, bool changed, const GlobalAddress& caller)
{
    doCallbackOnSvChange(*this, sv, changed, caller);
    if (!sv.isSensor())
        getParentObject()->onChildPoSvChange(*this, sv, changed, caller);
}

void ZynObject::onChildPoSvChange(ZynObject& child, SVBase& sv, bool changed, const GlobalAddress& caller)
{
    doCallbackOnSvChange(child, sv, changed, caller);
    getParentObject()->onChildPoSvChange(child, sv, changed, caller);
}

void ZynObject::onAttributeChange(unsigned short id, AttributeBase& attribute, const GlobalAddress& caller)
{
    doCallbackOnAttributeChange(*this, attribute, caller);
    getParentObject()->onChildPoAttributeChange(*this, id, attribute, caller);
}

void ZynObject::onChildPoAttributeChange(ZynObject& child, unsigned short id, AttributeBase& attribute,
                                         const GlobalAddress& caller)
{
    doCallbackOnAttributeChange(child, attribute, caller);
    getParentObject()->onChildPoAttributeChange(child, id, attribute, caller);
}

void ZynObject::onSvAttributeChange(SVBase& sv, unsigned short attributeId, const GlobalAddress& caller)
{
    doCallbackOnSvAttributeChange(*this, sv, attributeId, caller);
    getParentObject()->onChildPoSvAttributeChange(*this, sv, attributeId, caller);
}

void ZynObject::onChildPoSvAttributeChange(ZynObject& child, SVBase& sv, unsigned short attributeId,
                                           const GlobalAddress& caller)
{
    doCallbackOnSvAttributeChange(child, sv, attributeId, caller);
    getParentObject()->onChildPoSvAttributeChange(child, sv, attributeId, caller);
}

void ZynObject::onPortChange(ZynObjectPort& port, const GlobalAddress& caller)
{
    doCallbackOnPortChange(*this, port, caller);
    getParentObject()->onChildPoPortChange(*this, port, caller);
}

void ZynObject::onChildPoPortChange(ZynObject& child, ZynObjectPort& port, const GlobalAddress& caller)
{
    doCallbackOnPortChange(child, port, caller);
    getParentObject()->onChildPoPortChange(child, port, caller);
}

void ZynObject::onCallbackChange(ObjectCallback* callback, bool enabled)
{
    getParentObject()->onChildPoCallbackChange(*this, callback, enabled);
}

void ZynObject::onChildPoCallbackChange(ZynObject& child, ObjectCallback* callback, bool enabled)
{
    ZynObject* up = getParentObject();
    if (up->objectId != objectId)
        up->onChildPoCallbackChange(child, callback, enabled);
}

void ZynObject::onParameterChange(unsigned int daId, unsigned int parameterId, const DAParameterIndex& index,
                                  DAParameterBase& parameter)
{
    if (!parameter.isSensor())
        onChildPoParameterChange(*this, daId, parameterId, index, parameter);
}

void ZynObject::onChildPoParameterChange(ZynObject& child, unsigned int daId, unsigned int parameterId,
                                         const DAParameterIndex& index, DAParameterBase& parameter)
{
    getParentObject()->onChildPoParameterChange(child, daId, parameterId, index, parameter);
}

bool ZynObject::isSVLocked(SVBase& sv, const GlobalAddress& caller)
{
    ScopedWalk walk(*this);
    bool locked = false;
    auto ask = [&](ObjectCallback* cb) {
        if (!locked && cb->isLocked(*this, sv, caller))
            locked = true;
    };
    walkRange(objectRange(), ask);
    if (!locked)
        walkRange(getCallbackRange(sv.getId()), ask);
    if (!locked)
        locked = getParentObject()->onChildPoIsSVLocked(*this, sv, caller);
    walk.release();
    return locked;
}

bool ZynObject::onChildPoIsSVLocked(ZynObject& child, SVBase& sv, const GlobalAddress& caller)
{
    ScopedWalk walk(*this);
    bool locked = false;
    walkRange(objectRange(), [&](ObjectCallback* cb) {
        if (!locked && cb->isLocked(child, sv, caller))
            locked = true;
    });
    if (!locked)
        locked = getParentObject()->onChildPoIsSVLocked(child, sv, caller);
    walk.release();
    return locked;
}

}
