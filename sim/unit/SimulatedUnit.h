#pragma once
// The unit's hardware as the PC stands it in for `model`: the four DSPs on "/dev/spi1",
// the FPGA on "/dev/spi0", the front-panel controller on "/dev/ser3" and the digital
// audio board on "/dev/ser5", all inside the process. The LCD needs nothing here: its
// bus leads to the host panel, which writes "lcd/panel.png" under the root.
//
// The front panel prints every LED it is told to set ("Panel LED <n> code 0x<code>").
//
// The front-panel Reset and System buttons follow the file "/sim/held-buttons" under the
// root (sim/panel/PanelButtons): a button it names is held, from power-up on; rewriting
// the file presses and releases buttons of the running program.
//
// The file "/sim/room", read at start-up, scripts the room that the calibration's two
// measuring modules hear, wherever a design places them (sim/dsp/MeasuringRoom: one
// measurement a line); the room moves on one step with every request a DSP answers.
//
// The file "/sim/fixture" tells what the manufacturing test fixture connects and which
// faults it shows, followed the same way: "bus-in" and "bus-out" plug the digital audio
// bus cables, "house-96k" feeds 96 kHz to the house clock input, "aes-in" a clock to the AES
// input. The faults: "ram-fault" makes a RAM cell read back wrong, "memory-unreadable"
// hides the free memory, "dsp1-fault" to "dsp4-fault" fail that DSP's memory check,
// "adc-fault" keeps the ADCs from reporting ready, "panel-unplugged" silences the front
// panel and "board-unplugged" the digital audio board.
#include "sim/digboard/DigBoardSim.h"
#include "sim/dsp/MeasuringRoom.h"
#include "sim/dspbus/DspBus.h"
#include "sim/fpga/FpgaSim.h"
#include "sim/panel/PanelButtons.h"
#include "sim/panel/PanelSim.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class SimulatedUnit {
public:
    static const char* const kHeldButtonsFile; // "/sim/held-buttons"
    static const char* const kFixtureFile;     // "/sim/fixture"
    static const char* const kRoomFile;        // "/sim/room"

    // Attaches every simulated peer; the platform root must be set first.
    SimulatedUnit();
    ~SimulatedUnit();
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    DspBus& dsps() { return *dspBus; }
    FpgaSim& fpga() { return *fpgaSim; }
    PanelSim& panel() { return *panelSim; }
    DigBoardSim& digitalBoard() { return *boardSim; }

private:
    std::unique_ptr<DspBus> dspBus;
    std::unique_ptr<FpgaSim> fpgaSim;
    std::unique_ptr<PanelSim> panelSim;
    std::unique_ptr<DigBoardSim> boardSim;
    std::unique_ptr<PanelButtons> buttons;
    std::array<std::atomic<bool>, 4> dspMemoryFaults {};
    std::unique_ptr<WatchedFile> fixture;
    std::vector<std::shared_ptr<simdsp::MeasuringRoom>> rooms;

    void setFixture(std::vector<std::string> const& words);
};

}
