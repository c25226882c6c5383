#pragma once
// Registration of the product classes with the device manager. Each class built in this
// library puts one hook under its class id into the boot hooks; the device manager runs
// the hooks at its class-registration step, and the hook makes the class's creator, which
// enters itself in the object factory and registers an empty structure under the id and
// class name for the class file to replace.
#include "app/manager/BootHooks.h"
#include "app/manager/ProductClasses.h"

#include <memory>

// Keeps the creator of one class id for the life of the process. A later registration
// under the same id replaces and frees the earlier creator.
void keepProductCreator(unsigned short classId, std::unique_ptr<Vorn::ZynObjectFactory> creator);

// Fills the registration hook of class T under `classId` and `className`.
template <class T>
void addProductClass(BootHooks& hooks, unsigned short classId, const Vorn::ZynString& className)
{
    hooks.productClasses[classId] = [classId, className] {
        // The creator is kept here, not by the factory: its shutdown must not free it.
        keepProductCreator(classId, std::make_unique<Vorn::ZynObjectCreator<T>>(classId, className, false));
    };
}

// Fills the registration hooks of every product class this library builds.
void addBuiltProductClasses(BootHooks& hooks);
// Fills the hook the device manager calls once a product configuration is active: the
// configuration's "BassManager" is enabled.
void addConfigurationStart(BootHooks& hooks);
