#include "app/products/AnalogOutput.h"

#include "drivers/FPGA.h"
#include "framework/objects/SVBase.h"

using Vorn::Admin;

AnalogOutput::AnalogOutput(unsigned short classId)
    : Vorn::ZynObject(classId)
{
}

AnalogOutput::AnalogOutput(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                           const Vorn::ZynObjectStructureBase& structure)
    : Vorn::ZynObject(objectId, classId, name, structure)
    , router(new dspRouter(FPGA::getFPGAInstance(), 64))
{
}

AnalogOutput::~AnalogOutput()
{
    delete router;
}

void AnalogOutput::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    Vorn::ZynObject::onSVChange(sv, changed, origin);
    setNewAnalogSource(static_cast<unsigned int>(sv.getValueAsUnits(Admin, false)), sv.getId());
}

void AnalogOutput::setNewAnalogSource(unsigned int source, unsigned int output)
{
    // The router's maps hold 24 outputs each way.
    if (!router || source < 1 || source > kOutputs || output >= kOutputs)
        return;
    router->setAnalogOutputSource(static_cast<std::uint8_t>(source - 1), static_cast<std::uint8_t>(output));
}
