// Lines of a manufacturing test client: which test a line selects, and the reply of the
// command processor against the simulated FPGA, with the panel in its test screen. The
// RAM and DSP memory checks (slow by nature) are only selected, not run. The simulated
// FPGA's transaction record is emptied before each line, so it holds one line's writes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/Check.h"
#include "sim/fpga/FpgaSim.h"
#include "ui/Controller.h"
#include "ui/MfgTest.h"
#include "ui/States.h"

namespace {

struct Setup {
    Setup()
    {
        controller->initiate();
        controller->Process(Controller::EnterMFGTestEvent());
    }
    sim::FpgaSim fpga;
    std::shared_ptr<Controller> controller = std::make_shared<Controller>(nullptr);
    mfgTestCommandProcessor processor {controller, nullptr, nullptr};
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    setup.fpga.clear();
    const std::string line(reinterpret_cast<const char*>(data), size);
    const int test = mfgTestCommandProcessor::SelectTest(line);
    fuzzcheck::check(test >= -1 && test < 16, "the selection is a test or none");
    for (int earlier = 0; earlier < (test < 0 ? 16 : test); ++earlier)
        fuzzcheck::check(line.find(mfgTestCommandProcessor::Tests[earlier]) == std::string::npos, "an earlier test name selects");
    if (test == 0 || test == 1)
        return 0;
    const std::string reply = setup.processor.ProcessCommand(line);
    if (test < 0)
        fuzzcheck::check(reply == "Invalid Test Choice " + line, "a line without a test gets the invalid-choice reply");
    else
        fuzzcheck::check(reply == "Passed\n" || reply == "Failed\n", "a test answers Passed or Failed");
    return 0;
}
