#pragma once
// Puts the product classes of this library into the boot hooks: the creator of each class
// under its class id, and the calls the device manager makes on the objects of each newly
// activated configuration. `model` runs it before the device manager boots.
#include "app/manager/BootHooks.h"

void installProductClasses(BootHooks& hooks);
