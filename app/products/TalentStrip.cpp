#include "app/products/TalentStrip.h"

#include "framework/objects/SVBase.h"

const Vorn::ZynString TalentStrip::CLASS_NAME = "QuillfarthTalentChannelStrip";
bool TalentStrip::coupling = false;

void TalentStrip::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    ZynObject::onSVChange(sv, changed, origin);
    if (coupling)
        return;
    const Vorn::ZynString svName = sv.getName();
    const char* other = svName == "Output_1_DelayTime" ? "Output_2_DelayTime"
        : svName == "Output_2_DelayTime"               ? "Output_1_DelayTime"
                                                       : nullptr;
    if (!other)
        return;
    struct Guard {
        Guard() { coupling = true; }
        ~Guard() { coupling = false; }
    } guard;
    const unsigned short otherId = findSV(other, Vorn::Admin, true);
    // The delays hold their units times 100000.
    setSVValue<float>(otherId, static_cast<float>(sv.getValueAsUnits(Vorn::Admin, true) * 100000.0));
}
