#pragma once
// The control-network stack of `model` on port 3804: the device agent, started for the
// unit's node address with the settings of its Ethernet adapter, serving the object model
// to peers for the life of the boot service.
#include "app/manager/BootHooks.h"

#include <memory>

std::unique_ptr<BootService> startControlNetworkStack(VantleManager& manager);
