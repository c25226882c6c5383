// model: the main control program of the unit.
#include "app/manager/BootHooks.h"
#include "app/products/ProductClasses.h"
#include "app/products/PresetClasses.h"
#include "diag/DspcmdSocketServer.h"
#include "platform/core/Paths.h"
#include "programs/model/ModelMain.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string error;
    if (!platform::takeRootOption(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The layers above the device manager.
    bootHooks().dspCommandServers = DspcmdServerFactory();
    // The product classes.
    addBuiltProductClasses(bootHooks());
    addPresetClasses(bootHooks());
    addConfigurationStart(bootHooks());
    return model::Run(argc, argv);
}
