#pragma once
// What the front panel uses of the application that runs it: the Ethernet settings it
// shows, the device's node, the platform's command runner, the event log and a pause.
// The application manager implements it; tests supply their own.
#include "app/manager/EthernetManager.h"

#include <chrono>
#include <string>
#include <vector>

namespace Vorn {
class Node;
}

// The unit's Ethernet settings as the network information window follows them.
class IEthernetSettings {
public:
    // The device manager's Ethernet listener.
    using IListener = EthernetManager::IListener;

    virtual ~IEthernetSettings() {}
    virtual void AddListener(IListener* listener) = 0;
    // Removes the first entry equal to the listener; nothing when it is not listed.
    virtual void RemoveListener(IListener* listener) = 0;
    // The current adaptor's address text; false while no adaptor has been found.
    virtual bool GetCurrentIpAddress(std::string& text) = 0;
};

class IPanelManager {
public:
    virtual ~IPanelManager() {}
    virtual IEthernetSettings& GetEthernetManager() = 0;
    // The device's node (null before the device exists).
    virtual Vorn::Node* GetNode() = 0;
    // Runs one platform command (rm, shutdown...) given as an argument vector with unit
    // paths; returns its exit status (0 for success).
    virtual int RunCommand(std::vector<std::string> const& argv) = 0;
    // Records a line in the unit's event log.
    virtual void ReportEvent(std::string const& text) = 0;
    // Blocks the calling thread.
    virtual void Pause(std::chrono::milliseconds duration) = 0;
};

// Ethernet settings with no adaptor, until the application supplies its own.
class NoEthernetSettings : public IEthernetSettings {
public:
    void AddListener(IListener*) override {}
    void RemoveListener(IListener*) override {}
    bool GetCurrentIpAddress(std::string&) override { return false; }
};
