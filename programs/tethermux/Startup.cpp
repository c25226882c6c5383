#include "programs/tethermux/Startup.h"

#include "programs/tethermux/Console.h"

namespace tethermux {

void ConnectionListener::OnConnectionStarted()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (inserted == 0) {
        inserted = 1;
        consolePrint("USB Inserted\n");
    }
}

void ConnectionListener::OnConnectionEnded()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (inserted == 1) {
        inserted = 0;
        consolePrint("USB Removed\n");
    }
}

int startBridge(platform::RilboxDriver& link, AmbervaultConnection& connection, ConnectionListener& listener)
{
    if (link.Start() != 0)
        return -1;
    connection.SetListener(&listener);
    connection.SetPort(&link);

    const std::pair<uint16_t, int> ints[] = { { 1, 93 }, { 2, 3 }, { 3, 1 }, { 4, 4096 }, { 6, 44100 },
                                              { 7, 2 }, { 8, 16 }, { 16, 0 }, { 17, 0 } };
    for (const auto& [id, value] : ints)
        connection.SetIntProperty(id, value, false);
    const std::string product = "RilboxStereo";
    connection.SetStringProperty(0x800B, "/mnt/nandfs/" + product + "/", false);
    connection.SetStringProperty(0x800C, "/mnt/sdfs/" + product + "/", false);
    connection.SetStringProperty(0x8007, "/mnt/nandfs/usr/", false);
    connection.SetStringProperty(0x8008, "/dev/shmem/", false);
    connection.SetStringProperty(0x800D, "/", false);

    consolePrint("-- USB Device CDC Serial Project --\n");
    consolePrint("-- Compiled: %s %s --\n", __DATE__, __TIME__);
    consolePrint("\n");

    connection.SetIntProperty(5, 0, false);
    return 0;
}

}
