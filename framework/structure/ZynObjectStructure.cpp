#include "framework/structure/ZynObjectStructure.h"

#include "framework/core/ZynDataType.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"
#include "framework/structure/MemberDefinitions.h"
#include "framework/structure/MemberGroup.h"
#include "framework/structure/MemberInfo.h"
#include "framework/structure/ObjectMembers.h"
#include "framework/objects/Device.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynObjectSettings.h"

#include <memory>

namespace Vorn {

ScriptVariableContext* ZynObjectStructure::getParentContext() { return parentObject; }

bool ZynObjectStructure::calculateSvInfo(unsigned short svId, MemberInfo& memberInfo)
{
    if (parentObject == nullptr || !parentObject->hasSV(svId, Admin))
        return false;
    for (StructureNode* child : getChildrenMap())
        if (child->calculateSvInfo(svId, memberInfo))
            return true;
    return false;
}

bool ZynObjectStructure::decodeName(const ZynString& name, unsigned int& svId)
{
    for (StructureNode* child : getChildrenMap())
        if (child->decodeName(name, svId))
            return true;
    return false;
}

void ZynObjectStructure::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool)
{
    for (StructureNode* child : getChildrenMap()) {
        child->preExpand(info);
        expandChild(child, structure, info, memberInfo);
    }
}

void ZynObjectStructure::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynUByte(dynamicSvNames ? 1 : 0);
}

void ZynObjectStructure::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    dynamicSvNames = stream.readZynUByte() != 0;
}

ZynValue ZynObjectStructure::getProperty(const ZynString& name, const ZynValue& defaultValue) const
{
    return StructureNode::getProperty(name, defaultValue);
}

void ZynObjectStructure::getProperties(std::map<ZynString, ZynValue>& out) const { StructureNode::getProperties(out); }

DefinitionBase* ZynObjectStructure::getDefinition(unsigned int uniqueId) const
{
    return StructureNode::getDefinition(uniqueId);
}

ZynObjectStructureBase* ZynObjectStructure::cloneStructure() const { return clone(); }

ZynObjectStructure* ZynObjectStructure::clone() const
{
    ZynMemoryStream stream(100);
    serialize(stream);
    std::unique_ptr<ZynObjectStructure> copy(new ZynObjectStructure());
    copy->deserialize(stream);
    return copy.release();
}

void ZynObjectStructure::init(ZynObject* object, DeviceAbstractionFactory* factory, const LocalObjectAddress&,
                              const ZynObjectSettings& instanceSettings,
                              std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>& table)
{
    daFactory = factory;
    parentObject = object;
    unsigned int counter = 1;
    initializeDefinitions(object, counter, CURRENT_STREAM_VERSION);
    settings = &instanceSettings;
    deviceAbstractions = &table;
    // The settings belong to the caller: forget them however the walk ends.
    struct ForgetSettings {
        const ZynObjectSettings*& field;
        ~ForgetSettings() { field = nullptr; }
    } forget{settings};
    MemberInfo memberInfo;
    expand(this, ExpandInfo(), memberInfo, true);
}

void ZynObjectStructure::generateSVName(unsigned short id, ZynString& name) const
{
    if (!dynamicSvNames)
        return;
    MemberInfo memberInfo;
    const_cast<ZynObjectStructure*>(this)->calculateSvInfo(id, memberInfo);
    memberInfo.getFullName(name);
}

unsigned short ZynObjectStructure::findSV(const ZynString& name) const
{
    unsigned int id = 0;
    if (dynamicSvNames && const_cast<ZynObjectStructure*>(this)->decodeName(name, id) && parentObject != nullptr &&
        parentObject->hasSV(static_cast<unsigned short>(id), Admin)) {
        // Only a name the structure would generate for that id is accepted.
        ZynString generated;
        generateSVName(static_cast<unsigned short>(id), generated);
        if (!generated.empty() && generated == name)
            return static_cast<unsigned short>(id);
    }
    throw BadSVException(name);
}

bool ZynObjectStructure::hasSV(const ZynString& name) const
{
    if (!dynamicSvNames)
        return false;
    unsigned int id = 0;
    return const_cast<ZynObjectStructure*>(this)->decodeName(name, id);
}

void ZynObjectStructure::serializeStructure(ZynStream& stream) const { serialize(stream); }

void ZynObjectStructure::deserializeStructure(ZynStream& stream, ZynObject* object)
{
    deserialize(stream);
    parentObject = object;
    unsigned int counter = 1;
    initializeDefinitions(object, counter, stream.getProperty(PROPERTY_VERSION_ID));
    settings = nullptr;
}

void ZynObjectStructure::serializeSV(ZynStream& stream, SVBase& sv) const
{
    const ISVDefinitionBase* definition = sv.getDefinition();
    if (definition == nullptr)
        throw VornException("Serialization error : SV definition not found.");
    stream.writeZynULong(definition->getUniqueId());
    stream.writeZynUWord(sv.getId());
    sv.serialize(stream);
}

SVBase* ZynObjectStructure::deserializeSV(ZynStream& stream)
{
    unsigned int uniqueId = stream.readZynULong();
    unsigned short svId = stream.readZynUWord();
    DefinitionBase* found = getDefinition(uniqueId);
    SVDefinitionBase* definition = found ? dynamic_cast<SVDefinitionBase*>(found) : nullptr;
    if (definition == nullptr)
        throw VornException("Serialization error : SV definition not found.");
    std::unique_ptr<SVBase> sv(definition->createSV(svId));
    sv->deserialize(stream);
    return sv.release();
}

void ZynObjectStructure::serializeAttribute(ZynStream& stream, const AttributeBase& attribute) const
{
    const IAttributeDefinition* definition = attribute.getDefinition();
    if (definition == nullptr) {
        stream.writeZynByte(0);
        AttributeBase::serializeAttribute(stream, attribute);
        return;
    }
    stream.writeZynByte(1);
    stream.writeZynULong(definition->getUniqueId());
    stream.writeZynUWord(attribute.getId());
    attribute.serialize(stream);
}

AttributeBase* ZynObjectStructure::deserializeAttribute(ZynStream& stream)
{
    if (stream.readZynByte() == 0)
        return AttributeBase::deserializeAttribute(stream);
    DefinitionBase* found = getDefinition(stream.readZynULong());
    AttributeDefinitionBase* definition = found ? dynamic_cast<AttributeDefinitionBase*>(found) : nullptr;
    if (definition == nullptr)
        throw VornException("Serialization error : Attribute definition not found.");
    unsigned short id =
        stream.getProperty(PROPERTY_VERSION_ID) >= 9 ? stream.readZynUWord() : definition->getId();
    std::unique_ptr<AttributeBase> attribute(definition->createAttribute(id, ZynString()));
    attribute->deserialize(stream);
    return attribute.release();
}

ZynObject* ZynObjectStructure::getParentObject() const
{
    if (parentObject == nullptr)
        throw ParentPoNotSetException();
    return parentObject;
}

void ZynObjectStructure::onSV(bool begin, unsigned short svId, const ZynString& name, const ZynString& alias,
                              SVDefinitionBase* definition, MemberInfo& memberInfo)
{
    ZynObject* object = getParentObject();
    if (begin) {
        inSV = true;
        enumTexts.clear();
        std::unique_ptr<SVBase> sv(dynamicSvNames ? definition->createSV(svId)
                                                  : definition->createSV(svId, name, alias));
        SVBase* added = sv.get();
        // The object owns the state variable once it took it.
        if (dynamicSvNames) {
            object->addSV(added);
            sv.release();
        } else {
            object->addSV(added, name);
            sv.release();
            if (!alias.empty())
                object->addSVAlias(added, alias);
        }
        if (inInput)
            object->getInput(currentPortName).addSV(svId, added->getClassId());
        else if (inOutput)
            object->getOutput(currentPortName).addSV(svId, added->getClassId());
        added->setGroupIndexes(memberInfo.getChannel(), memberInfo.getBand(), memberInfo.getSlot(),
                               memberInfo.getNumber());
        currentSvId = svId;
        return;
    }
    inSV = false;
    SVBase* sv = object->findSV(currentSvId, Admin);
    if (!enumTexts.empty() || definition->hasOwnEnums()) {
        if (!definition->hasOwnEnums())
            definition->setEnums(enumTexts);
        sv->setEnums(enumTexts);
        enumTexts.clear();
    }
    if (settings != nullptr) {
        ZynValue initial;
        if (settings->findSVValue(svId, initial) || settings->findSVValue(name, initial))
            sv->setValueFromZynValue(initial, Admin, true);
    }
}

void ZynObjectStructure::onAttribute(bool begin, unsigned short id, const ZynString& name,
                                     AttributeDefinitionBase* definition)
{
    ZynObject* object = getParentObject();
    if (begin) {
        enumTexts.clear();
        inAttribute = true;
        currentAttributeId = id;
        AttributeBase* attribute = definition->createAttribute(id, name);
        if (settings != nullptr) {
            object->addNewAttribute(attribute, *settings);
        } else {
            std::unique_ptr<AttributeBase> owned(attribute);
            object->addAttribute(attribute);
            owned.release();
        }
        return;
    }
    inAttribute = false;
    object->findAttribute(id)->setEnums(enumTexts);
    enumTexts.clear();
}

void ZynObjectStructure::onAttributeValue(double value, AttributeValueDefinition* definition)
{
    if (!inSV)
        return;
    SVBase* sv = getParentObject()->findSV(currentSvId, Admin);
    ZynValue attribute = sv->getAttributeAsZynValue(definition->getName());
    attribute.fromDouble(value);
    sv->setAttributeFromZynValue(definition->getName(), attribute, Admin);
}

void ZynObjectStructure::onAttributeValue(const ZynString& text, AttributeValueDefinition* definition)
{
    if (!inSV)
        return;
    SVBase* sv = getParentObject()->findSV(currentSvId, Admin);
    ZynValue attribute = sv->getAttributeAsZynValue(definition->getName());
    attribute.fromString(text);
    sv->setAttributeFromZynValue(definition->getName(), attribute, Admin);
}

void ZynObjectStructure::onParameterValue(unsigned int daId, DAParameterIndex index,
                                          DAParameterValueDefinitionBase* definition)
{
    DeviceAbstraction* da = getParentObject()->findDeviceAbstraction(daId);
    unsigned int parameterId = da->findParameter(definition->getParameter());
    definition->setParameter(da, parameterId, index);
}

void ZynObjectStructure::onEnum(const ZynString& text, EnumDefinition*) { enumTexts.push_back(text); }

DeviceAbstraction* ZynObjectStructure::findInAncestors(const ZynString& name) const
{
    for (ZynObject* object = getParentObject(); object != nullptr;) {
        if (object->hasDeviceAbstraction(name))
            return object->findDeviceAbstraction(name);
        if (!object->hasParent() || object->getParentObject() == object)
            break;
        object = object->getParentObject();
    }
    return nullptr;
}

void ZynObjectStructure::onDA(bool begin, unsigned int daId, const ZynString& name, DADefinition* definition)
{
    ZynObject* object = getParentObject();
    static const ZynObjectSettings noSettings;
    const auto& properties = (settings ? *settings : noSettings).getDAProperties(name);
    auto ref = properties.find("ref");
    if (ref != properties.end()) {
        if (begin) {
            if (DeviceAbstraction* da = findInAncestors(ref->second.toString()))
                object->addDeviceAbstractionReference(daId, name, da, false);
        }
        return;
    }
    if (!begin) {
        object->findDeviceAbstraction(daId)->optionsInit();
        currentDaId = 0;
        inDA = false;
        return;
    }
    LocalDeviceAbstractionAddress address(object->getLocalAddress(), daId);
    DeviceAbstraction* existing = nullptr;
    if (deviceAbstractions != nullptr) {
        auto found = deviceAbstractions->find(address);
        if (found != deviceAbstractions->end())
            existing = found->second;
    }
    if (existing != nullptr) {
        existing->setParentPO(object);
        existing->setName(name);
        existing->addInstanceProperties(properties);
        object->addDeviceAbstractionReference(daId, name, existing, false);
    } else if (daFactory != nullptr) {
        std::unique_ptr<DeviceAbstraction> created(
            definition->getType() == 0
                ? daFactory->CreateDeviceAbstraction(definition->getTypeName(), daId, name, definition, object,
                                                     properties)
                : daFactory->CreateDeviceAbstraction(definition->getType(), daId, name, definition, object,
                                                     properties));
        if (created) {
            created->setParentPO(object);
            created->addInstanceProperties(properties);
            object->addDeviceAbstractionReference(daId, name, created.get(), true);
            created.release();
        }
    }
    currentDaId = daId;
    inDA = true;
}

void ZynObjectStructure::onDAReference(unsigned int daId, const ZynString& name, const ZynString& referencedName,
                                       DAReferenceDefinition*)
{
    if (DeviceAbstraction* da = findInAncestors(referencedName))
        getParentObject()->addDeviceAbstractionReference(daId, name, da, false);
}

void ZynObjectStructure::onBinding(unsigned short svId, unsigned int daId, DAParameterIndex index,
                                   BindingDefinition* definition)
{
    getParentObject()->bind(svId, daId, definition->getParameter(), definition->getScript(),
                            definition->getRawCopy(), definition->getOnChange(), index);
}

void ZynObjectStructure::onInput(bool begin, const ZynString& name, InputDefinition* definition)
{
    if (begin) {
        currentPortName = name;
        getParentObject()->addInput(ZynObjectPort(name, definition->getPortType(), definition));
    }
    inInput = begin;
}

void ZynObjectStructure::onOutput(bool begin, const ZynString& name, OutputDefinition* definition)
{
    if (begin) {
        currentPortName = name;
        getParentObject()->addOutput(ZynObjectPort(name, definition->getPortType(), definition));
    }
    inOutput = begin;
}

void ZynObjectStructure::onLayout(bool begin, LayoutDefinition* definition)
{
    if (begin)
        layout = DALayout(static_cast<LayoutType>(definition->getLayoutType()));
    else
        getParentObject()->addWiring(layout);
}

void ZynObjectStructure::onFromInput(const ZynString& name, FromInputDefinition* definition)
{
    layout.addElement(name, definition, DAParameterIndex(0, 0));
}

void ZynObjectStructure::onToOutput(const ZynString& name, ToOutputDefinition* definition)
{
    layout.addElement(name, definition, DAParameterIndex(0, 0));
}

void ZynObjectStructure::onLayoutDA(const ZynString& name, LayoutDADefinition* definition, DAParameterIndex index)
{
    layout.addElement(name, definition, index);
}

void ZynObjectStructure::onToDA(const ZynString& name, ToDADefinition* definition, DAParameterIndex index)
{
    layout.addElement(name, definition, index);
}

void ZynObjectStructure::onFromDA(const ZynString& name, FromDADefinition* definition, DAParameterIndex index)
{
    layout.addElement(name, definition, index);
}

void ZynObjectStructure::onPO(bool begin, const ZynString& name, ZynObjectDefinition* definition)
{
    inPO = begin;
    if (begin)
        return;
    ZynObject* object = getParentObject();
    LocalObjectAddress address = object->getLocalAddress();
    VD* vd = object->getDevice().getNode()->findVD(address.vd, Admin);
    unsigned int id = object->getObjectId() + 1;
    while (vd->hasProcessingObject(id, Admin))
        ++id;
    std::unique_ptr<ZynObject> child(
        ZynObjectFactory::createProcessingObject(id, definition->getClassID(), name, true));
    object->addChildPO(child.get());
    ZynObject* added = child.release();
    added->init(ZynObjectSettings());
}

void ZynObjectStructure::onPropertyInstance(const ZynString& name, ZynValue& value, PropertyInstanceDefinitionBase*)
{
    ZynObject* object = getParentObject();
    if (inDA)
        object->findDeviceAbstraction(currentDaId)->setInstanceProperty(name, value);
    else if (inInput)
        object->getInput(currentPortName).setInstanceProperty(name, value);
    else if (inOutput)
        object->getOutput(currentPortName).setInstanceProperty(name, value);
    else if (inAttribute)
        object->findAttribute(currentAttributeId)->setInstanceProperty(name, value);
    else
        object->setInstanceProperty(name, value);
}

}

namespace {
// The factories build a plain structure for a class that has none of its own.
Vorn::FrameworkServiceRegistration classStructureService(
    Vorn::FrameworkService::ClassStructure,
    [] {
        if (!Vorn::ZynObjectFactory::hasDefaultStructureMaker())
            Vorn::ZynObjectFactory::setDefaultStructureMaker([] { return new Vorn::ZynObjectStructure(); });
    },
    nullptr);
}

// Keeps this file, and so the service above, in every program linking the structure layer.
extern "C" void vantle_services_framework_structure() {}
