#include "app/manager/VantleZynbusClient.h"

#include "app/manager/VantleManager.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynInterface.h"
#include "framework/storage/Storage.h"
#include "network/agent/ZynConversionUtils.h"

#include <iostream>

VantleZynbusClient::VantleZynbusClient(Vorn::ZynInterface* zynInterface, Vorn::DispatcherBase* dispatcher,
                                       ZynEventLog* eventLog, VantleManager* manager)
    : ZynClientObject(zynInterface, dispatcher, eventLog, false), manager(manager)
{
}

VantleZynbusClient::~VantleZynbusClient()
{
    OnEthernetSettingsChanging();
}

void VantleZynbusClient::OnEthernetSettingsChanged(const Settings& settings)
{
    if (running)
        return;
    if (settings.ipAddress.empty() || settings.ipAddress == "0.0.0.0") {
        OnEthernetSettingsChanging();
        return;
    }
    std::cout << "Starting Zynbus" << std::endl;
    current = settings;
    running = true;
    start(settings.dhcp, settings.mac, settings.ipAddress.c_str(), settings.subnetMask.c_str(),
          settings.gateway.c_str(), settings.serial.empty() ? "Unknown" : settings.serial.c_str());
}

void VantleZynbusClient::OnEthernetSettingsChanging()
{
    if (!running)
        return;
    std::cout << "Stopping Zynbus" << std::endl;
    running = false;
    stop();
}

void VantleZynbusClient::notifyNewNetworkSettings(unsigned short node, bool, const unsigned char*,
                                                  const zynbuslibrary::STRING&, const zynbuslibrary::STRING&,
                                                  const zynbuslibrary::STRING&, const zynbuslibrary::STRING& serial)
{
    getZynInterface()->setNodeAddress(node);
    Vorn::DataBlockProvider* settings = manager ? manager->getSettingsStore() : nullptr;
    if (settings) {
        std::string stored;
        if (settings->hasDataBlock("NodeAddress") && settings->getBlockAsString("NodeAddress", stored))
            std::cout << "Read Node Address: " << stored << std::endl;
        if (stored != std::to_string(node)) {
            settings->setBlockFromString("NodeAddress", std::to_string(node));
            std::cout << "wrote Node Address: " << node << std::endl;
            if (manager->getNode())
                manager->getNode()->getNodeManagerVD()->setAttributeValue<unsigned int>(0x8000, node);
        }
        const std::string serialText = ZynConversionUtils::utf8(serial);
        std::string storedSerial;
        if (!settings->getBlockAsString("SerialNumber", storedSerial) || storedSerial != serialText)
            settings->setBlockFromString("SerialNumber", serialText);
    }
    // The adapter's own address stays as it is; the agent restarts on the new node.
    const Settings settingsNow = current;
    OnEthernetSettingsChanging();
    OnEthernetSettingsChanged(settingsNow);
}
