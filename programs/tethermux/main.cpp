// tethermux: the USB management bridge. A desktop management tool at the far end of the
// USB cable browses and transfers files, reads properties, launches processes and shuts
// the unit down; all the work happens on the threads of the link and the connection.
#include "platform/core/DeviceNodes.h"
#include "programs/start/ProgramStart.h"
#include "programs/tethermux/Startup.h"

#include <cstdio>

namespace {
// Cleared at the end of start-up.
int cardInserted = 1;
}

int main(int argc, char** argv)
{
    int status = 0;
    if (!programstart::start("tethermux", argc, argv, programstart::rootOnlyUsage("tethermux"), status))
        return status;

    // The cable's socket goes with the process: the signals that end it are held back on
    // every thread and taken here once the bridge runs.
    platform::holdEndSignals();
    static tethermux::AmbervaultConnection protocol;
    static tethermux::ConnectionListener ambervaultListener;
    if (tethermux::startBridge(*platform::RilboxUSBCDCDriver::GetInstance(), protocol, ambervaultListener) != 0)
        return -1;
    cardInserted = 0;
    (void)cardInserted;
    platform::endOnHeldSignal();
}
