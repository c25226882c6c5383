#pragma once
// Source matrix, class 114: a "CMixer" module used as a source selector. Parameter 1
// (ULong, one element per output) names the input feeding output x; a change writes the
// whole row x of "Gain": 0 at the selected input's column, -1000 at every other of the
// `inputCount` columns (a selection past the last input silences the row). Creation
// properties "inputs" (the DA property, which must be a UByte; default 1) and "outputs"
// (default 1).
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneSourceMatrix : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 114;
    static constexpr float kSilent = -1000.0f;
    static const Table kTable;

    DAKelverstoneSourceMatrix(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                              Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneSourceMatrix(Vorn::DeviceAbstractionDefinition* definition);

    void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                 Kelverstone::String& modulePath) override;

    unsigned int getInputCount() const { return inputCount; }

protected:
    bool sendSpecial(unsigned int number, const Vorn::DAParameterIndex& index) override;

private:
    unsigned int inputCount = 0;
};

}
