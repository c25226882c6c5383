#pragma once
// The façade through which the console and the network agent reach a device's object model
// by local address, on behalf of a requester.
#include "framework/core/Address.h"
#include "framework/core/DAParameterIndex.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/VenueTable.h"

#include <vector>

namespace Vorn {

class ControlLawStringFormat;
class Device;
class ObjectCallback;
class SVBase;
class ZynObject;

class ZynInterfaceDebugAssertion {
public:
    virtual void doCheck() {}

protected:
    ~ZynInterfaceDebugAssertion() = default;
};

class ZynInterface {
public:
    ZynInterface(Device& device, ZynInterfaceDebugAssertion* assertion);

    Device& getDevice() const { return device; }

    VenueTable& getVenueTable();
    void enableValidation(bool on);
    void enableNodeSVs(bool enable, bool includeChildren);
    void setNodeAddress(unsigned short address);
    unsigned short getNodeAddress();
    void storeVenueTableLocalAction(unsigned short venueRecallId, unsigned short localRecallId, unsigned char vdId,
                                    LocalAction::LOCAL_ACTION_TYPE action);
    void storeVenueTableLocalAction(unsigned short venueRecallId, const ZynString& localRecallString,
                                    unsigned char vdId, LocalAction::LOCAL_ACTION_TYPE action);

    bool vdExists(const ZynString& name, const GlobalAddress& requester);
    bool vdExists(unsigned char vdId, const GlobalAddress& requester);
    unsigned char getVDId(const ZynString& name, const GlobalAddress& requester);
    void getVDIds(std::vector<unsigned char>& ids, const GlobalAddress& requester);
    unsigned short getVDClassId(unsigned char vdId);

    bool poExists(const LocalObjectAddress& address, const GlobalAddress& requester);
    bool poExists(const LocalObjectAddress& parent, const ZynString& name, const GlobalAddress& requester);
    ZynString getPOName(const LocalObjectAddress& address, const GlobalAddress& requester);
    unsigned short getObjectClassId(unsigned int packedAddress);
    unsigned short getPOObjectClassId(const LocalObjectAddress& address, const GlobalAddress& requester);
    void getPOObjectIds(const LocalObjectAddress& address, std::vector<unsigned int>& ids,
                        const GlobalAddress& requester);
    LocalObjectAddress getPOChildObjectAddress(const LocalObjectAddress& parent, const ZynString& name,
                                               const GlobalAddress& requester);
    void getPOSVIds(const LocalObjectAddress& address, std::vector<unsigned short>& ids,
                    const GlobalAddress& requester);
    void getPOSensorSVIds(const LocalObjectAddress& address, std::vector<unsigned short>& ids,
                          const GlobalAddress& requester);
    void getPOAttributeIds(const LocalObjectAddress& address, std::vector<unsigned short>& ids,
                           const GlobalAddress& requester);
    void getPODeviceAbstractionIds(const LocalObjectAddress& address, std::vector<unsigned int>& ids);
    void addPOCallback(const LocalObjectAddress& address, ObjectCallback* callback, const GlobalAddress& requester);
    void removePOCallback(const LocalObjectAddress& address, ObjectCallback* callback,
                          const GlobalAddress& requester);

    bool svExists(const LocalSVAddress& address, const GlobalAddress& requester);
    bool svExists(const LocalObjectAddress& address, const ZynString& name, const GlobalAddress& requester);
    LocalSVAddress getSVAddress(const LocalObjectAddress& address, const ZynString& name,
                                const GlobalAddress& requester);
    ZynString getSVName(const LocalSVAddress& address, const GlobalAddress& requester);
    unsigned short getSvClassId(const LocalSVAddress& address, const GlobalAddress& requester);
    bool isSVSensor(const LocalSVAddress& address, const GlobalAddress& requester);
    bool isSVEnabled(const LocalSVAddress& address, const GlobalAddress& requester);
    // Needs the set permission (0x20000) on the state variable.
    void setSVEnabled(const LocalSVAddress& address, bool enabled, const GlobalAddress& requester);
    void enableSV(const LocalSVAddress& address, bool enabled, const GlobalAddress& requester);
    bool isSVLocked(const LocalSVAddress& address, const GlobalAddress& requester);
    bool canSVBeLocked(const LocalSVAddress& address, const GlobalAddress& requester);
    const std::vector<ZynString>& getSVEnums(const LocalSVAddress& address, const GlobalAddress& requester);
    std::vector<ZynValue> getSVSuggestedScaleMarks(const LocalSVAddress& address, const GlobalAddress& requester);
    void startSVSensorRead(const LocalSVAddress& address, const GlobalAddress& requester);

    void setSVValueFromZynValue(const LocalSVAddress& address, const ZynValue& value, const GlobalAddress& requester);
    void setSVValueFromString(const LocalSVAddress& address, const ZynString& text, const GlobalAddress& requester);
    void setSVValueFromUnits(const LocalSVAddress& address, double units, const GlobalAddress& requester);
    void setSVValueFromNormalized(const LocalSVAddress& address, double fraction, const GlobalAddress& requester);
    void bumpSVValueFromUnits(const LocalSVAddress& address, double units, const GlobalAddress& requester);
    void bumpSVValueFromString(const LocalSVAddress& address, const ZynString& text, const GlobalAddress& requester);
    void bumpSVValueFromNormalized(const LocalSVAddress& address, double fraction, const GlobalAddress& requester);
    void bumpSVFromSteps(const LocalSVAddress& address, int steps, const GlobalAddress& requester);

    ZynValue getSVValueAsZynValue(const LocalSVAddress& address, const GlobalAddress& requester);
    ZynString getSVValueAsString(const LocalSVAddress& address, const GlobalAddress& requester,
                                 const ControlLawStringFormat& format);
    double getSVValueAsUnits(const LocalSVAddress& address, const GlobalAddress& requester);
    double getSVValueAsNormalized(const LocalSVAddress& address, const GlobalAddress& requester);
    ZynValue getSVZynValueFromString(const LocalSVAddress& address, const ZynString& text,
                                     const GlobalAddress& requester);
    ZynValue getSVZynValueFromUnits(const LocalSVAddress& address, double units, const GlobalAddress& requester);
    ZynValue getSVZynValueFromNormalized(const LocalSVAddress& address, double fraction,
                                         const GlobalAddress& requester);
    double getSVUnitsFromZynValue(const LocalSVAddress& address, const ZynValue& value, const GlobalAddress& requester);
    ZynString getSVStringFromZynValue(const LocalSVAddress& address, const ZynValue& value,
                                      const GlobalAddress& requester, const ControlLawStringFormat& format);
    double getSVNormalizedFromZynValue(const LocalSVAddress& address, const ZynValue& value,
                                       const GlobalAddress& requester);

    // Writing a state variable's attributes needs the set permission (0x20000).
    void setSVAttributeFromZynValue(const LocalSVAddress& address, const ZynString& name, ZynValue& value,
                                    const GlobalAddress& requester);
    void setSVAttributeFromZynValue(const LocalSVAddress& address, unsigned short id, ZynValue& value,
                                    const GlobalAddress& requester);
    ZynValue getSVAttributeAsZynValue(const LocalSVAddress& address, const ZynString& name,
                                      const GlobalAddress& requester);
    ZynValue getSVAttributeAsZynValue(const LocalSVAddress& address, unsigned short id,
                                      const GlobalAddress& requester);

    bool attributeExists(const LocalObjectAddress& address, const ZynString& name, const GlobalAddress& requester);
    bool attributeExists(const LocalAttributeAddress& address, const GlobalAddress& requester);
    LocalAttributeAddress getAttributeAddress(const LocalObjectAddress& address, const ZynString& name,
                                              const GlobalAddress& requester);
    // The node manager's password attributes are set by an administrator only.
    void setAttributeValueFromZynValue(const LocalAttributeAddress& address, const ZynValue& value,
                                       const GlobalAddress& requester);
    void setAttributeValueFromString(const LocalAttributeAddress& address, const ZynString& text,
                                     const GlobalAddress& requester);
    // The node manager's password attributes read back empty.
    ZynValue getAttributeValueAsZynValue(const LocalAttributeAddress& address, const GlobalAddress& requester);
    ZynString getAttributeValueAsString(const LocalAttributeAddress& address, const GlobalAddress& requester);
    ZynString getAttributeName(const LocalAttributeAddress& address, const GlobalAddress& requester);

    LocalDeviceAbstractionAddress getDAAddress(const LocalObjectAddress& address, const ZynString& name,
                                               const GlobalAddress& requester);
    ZynString getDAName(const LocalDeviceAbstractionAddress& address, const GlobalAddress& requester);
    void getDAParameterIds(const LocalDeviceAbstractionAddress& address, std::vector<unsigned int>& ids,
                           const GlobalAddress& requester);
    ZynValue getDAParameterValueAsZynValue(const LocalDeviceAbstractionAddress& address, unsigned int parameterId,
                                           const DAParameterIndex& index, const GlobalAddress& requester);
    DAParameterIndex getDAParameterDimensions(const LocalDeviceAbstractionAddress& address, unsigned int parameterId,
                                              const GlobalAddress& requester);
    ZynString getDAParameterName(const LocalDeviceAbstractionAddress& address, unsigned int parameterId,
                                 const GlobalAddress& requester);

private:
    class DefaultAssertion : public ZynInterfaceDebugAssertion {
    };

    void check() { assertion->doCheck(); }
    SVBase* sv(const LocalSVAddress& address, const GlobalAddress& requester);
    SVBase* settableSV(const LocalSVAddress& address, const GlobalAddress& requester);
    ZynObject* object(const LocalObjectAddress& address, const GlobalAddress& requester);
    bool isSecret(const LocalAttributeAddress& address) const;

    Device& device;
    ZynInterfaceDebugAssertion* assertion;
    DefaultAssertion defaultAssertion;
};

}
