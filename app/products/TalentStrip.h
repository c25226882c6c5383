#pragma once
// The talent channel strip (class 1914): every state variable, block and binding comes from
// its class file; the object keeps the delay times of its two outputs, "Output_1_DelayTime"
// and "Output_2_DelayTime", equal: setting either one sets the other.
#include "framework/objects/ZynObject.h"

class TalentStrip : public Vorn::ZynObject {
public:
    static const Vorn::ZynString CLASS_NAME;
    static constexpr unsigned short CLASS_ID = 1914;

    using ZynObject::ZynObject;

    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;

private:
    // Set while one delay copies itself to the other, shared by every talent strip.
    static bool coupling;
};
