#pragma once
// Registers the preset store (class 1920, "Presets") and the preset import/export object
// (class 1923, "PresetImportExport") with the device manager: their creators, and the boot
// hooks through which the manager starts the store, binds it to each configuration and
// gives both objects the configuration store.
#include "app/manager/BootHooks.h"

void addPresetClasses(BootHooks& hooks);
