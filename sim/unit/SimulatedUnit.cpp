#include "sim/unit/SimulatedUnit.h"

#include "platform/core/Paths.h"
#include "platform/pins/Pio.h"

#include <fstream>
#include <string>

namespace sim {

const char* const SimulatedUnit::kHeldButtonsFile = "/sim/held-buttons";

namespace {

// Reset: PIO C pin 4; System: PIO A pin 16. A held button reads low.
void holdButtons()
{
    std::ifstream in(platform::hostPath(SimulatedUnit::kHeldButtonsFile));
    std::string word;
    while (in >> word) {
        if (word == "reset")
            platform::pio::setInput(platform::pio::C, 0x10, false);
        else if (word == "system")
            platform::pio::setInput(platform::pio::A, 0x10000, false);
    }
}

}

SimulatedUnit::SimulatedUnit()
    : dspBus(std::make_unique<DspBus>())
    , fpgaSim(std::make_unique<FpgaSim>())
    , panelSim(std::make_unique<PanelSim>())
    , boardSim(std::make_unique<DigBoardSim>())
{
    panelSim->start("/dev/ser3");
    boardSim->start("/dev/ser5");
    holdButtons();
}

SimulatedUnit::~SimulatedUnit()
{
    boardSim->stop();
    panelSim->stop();
}

}
