#include "framework/objects/ZynInterface.h"

#include "framework/objects/AttributeBase.h"
#include "framework/objects/Device.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"

namespace Vorn {

ZynInterface::ZynInterface(Device& device, ZynInterfaceDebugAssertion* assertion)
    : device(device)
    , assertion(assertion ? assertion : &defaultAssertion)
{
}

ZynObject* ZynInterface::object(const LocalObjectAddress& address, const GlobalAddress& requester)
{
    return device.getNode()->findObject(address, requester);
}

SVBase* ZynInterface::sv(const LocalSVAddress& address, const GlobalAddress& requester)
{
    return device.getNode()->findSV(address, requester);
}

SVBase* ZynInterface::settableSV(const LocalSVAddress& address, const GlobalAddress& requester)
{
    ZynObject* owner = object(address, requester);
    SVBase* found = owner->findSV(address.svId, requester);
    if (!owner->checkSVPermissions(requester, address.svId, 0x20000))
        throw SecurityException("user cannot set sv");
    return found;
}

bool ZynInterface::isSecret(const LocalAttributeAddress& address) const
{
    return address.vd == 0 && address.object == 0 && Node::isSecretAttribute(address.attributeId);
}

VenueTable& ZynInterface::getVenueTable()
{
    check();
    return device.getNode()->getVenueTable();
}

void ZynInterface::enableValidation(bool on)
{
    check();
    device.getNode()->enableValidation(on);
}

void ZynInterface::enableNodeSVs(bool enable, bool includeChildren)
{
    check();
    device.getNode()->enableSVs(enable, includeChildren);
}

void ZynInterface::setNodeAddress(unsigned short address)
{
    check();
    check();
    device.getNode()->setNodeAddress(address);
}

unsigned short ZynInterface::getNodeAddress()
{
    check();
    check();
    return device.getNode()->getNodeAddress();
}

void ZynInterface::storeVenueTableLocalAction(unsigned short venueRecallId, unsigned short localRecallId,
                                              unsigned char vdId, LocalAction::LOCAL_ACTION_TYPE action)
{
    check();
    VenueTable& table = device.getNode()->getVenueTable();
    if (table.getRecallDataType() != UWORD) {
        table.removeAll();
        table.setRecallDataType(UWORD);
    }
    LocalAction local(localRecallId, ZynString(), vdId, action);
    table.addLocalAction(venueRecallId, local);
}

void ZynInterface::storeVenueTableLocalAction(unsigned short venueRecallId, const ZynString& localRecallString,
                                              unsigned char vdId, LocalAction::LOCAL_ACTION_TYPE action)
{
    check();
    VenueTable& table = device.getNode()->getVenueTable();
    if (table.getRecallDataType() != STRING) {
        table.removeAll();
        table.setRecallDataType(STRING);
    }
    LocalAction local(0, localRecallString, vdId, action);
    table.addLocalAction(venueRecallId, local);
}

bool ZynInterface::vdExists(const ZynString& name, const GlobalAddress& requester)
{
    check();
    return device.getNode()->hasVD(name, requester, true);
}

bool ZynInterface::vdExists(unsigned char vdId, const GlobalAddress& requester)
{
    check();
    return device.getNode()->hasVD(vdId, requester);
}

unsigned char ZynInterface::getVDId(const ZynString& name, const GlobalAddress& requester)
{
    check();
    return device.getNode()->findVD(name, requester, true)->getVDId();
}

void ZynInterface::getVDIds(std::vector<unsigned char>& ids, const GlobalAddress& requester)
{
    check();
    device.getNode()->getVDIds(ids, requester);
}

unsigned short ZynInterface::getVDClassId(unsigned char vdId)
{
    check();
    return device.getNode()->findVD(vdId, Admin)->getClassId();
}

bool ZynInterface::poExists(const LocalObjectAddress& address, const GlobalAddress& requester)
{
    check();
    return device.getNode()->poExists(address, requester);
}

bool ZynInterface::poExists(const LocalObjectAddress& parent, const ZynString& name, const GlobalAddress& requester)
{
    check();
    check();
    if (!device.getNode()->poExists(parent, requester))
        return false;
    return object(parent, Admin)->hasProcessingObject(name, requester, true);
}

ZynString ZynInterface::getPOName(const LocalObjectAddress& address, const GlobalAddress& requester)
{
    check();
    return object(address, requester)->getName();
}

unsigned short ZynInterface::getObjectClassId(unsigned int packedAddress)
{
    check();
    return object(LocalObjectAddress(packedAddress), Admin)->getClassId();
}

unsigned short ZynInterface::getPOObjectClassId(const LocalObjectAddress& address, const GlobalAddress&)
{
    check();
    return object(address, Admin)->getClassId();
}

void ZynInterface::getPOObjectIds(const LocalObjectAddress& address, std::vector<unsigned int>& ids,
                                  const GlobalAddress& requester)
{
    check();
    object(address, Admin)->getObjectIds(ids, requester);
}

LocalObjectAddress ZynInterface::getPOChildObjectAddress(const LocalObjectAddress& parent, const ZynString& name,
                                                         const GlobalAddress& requester)
{
    check();
    ZynObject* child = object(parent, requester)->findChildObject(name, requester, true);
    return LocalObjectAddress(parent.vd, child->getObjectId());
}

void ZynInterface::getPOSVIds(const LocalObjectAddress& address, std::vector<unsigned short>& ids,
                              const GlobalAddress& requester)
{
    check();
    object(address, Admin)->getSVIds(ids, requester);
}

void ZynInterface::getPOSensorSVIds(const LocalObjectAddress& address, std::vector<unsigned short>& ids,
                                    const GlobalAddress& requester)
{
    check();
    object(address, Admin)->getSensorSVIds(ids, requester);
}

void ZynInterface::getPOAttributeIds(const LocalObjectAddress& address, std::vector<unsigned short>& ids,
                                     const GlobalAddress& requester)
{
    check();
    object(address, Admin)->getAttributeIds(ids, requester);
}

void ZynInterface::getPODeviceAbstractionIds(const LocalObjectAddress& address, std::vector<unsigned int>& ids)
{
    check();
    object(address, Admin)->getDeviceAbstractionIds(ids);
}

void ZynInterface::addPOCallback(const LocalObjectAddress& address, ObjectCallback* callback,
                                 const GlobalAddress& requester)
{
    check();
    object(address, requester)->addCallback(callback);
}

void ZynInterface::removePOCallback(const LocalObjectAddress& address, ObjectCallback* callback,
                                    const GlobalAddress& requester)
{
    check();
    object(address, requester)->removeCallback(callback);
}

bool ZynInterface::svExists(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return device.getNode()->svExists(address, requester);
}

bool ZynInterface::svExists(const LocalObjectAddress& address, const ZynString& name, const GlobalAddress& requester)
{
    check();
    check();
    if (!device.getNode()->poExists(address, Admin))
        return false;
    return object(address, Admin)->hasSV(name, requester, true);
}

LocalSVAddress ZynInterface::getSVAddress(const LocalObjectAddress& address, const ZynString& name,
                                          const GlobalAddress& requester)
{
    check();
    return LocalSVAddress(address, object(address, Admin)->findSV(name, requester, true));
}

ZynString ZynInterface::getSVName(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getName();
}

unsigned short ZynInterface::getSvClassId(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getClassId();
}

bool ZynInterface::isSVSensor(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->isSensor();
}

bool ZynInterface::isSVEnabled(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->isEnabled();
}

void ZynInterface::setSVEnabled(const LocalSVAddress& address, bool enabled, const GlobalAddress& requester)
{
    check();
    settableSV(address, requester)->setEnabled(enabled, requester);
}

void ZynInterface::enableSV(const LocalSVAddress& address, bool enabled, const GlobalAddress& requester)
{
    setSVEnabled(address, enabled, requester);
}

bool ZynInterface::isSVLocked(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    ZynObject* owner = object(address, requester);
    return owner->isSVLocked(*owner->findSV(address.svId, requester), requester);
}

bool ZynInterface::canSVBeLocked(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    ZynObject* owner = object(address, requester);
    SVBase* found = owner->findSV(address.svId, requester);
    if (!owner->checkSVPermissions(requester, address.svId, 0x20000))
        return false;
    return !owner->isSVLocked(*found, requester);
}

const std::vector<ZynString>& ZynInterface::getSVEnums(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getEnums();
}

std::vector<ZynValue> ZynInterface::getSVSuggestedScaleMarks(const LocalSVAddress& address,
                                                             const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getSuggestedScaleMarks();
}

void ZynInterface::startSVSensorRead(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    sv(address, requester)->startSensorRead();
}

void ZynInterface::setSVValueFromZynValue(const LocalSVAddress& address, const ZynValue& value,
                                          const GlobalAddress& requester)
{
    check();
    sv(address, requester)->setValueFromZynValue(value, requester, true);
}

void ZynInterface::setSVValueFromString(const LocalSVAddress& address, const ZynString& text,
                                        const GlobalAddress& requester)
{
    check();
    sv(address, requester)->setValueFromString(text, requester, true);
}

void ZynInterface::setSVValueFromUnits(const LocalSVAddress& address, double units, const GlobalAddress& requester)
{
    check();
    sv(address, requester)->setValueFromUnits(units, requester, true);
}

void ZynInterface::setSVValueFromNormalized(const LocalSVAddress& address, double fraction,
                                            const GlobalAddress& requester)
{
    check();
    sv(address, requester)->setValueFromNormalized(fraction, requester, true);
}

void ZynInterface::bumpSVValueFromUnits(const LocalSVAddress& address, double units, const GlobalAddress& requester)
{
    check();
    sv(address, requester)->bumpValueFromUnits(units, requester, true);
}

void ZynInterface::bumpSVValueFromString(const LocalSVAddress& address, const ZynString& text,
                                         const GlobalAddress& requester)
{
    check();
    sv(address, requester)->bumpValueFromString(text, requester, true);
}

void ZynInterface::bumpSVValueFromNormalized(const LocalSVAddress& address, double fraction,
                                             const GlobalAddress& requester)
{
    check();
    sv(address, requester)->bumpValueFromNormalized(fraction, requester, true);
}

void ZynInterface::bumpSVFromSteps(const LocalSVAddress& address, int steps, const GlobalAddress& requester)
{
    check();
    sv(address, requester)->bumpValueFromSteps(steps, requester, true);
}

ZynValue ZynInterface::getSVValueAsZynValue(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getValueAsZynValue(Admin, true);
}

ZynString ZynInterface::getSVValueAsString(const LocalSVAddress& address, const GlobalAddress& requester,
                                           const ControlLawStringFormat& format)
{
    check();
    return sv(address, requester)->getValueAsString(Admin, format, true);
}

double ZynInterface::getSVValueAsUnits(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getValueAsUnits(Admin, true);
}

double ZynInterface::getSVValueAsNormalized(const LocalSVAddress& address, const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getValueAsNormalized(Admin, true);
}

ZynValue ZynInterface::getSVZynValueFromString(const LocalSVAddress& address, const ZynString& text,
                                               const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getZynValueFromString(text);
}

ZynValue ZynInterface::getSVZynValueFromUnits(const LocalSVAddress& address, double units,
                                              const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getZynValueFromUnits(units);
}

ZynValue ZynInterface::getSVZynValueFromNormalized(const LocalSVAddress& address, double fraction,
                                                   const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getZynValueFromNormalized(fraction);
}

double ZynInterface::getSVUnitsFromZynValue(const LocalSVAddress& address, const ZynValue& value,
                                            const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getUnitsFromZynValue(value);
}

ZynString ZynInterface::getSVStringFromZynValue(const LocalSVAddress& address, const ZynValue& value,
                                                const GlobalAddress& requester, const ControlLawStringFormat& format)
{
    check();
    return sv(address, requester)->getStringFromZynValue(value, format);
}

double ZynInterface::getSVNormalizedFromZynValue(const LocalSVAddress& address, const ZynValue& value,
                                                 const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getNormalizedFromZynValue(value);
}

void ZynInterface::setSVAttributeFromZynValue(const LocalSVAddress& address, const ZynString& name, ZynValue& value,
                                              const GlobalAddress& requester)
{
    check();
    settableSV(address, requester)->setAttributeFromZynValue(name, value, requester);
}

void ZynInterface::setSVAttributeFromZynValue(const LocalSVAddress& address, unsigned short id, ZynValue& value,
                                              const GlobalAddress& requester)
{
    check();
    settableSV(address, requester)->setAttributeFromZynValue(id, value, requester);
}

ZynValue ZynInterface::getSVAttributeAsZynValue(const LocalSVAddress& address, const ZynString& name,
                                                const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getAttributeAsZynValue(name);
}

ZynValue ZynInterface::getSVAttributeAsZynValue(const LocalSVAddress& address, unsigned short id,
                                                const GlobalAddress& requester)
{
    check();
    return sv(address, requester)->getAttributeAsZynValue(id);
}

bool ZynInterface::attributeExists(const LocalObjectAddress& address, const ZynString& name,
                                   const GlobalAddress& requester)
{
    check();
    check();
    if (!device.getNode()->poExists(address, requester))
        return false;
    return object(address, requester)->hasAttribute(name);
}

bool ZynInterface::attributeExists(const LocalAttributeAddress& address, const GlobalAddress& requester)
{
    check();
    check();
    if (!device.getNode()->poExists(address, requester))
        return false;
    return object(address, requester)->hasAttribute(address.attributeId);
}

LocalAttributeAddress ZynInterface::getAttributeAddress(const LocalObjectAddress& address, const ZynString& name,
                                                        const GlobalAddress& requester)
{
    check();
    return LocalAttributeAddress(address, object(address, requester)->findAttribute(name));
}

void ZynInterface::setAttributeValueFromZynValue(const LocalAttributeAddress& address, const ZynValue& value,
                                                 const GlobalAddress& requester)
{
    check();
    object(address, requester)->setAttributeValueFromZynValue(address.attributeId, value, requester);
}

void ZynInterface::setAttributeValueFromString(const LocalAttributeAddress& address, const ZynString& text,
                                               const GlobalAddress& requester)
{
    check();
    object(address, requester)->setAttributeValueFromString(address.attributeId, text, requester);
}

ZynValue ZynInterface::getAttributeValueAsZynValue(const LocalAttributeAddress& address,
                                                   const GlobalAddress& requester)
{
    check();
    AttributeBase* attribute = device.getNode()->findAttribute(address, requester);
    if (isSecret(address))
        return ZynValue(ZynBlock());
    return attribute->getValueAsZynValue();
}

ZynString ZynInterface::getAttributeValueAsString(const LocalAttributeAddress& address,
                                                  const GlobalAddress& requester)
{
    check();
    AttributeBase* attribute = device.getNode()->findAttribute(address, requester);
    if (isSecret(address))
        return ZynString();
    return attribute->getValueAsString();
}

ZynString ZynInterface::getAttributeName(const LocalAttributeAddress& address, const GlobalAddress& requester)
{
    check();
    return device.getNode()->findAttribute(address, requester)->getName();
}

LocalDeviceAbstractionAddress ZynInterface::getDAAddress(const LocalObjectAddress& address, const ZynString& name,
                                                         const GlobalAddress& requester)
{
    check();
    return LocalDeviceAbstractionAddress(address, object(address, requester)->findDeviceAbstractionId(name));
}

ZynString ZynInterface::getDAName(const LocalDeviceAbstractionAddress& address, const GlobalAddress& requester)
{
    check();
    return object(address, requester)->findDeviceAbstraction(address.daId)->getName();
}

void ZynInterface::getDAParameterIds(const LocalDeviceAbstractionAddress& address, std::vector<unsigned int>& ids,
                                     const GlobalAddress& requester)
{
    check();
    for (const auto& entry : object(address, requester)->findDeviceAbstraction(address.daId)->getParameterMap())
        ids.push_back(entry.first);
}

ZynValue ZynInterface::getDAParameterValueAsZynValue(const LocalDeviceAbstractionAddress& address,
                                                     unsigned int parameterId, const DAParameterIndex& index,
                                                     const GlobalAddress& requester)
{
    check();
    return object(address, requester)->findDeviceAbstraction(address.daId)->getParameterAsZynValue(parameterId, index);
}

DAParameterIndex ZynInterface::getDAParameterDimensions(const LocalDeviceAbstractionAddress& address,
                                                        unsigned int parameterId, const GlobalAddress& requester)
{
    check();
    DAParameterBase& parameter =
        object(address, requester)->findDeviceAbstraction(address.daId)->getParameterBase(parameterId);
    return DAParameterIndex(parameter.getWidth(), parameter.getHeight());
}

ZynString ZynInterface::getDAParameterName(const LocalDeviceAbstractionAddress& address, unsigned int parameterId,
                                           const GlobalAddress& requester)
{
    check();
    return object(address, requester)->findDeviceAbstraction(address.daId)->getParameterBase(parameterId).getName();
}

}
