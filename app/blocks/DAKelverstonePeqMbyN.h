#pragma once
// M-by-N PEQ, class 106 (not made by the unit's factory): one "CPeqMbyN" module of channels
// by bands, each channel-and-band pair a band of its own under the element path
// "Channel x Band y". Element (x, y) of a DA parameter goes to that pair's module parameter
// at (0, 0): 1 "Bypass", 2 "Frequency", 3 "Gain", 4 Q and 5 slope both to "Q" as they are,
// 6 filter type (UByte) to "Filter Type", followed by the gain, the frequency and, to "Q",
// the Q for filter type 1 and the slope for any other. Parameter 3 (Float32) gives the
// dimensions: connect looks up every pair of its width and height, five names each. An
// element outside them has no band and sends nothing. Creation properties "channels" and
// "bands" (default 1).
#include "app/blocks/DAKelverstone.h"

#include <string>
#include <vector>

namespace VornKelverstone {

class DAKelverstonePeqMbyN : public DAKelverstone {
public:
    static constexpr unsigned int kClassId = 106;

    DAKelverstonePeqMbyN(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                         Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstonePeqMbyN(Vorn::DeviceAbstractionDefinition* definition);

    void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                 Kelverstone::String& modulePath) override;
    void connect(IModuleBrowser* browser) override;
    void parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                             bool changed) override;

    // "Channel x Band y", of any length.
    static std::string elementPath(unsigned int x, unsigned int y);

private:
    static constexpr unsigned int paramId(unsigned int number) { return blockParameterId(kClassId, number); }
    // The table parameters 1 to 5 send their element to; none for the others.
    const std::vector<IModuleBrowser::ParamID>* tableOf(unsigned int parameterId) const;

    // One entry per element of parameter 3, element (x, y) at x + width * y.
    std::vector<IModuleBrowser::ParamID> bypassIds, gainIds, frequencyIds, qIds, filterTypeIds;
};

}
