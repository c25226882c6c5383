#pragma once
// Start-up of the USB management bridge: the link, the connection, the property table
// and the banner.
#include "programs/tethermux/Connection.h"

namespace tethermux {

// Prints the host's comings and goings, each change once.
class ConnectionListener : public IAmbervaultConnectionListener {
public:
    void OnConnectionStarted() override;
    void OnConnectionEnded() override;

private:
    std::mutex mutex;
    int inserted = 0;
};

// Starts `link`, joins `connection` to it, fills the property table and prints the
// banner. Returns 0, or -1 when the link cannot be started (nothing else is done then).
int startBridge(platform::RilboxDriver& link, AmbervaultConnection& connection, ConnectionListener& listener);

}
