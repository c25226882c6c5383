#pragma once
// The digital audio bus object ("QuillfarthTrevane" 1924, "QuillfarthTrevaneOutput" 1925,
// "QuillfarthTrevaneInput" 1927): its state variables choose, for each of the bus's 64
// on-ramp slots, the local channel it carries and whether the on-ramp channel is on; the
// instance named "QuillfarthTrevane" reports the bus cables and whether the unit is the
// bus master. State variables are interpreted by id:
//   25 to 280    source of on-ramp slot (id - 232) mod 256, value = local channel + 1
//   281 to 536   enable of on-ramp channel (id - 488) mod 256, on when not 0
//   1000, 1001   sensors: cable on the bus input, on the bus output
//   1002         sensor: this unit is the bus master
// Slots and channels 64 to 255 (ids 40 to 231 and 296 to 487) do not exist on the bus:
// they are ignored, so that no register beside the on-ramp registers is written.
#include "framework/objects/ZynObject.h"

class dspRouter;

class Trevane : public Vorn::ZynObject {
public:
    static const Vorn::ZynString SENSOR_OBJECT_NAME; // "QuillfarthTrevane"

    explicit Trevane(unsigned short classId);
    Trevane(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
            const Vorn::ZynObjectStructureBase& structure);
    ~Trevane() override;

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    void startSensorRead(Vorn::SVBase& sv) override;
    using Vorn::ZynObject::startSensorRead;

    void enableOnRamp(unsigned int channel, bool on);
    void setNewOnRampSource(unsigned int source, unsigned int slot);

private:
    dspRouter* router = nullptr;
};
