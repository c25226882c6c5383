#include "sim/unit/SimulatedUnit.h"

#include "platform/core/Paths.h"


namespace sim {

const char* const SimulatedUnit::kHeldButtonsFile = "/sim/held-buttons";

SimulatedUnit::SimulatedUnit()
    : dspBus(std::make_unique<DspBus>())
    , fpgaSim(std::make_unique<FpgaSim>())
    , panelSim(std::make_unique<PanelSim>())
    , boardSim(std::make_unique<DigBoardSim>())
    , buttons(std::make_unique<PanelButtons>(kHeldButtonsFile))
{
    panelSim->start("/dev/ser3");
    boardSim->start("/dev/ser5");
    buttons->start();
}

SimulatedUnit::~SimulatedUnit()
{
    buttons->stop();
    boardSim->stop();
    panelSim->stop();
}

}
