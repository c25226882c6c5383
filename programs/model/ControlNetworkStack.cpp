#include "programs/model/ControlNetworkStack.h"

#include "app/manager/VantleManager.h"
#include "framework/objects/Node.h"
#include "network/transport/DiscoLayer.h"
#include "network/transport/ZynbusLibrary.h"

#include <iostream>
#include <stdexcept>

namespace {

class ControlNetworkStack : public BootService, public zynbuslibrary::ErrorHandlingEventSink {
public:
    ControlNetworkStack(Vorn::DispatcherBase* dispatcher, unsigned short nodeAddress,
                        const zynbuslibrary::EthernetAdaptor& adaptor)
    {
        zynbuslibrary::MessageHandler::setDispatcher(dispatcher);
        GetZynbusLibrary(&library, false);
        library->getErrorHandling()->subscribe(this);
        try {
            library->start(nodeAddress, adaptor.dhcp != 0, adaptor.macAddress, adaptor.ipAddress.c_str(),
                           adaptor.subnetMask.c_str(), adaptor.gateway.c_str(), adaptor.serialNumber.c_str());
        } catch (...) {
            release();
            throw;
        }
        if (!library->isStarted()) {
            release();
            throw std::runtime_error("the control-network library did not start");
        }
        std::cout << "Control network on " << adaptor.ipAddress.c_str() << " port 3804, node " << nodeAddress
                  << std::endl;
    }
    ~ControlNetworkStack() override { release(); }

    void onError(const char* text) override { std::cout << "Control network: " << text << std::endl; }

private:
    void release()
    {
        library->stop();
        library->getErrorHandling()->unsubscribe(this);
        library->release();
    }

    zynbuslibrary::ZynbusLibrary* library = nullptr;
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
    return std::make_unique<ControlNetworkStack>(manager.getDispatcher(), manager.getNode()->getNodeAddress(),
                                                 *adaptor);
}
