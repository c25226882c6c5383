#include "sim/unit/SimulatedUnit.h"

#include "platform/core/Paths.h"
#include "platform/mfg/MfgPlatform.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>


namespace sim {

const char* const SimulatedUnit::kHeldButtonsFile = "/sim/held-buttons";
const char* const SimulatedUnit::kFixtureFile = "/sim/fixture";
const char* const SimulatedUnit::kRoomFile = "/sim/room";

SimulatedUnit::SimulatedUnit()
    : dspBus(std::make_unique<DspBus>())
    , fpgaSim(std::make_unique<FpgaSim>())
    , panelSim(std::make_unique<PanelSim>())
    , boardSim(std::make_unique<DigBoardSim>())
    , buttons(std::make_unique<PanelButtons>(kHeldButtonsFile))
{
    // The unit runs for as long as it is left running: its simulated hardware keeps no
    // record of what it was sent.
    fpgaSim->setRecording(false);
    for (int dsp = 0; dsp < DspBus::kDSPs; ++dsp) {
        dspBus->spi(dsp).setRecording(false);
        dspBus->dsp(dsp).SetRecording(false);
    }
    panelSim->setRecording(false);
    boardSim->setRecording(false);
    panelSim->start("/dev/ser3");
    // What the panel's LEDs show goes to the output, as the LCD goes to its picture.
    panelSim->setEcho(true);
    boardSim->start("/dev/ser5");
    buttons->start();
    // The DSP memory check program answers for the simulated DSPs: exit status 1 for good
    // memory.
    platform::mfg::setDspMemoryTester([this](int dsp) {
        return dsp >= 0 && dsp < 4 && dspMemoryFaults[static_cast<std::size_t>(dsp)] ? 0 : 1;
    });
    fixture = std::make_unique<WatchedFile>(kFixtureFile, [this](std::vector<std::string> const& words) {
        setFixture(words);
    });
    fixture->start();
    std::ifstream room(platform::hostPath(kRoomFile));
    if (room) {
        std::stringstream script;
        script << room.rdbuf();
        for (int dsp = 0; dsp < DspBus::kDSPs; ++dsp) {
            auto measuring = std::make_shared<simdsp::MeasuringRoom>(dspBus->dsp(dsp).Framework());
            if (!measuring->LoadScript(script.str())) {
                std::cout << "Simulated room: " << kRoomFile << " not understood" << std::endl;
                break;
            }
            // The reply thread holds the room while it steps it.
            dspBus->dsp(dsp).SetAfterRequest([measuring] { measuring->Tick(); });
            rooms.push_back(measuring);
        }
    }
}

void SimulatedUnit::setFixture(std::vector<std::string> const& words)
{
    auto named = [&](std::string const& word) { return std::find(words.begin(), words.end(), word) != words.end(); };
    fpgaSim->setCables(named("bus-out"), named("bus-in"));
    // The preview-clock count the FPGA measures for 96 kHz.
    fpgaSim->setPreviewCount(named("house-96k") ? 8333 : 0);
    fpgaSim->setReferenceSignals(named("aes-in"), named("house-96k"));
    fpgaSim->setAdcReady(!named("adc-fault"));
    panelSim->setAnswer(named("panel-unplugged") ? PanelSim::Answer::Silent : PanelSim::Answer::Version);
    boardSim->setSilent(named("board-unplugged"));
    platform::mfg::setRamFault(named("ram-fault") ? 4096 : -1);
    platform::mfg::setFreeMemoryUnreadable(named("memory-unreadable"));
    for (std::size_t dsp = 0; dsp < dspMemoryFaults.size(); ++dsp)
        dspMemoryFaults[dsp] = named("dsp" + std::to_string(dsp + 1) + "-fault");
    if (!words.empty()) {
        std::string line;
        for (std::string const& word : words)
            line += (line.empty() ? "" : " ") + word;
        std::cout << "Test fixture: [" << line << "]" << std::endl;
    }
}

SimulatedUnit::~SimulatedUnit()
{
    for (int dsp = 0; dsp < DspBus::kDSPs && !rooms.empty(); ++dsp)
        dspBus->dsp(dsp).SetAfterRequest(nullptr);
    fixture->stop();
    platform::mfg::setDspMemoryTester(nullptr);
    buttons->stop();
    boardSim->stop();
    panelSim->stop();
}

}
