#pragma once
// Parametric EQ, class 121: one "CPeq" module. Parameters 1 "Bypass", 2 "Frequency", 3
// "Gain" at (0, x); 4 Q, 5 slope and 6 filter type (UByte) by the band rule of
// DAKelverstone::sendEqBand ("Q", "Filter Type") at (0, x). Creation properties "channels"
// and "bands" (default 1).
//
// PEQ band, class 105 (not made by the factory): one "CPeqBand" module, the same six
// parameters and rule with every element going to (0, 0); creation property "channels".
// Parameter 3 must be Float32.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstonePeq : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 121;
    static const Table kTable;

    DAKelverstonePeq(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                     Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstonePeq(Vorn::DeviceAbstractionDefinition* definition);

protected:
    DAKelverstonePeq(const Table& table, unsigned int id, Vorn::ZynString name,
                     Vorn::DeviceAbstractionInterface& interface, Vorn::DeviceAbstractionDefinition* definition);
    DAKelverstonePeq(const Table& table, Vorn::DeviceAbstractionDefinition* definition);
    bool sendSpecial(unsigned int number, const Vorn::DAParameterIndex& index) override;
};

class DAKelverstonePeqBand : public DAKelverstonePeq {
public:
    static constexpr unsigned int kClassId = 105;
    static const Table kTable;

    DAKelverstonePeqBand(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                         Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstonePeqBand(Vorn::DeviceAbstractionDefinition* definition);

    void connect(IModuleBrowser* browser) override;

protected:
    bool sendSpecial(unsigned int number, const Vorn::DAParameterIndex& index) override;
};

}
