#include "programs/model/ControlNetworkStack.h"

#include "app/manager/VantleManager.h"
#include "app/manager/VantleZynbusClient.h"
#include "app/manager/VantleZynbusDevice.h"
#include "framework/objects/Node.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/transport/DiscoLayer.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

// The device agent for the life of the boot service.
class ControlNetworkStack : public BootService {
public:
    ControlNetworkStack(VantleManager& manager, const zynbuslibrary::EthernetAdaptor& adaptor)
        : agent(manager.getDevice()->getZynInterface(), manager.getDispatcher(), manager.getEventLog(), &manager)
    {
        VantleZynbusClient::Settings settings;
        settings.dhcp = adaptor.dhcp != 0;
        std::memcpy(settings.mac, adaptor.macAddress, sizeof settings.mac);
        settings.ipAddress = ZynConversionUtils::utf8(adaptor.ipAddress);
        settings.subnetMask = ZynConversionUtils::utf8(adaptor.subnetMask);
        settings.gateway = ZynConversionUtils::utf8(adaptor.gateway);
        settings.serial = ZynConversionUtils::utf8(adaptor.serialNumber);
        agent.OnEthernetSettingsChanged(settings);
        if (!agent.isZynBusStarted())
            throw std::runtime_error("the control-network library did not start");
        std::cout << "Control network on " << settings.ipAddress << " port 3804, node " << agent.getNodeAddress()
                  << std::endl;
    }

private:
    VantleZynbusClient agent;
};

} // namespace

std::unique_ptr<BootService> startControlNetworkStack(VantleManager& manager)
{
    zynbuslibrary::DiscoLayer interfaces;
    interfaces.scanAdaptors();
    const zynbuslibrary::EthernetAdaptor* adaptor =
        interfaces.getSelectedAdaptor(Vorn::ZynString(manager.getAdapterName().c_str()));
    if (!adaptor)
        throw std::runtime_error("no IPv4 address on the Ethernet adapter " + manager.getAdapterName());
    return std::make_unique<ControlNetworkStack>(manager, *adaptor);
}
