#include "app/products/PresetClasses.h"

#include "app/products/PresetImportExport.h"
#include "app/products/PresetStorage.h"
#include "app/products/ProductClasses.h"

#include <iostream>

namespace {

// The hooks reach the objects by name; an object of another class is named and skipped.
template <class T>
T* as(Vorn::ZynObject& object)
{
    auto* typed = dynamic_cast<T*>(&object);
    if (!typed)
        std::cout << "Object " << object.getName() << " is not of its product class: skipped" << std::endl;
    return typed;
}

}

void addPresetClasses(BootHooks& hooks)
{
    addProductClass<PresetStorage>(hooks, 1920, "Presets");
    addProductClass<PresetImportExport>(hooks, 1923, PresetImportExport::CLASS_NAME);
    hooks.presetStore.bind = [](Vorn::ZynObject& object, boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher) {
        if (auto* store = as<PresetStorage>(object))
            store->setDispatcher(io, dispatcher);
    };
    hooks.presetStore.configure = [](Vorn::ZynObject& object, Vorn::DataBlockProvider& configStore) {
        if (auto* store = as<PresetStorage>(object))
            store->configure(&configStore);
    };
    hooks.presetStore.disconnect = [](Vorn::ZynObject& object) {
        if (auto* store = as<PresetStorage>(object))
            store->disconnectConfiguration();
    };
    hooks.presetStore.setCurrentConfiguration = [](Vorn::ZynObject& object, unsigned int configuration) {
        if (auto* store = as<PresetStorage>(object))
            store->setCurrentConfiguration(configuration);
    };
    hooks.presetStore.storeNodeSettings = [](Vorn::ZynObject& object) {
        if (auto* store = as<PresetStorage>(object))
            store->storeNodeSettings();
    };
    hooks.presetImportExport = [](Vorn::ZynObject& object, Vorn::DataBlockProvider& configStore) {
        if (auto* importExport = as<PresetImportExport>(object))
            importExport->setStorageProvider(&configStore);
    };
}
