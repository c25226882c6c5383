#pragma once
// Product objects in a design on a simulated DSP, built from the class files of the flash
// image (data/): the product classes are registered as the device manager does, the
// class files are read, the design of VD 1 is activated, compiled onto DSP1, connected
// and its state variables pushed, with validation on, as after a configuration change.
// Unit paths (tunings) map below a temporary root.
#include "tests/app/blocks/BlockRig.h"
#include "tests/support/TempRoot.h"

#include <string>
#include <vector>

namespace Vorn {
class DeviceAbstraction;
}

namespace productstest {

// The text of a file of the flash image, by unit path.
std::string flashFile(const std::string& unitPath);

class StripRig {
public:
    // `objects` as blockstest::DesignRig::design() takes them.
    explicit StripRig(const std::vector<std::string>& objects);

    Vorn::ZynObject& object(unsigned int id) { return designRig.object(id); }
    Vorn::SVBase& sv(unsigned int objectId, const std::string& name) { return designRig.sv(objectId, name); }
    Vorn::SVBase& sv(unsigned int objectId, unsigned short id);
    // Sets a state variable from its text as a peer does (validation, notification).
    void set(unsigned int objectId, const std::string& name, const std::string& text);
    std::string get(unsigned int objectId, const std::string& name);
    double units(unsigned int objectId, unsigned short id);
    // The value a module parameter of DSP1 holds ("Design/..." path), NaN when unknown.
    float dsp(const std::string& path, int row, int column);
    // The channel-strip block held by the object (device abstraction 0).
    Vorn::DeviceAbstraction& block(unsigned int holderId);
    // The value of block parameter `number` at (x, y).
    double blockValue(unsigned int holderId, unsigned int number, unsigned int x, unsigned int y);
    // Runs the device timer tick `times` times, `ms` each.
    void tick(unsigned int times, unsigned int ms = 50);

    testsupport::TempRoot root;
    blockstest::DesignRig designRig;
};

}
