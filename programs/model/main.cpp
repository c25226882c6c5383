// model: the main control program of the unit.
#include "app/manager/BootHooks.h"
#include "app/products/ProductClasses.h"
#include "app/products/PresetClasses.h"
#include "diag/DspcmdSocketServer.h"
#include "programs/model/ModelMain.h"
#include "programs/start/ProgramStart.h"

int main(int argc, char** argv)
{
    // "-root DIR" is taken out of the arguments; "-help" and "--help" print the usage alone.
    int status = 0;
    if (!programstart::start("model", argc, argv, model::kUsage, status))
        return status;
    // The layers above the device manager.
    bootHooks().dspCommandServers = DspcmdServerFactory();
    // The product classes.
    addBuiltProductClasses(bootHooks());
    addPresetClasses(bootHooks());
    addConfigurationStart(bootHooks());
    return model::Run(argc, argv);
}
