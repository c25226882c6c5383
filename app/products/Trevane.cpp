#include "app/products/Trevane.h"

#include "drivers/FPGA.h"
#include "framework/objects/SVBase.h"

#include <iostream>

using Vorn::Admin;

namespace {

constexpr unsigned int kRoutingBase = 64;
constexpr unsigned int kOnRamps = 64;
constexpr unsigned short kFirstSource = 25;
constexpr unsigned short kLastSource = 280;
constexpr unsigned short kLastEnable = 536;
constexpr unsigned short kCableIn = 1000;
constexpr unsigned short kCableOut = 1001;
constexpr unsigned short kMaster = 1002;

}

const Vorn::ZynString Trevane::SENSOR_OBJECT_NAME = "QuillfarthTrevane";

Trevane::Trevane(unsigned short classId)
    : Vorn::ZynObject(classId)
{
}

Trevane::Trevane(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                 const Vorn::ZynObjectStructureBase& structure)
    : Vorn::ZynObject(objectId, classId, name, structure)
{
}

Trevane::~Trevane()
{
    delete router;
}

void Trevane::init(const Vorn::ZynObjectSettings& settings)
{
    Vorn::ZynObject::init(settings);
    delete router;
    router = new dspRouter(FPGA::getFPGAInstance(), kRoutingBase);
}

void Trevane::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    Vorn::ZynObject::onSVChange(sv, changed, origin);
    const unsigned short id = sv.getId();
    if (id < kFirstSource || id > kLastEnable)
        return;
    const double units = sv.getValueAsUnits(Admin, false);
    if (id <= kLastSource)
        setNewOnRampSource(static_cast<unsigned int>(units), id - 232u);
    else
        enableOnRamp(id - 488u, units != 0);
}

void Trevane::enableOnRamp(unsigned int channel, bool on)
{
    channel %= 256;
    if (router && channel < kOnRamps)
        router->enableTrevaneOnRamp(static_cast<std::uint8_t>(channel), on);
}

void Trevane::setNewOnRampSource(unsigned int source, unsigned int slot)
{
    slot %= 256;
    if (router && slot < kOnRamps)
        router->configTrevaneOnRamp(static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>((source - 1) % 256));
}

void Trevane::startSensorRead(Vorn::SVBase& sv)
{
    Vorn::ZynObject::startSensorRead(sv);
    if (getName() != SENSOR_OBJECT_NAME)
        return;
    std::cout << "Trevane Sensor read: " << sv.getName() << std::endl;
    FPGA& fpga = *FPGA::getFPGAInstance();
    switch (sv.getId()) {
    case kCableIn:
        setSVValue<unsigned short>(kCableIn, fpga.getTrevaneInCableStatus() ? 1 : 0);
        break;
    case kCableOut:
        setSVValue<unsigned short>(kCableOut, fpga.getTrevaneOutCableStatus() ? 1 : 0);
        break;
    case kMaster:
        setSVValue<unsigned short>(kMaster, fpga.getTrevaneMaster() ? 1 : 0);
        break;
    default:
        break;
    }
}
