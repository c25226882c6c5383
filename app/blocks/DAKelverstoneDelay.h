#pragma once
// Delay block (class 120): one "CDelay" module. Parameter 1 "Bypass" (element (0, 0), to
// module (0, 0)) and parameter 2 "Delay Time" (seconds; element x sent times 1000, in ms,
// to module column x of row 0). Creation properties "channels" (default 1, truncated) and
// "maxDelayTimeMs" (default 1, as float); the delay is not limited against the latter.
#include "app/blocks/DAKelverstone.h"

namespace VornKelverstone {

class DAKelverstoneDelay : public DAKelverstone {
public:
    static constexpr unsigned int kClassId = 120;
    static constexpr unsigned int kBypass = blockParameterId(kClassId, 1);
    static constexpr unsigned int kDelayTime = blockParameterId(kClassId, 2);

    explicit DAKelverstoneDelay(Vorn::DeviceAbstractionDefinition* definition);
    DAKelverstoneDelay(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                       Vorn::DeviceAbstractionDefinition* definition);

    void parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                             bool changed) override;
    void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                 Kelverstone::String& modulePath) override;
    void connect(IModuleBrowser* browser) override;

private:
    IModuleBrowser::ParamID bypassId;
    IModuleBrowser::ParamID delayTimeId;
};

}
