#pragma once
// The unit's four simulated DSPs on "/dev/spi1": each a module framework (sim/dsp)
// behind the SPI side of a DSP (SpiDsp), all four following the DSP reset line (PIO A
// pin 19). Frames the host writes go to the DSP's framework; its answers come back as
// reply runs announced on the DSP's interrupt line. Each DSP holds the empty container
// module "Design" at the top of its module tree, where a design whose virtual device names
// it ("OpenArchitecturePath") is downloaded.
#include "sim/dsp/SimDsp.h"
#include "sim/dspbus/SpiDsp.h"

#include <array>
#include <memory>

namespace sim {

class DspBus {
public:
    static constexpr int kDSPs = 4;
    static constexpr const char* kDesignContainer = "Design";

    DspBus();
    ~DspBus();
    DspBus(const DspBus&) = delete;
    DspBus& operator=(const DspBus&) = delete;

    // DSP1 to DSP4 for 0 to 3.
    SpiDsp& spi(int dsp) { return *_spi[dsp]; }
    simdsp::SimDsp& dsp(int dsp) { return *_dsp[dsp]; }

private:
    std::array<std::unique_ptr<simdsp::SimDsp>, kDSPs> _dsp;
    std::array<std::unique_ptr<SpiDsp>, kDSPs> _spi;
    int _observer = -1;
};

}
