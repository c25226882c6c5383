#pragma once
// The analog output routing object ("QuillfarthAnalogOutput", class 1926): each state
// variable stands for one analog output (its id, 0 to 23) and holds the DSP output that
// feeds it, counted from 1 (six outputs per DSP, in DSP order). Every set writes the route,
// changed or not. Ids and values outside the 24 outputs are ignored.
#include "framework/objects/ZynObject.h"

class dspRouter;

class AnalogOutput : public Vorn::ZynObject {
public:
    static constexpr unsigned int kOutputs = 24;

    explicit AnalogOutput(unsigned short classId);
    AnalogOutput(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                 const Vorn::ZynObjectStructureBase& structure);
    ~AnalogOutput() override;

    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    void setNewAnalogSource(unsigned int source, unsigned int output);

private:
    dspRouter* router = nullptr;
};
