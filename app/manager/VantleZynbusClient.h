#pragma once
// The unit's device agent: serves the object model on the control network with the
// settings of the unit's Ethernet adapter, and takes new network settings from peers.
#include "network/agent/ZynClientObject.h"

#include <string>
#include <vector>

class VantleManager;

class VantleZynbusClient : public ZynClientObject {
public:
    struct Settings {
        bool dhcp = false;
        unsigned char mac[6] = {0, 0, 0, 0, 0, 0};
        std::string ipAddress;
        std::string subnetMask;
        std::string gateway;
        std::string serial;
    };

    VantleZynbusClient(Vorn::ZynInterface* zynInterface, Vorn::DispatcherBase* dispatcher, ZynEventLog* eventLog,
                       VantleManager* manager);
    ~VantleZynbusClient() override;

    // Starts the agent with the adapter's settings; "0.0.0.0" (no address yet) starts nothing.
    void OnEthernetSettingsChanged(const Settings& settings);
    // Stops the agent before the adapter's settings change.
    void OnEthernetSettingsChanging();
    bool isRunning() const { return running; }

    // Stores the node address and serial number and restarts the agent on the new node.
    void notifyNewNetworkSettings(unsigned short node, bool dhcp, const unsigned char* mac,
                                  const zynbuslibrary::STRING& ipAddress, const zynbuslibrary::STRING& subnetMask,
                                  const zynbuslibrary::STRING& gateway, const zynbuslibrary::STRING& serial) override;

private:
    VantleManager* manager;
    Settings current;
    bool running = false;
};
