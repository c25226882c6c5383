#pragma once
// One product configuration on simulated hardware: virtual device n ("Config") holds the
// I/O manager, the signal generator, the bus and analog output objects, the strips of
// configuration n and a bass manager. The product classes' own files come from data/;
// the strips and the bass manager are stand-ins (class files only, with the state
// variables the objects here address: float mix levels and gains, a signed 32-bit mute,
// a signed 8-bit low-frequency flag). The FPGA and the DSPs are simulated, the digital
// board is a recording port, and the pauses of the hardware steps are recorded, not
// waited for.
#include "app/products/SignalGenerator.h"
#include "app/products/TlxConfigMgr.h"
#include "framework/objects/Device.h"
#include "sim/dspbus/DspBus.h"
#include "sim/fpga/FpgaSim.h"
#include "tests/drivers/FakePort.h"
#include "tests/support/TempRoot.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace producttest {

struct RigOptions {
    // Leaves "Input_1_IsLFE" out of the bass manager, so switching the generator on fails
    // half-way.
    bool bassManagerWithoutLfeFlag = false;
    // Leaves the room EQ out of the strips, so that the calibration fails where it
    // prepares a channel's EQ.
    bool stripsWithoutRoomEq = false;
    // Leaves the talent strip out of configurations 2, 4 and 6.
    bool withoutTalentStrip = false;
};

class ProductRig {
public:
    explicit ProductRig(unsigned int configuration, RigOptions options = {});
    ~ProductRig();
    // Replaces the configuration with another, as a configuration switch does; what the
    // process keeps (the clock check, the mutes) stays.
    void switchTo(unsigned int configuration);

    Vorn::ZynObject& vd();
    Vorn::ZynObject& object(const std::string& name);
    TlxConfigMgr& ioManager();
    SignalGenerator& generator();
    double sv(const std::string& object, const std::string& name);
    void set(const std::string& object, const std::string& name, double units);
    // The frames sent to the digital board since the last call.
    std::vector<std::vector<unsigned char>> boardFrames();
    // The DSPs' top-level "Mute" (every DSP must agree; -1 when they do not).
    float dspMute();

    // The pauses asked for, and the bass manager switch calls (true on, false off).
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<bool> bassSwitches;

    testsupport::TempRoot root;
    sim::FpgaSim fpga;
    std::unique_ptr<Vorn::Device> device;

private:
    void build();
    void removeClasses();

    sim::DspBus dsps;
    unsigned int configuration;
    RigOptions options;
};

// The digital board's port for every driver of the test process.
testdrivers::FakePort& boardPort();

}
