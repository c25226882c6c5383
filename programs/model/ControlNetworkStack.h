#pragma once
// The control-network stack of `model` on port 3804: the protocol library started for the
// unit's node address with the settings of its Ethernet adapter, for the life of the boot
// service. Until the device agent serves the object model, the stack answers discovery,
// keeps sessions with peers and reports its failures on the standard output.
#include "app/manager/BootHooks.h"

#include <memory>

std::unique_ptr<BootService> startControlNetworkStack(VantleManager& manager);
