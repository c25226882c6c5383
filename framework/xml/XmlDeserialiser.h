#pragma once
// Loads a complete design held in the framework's big-endian stream form: the
// device-abstraction interfaces, the virtual-device classes, the processing-object
// classes and the configurations, one section after the other.
//
// Everything is read into a staging area first and handed to the factories and the
// caller's list only when the whole image was read: an image that fails part-way leaves
// the factories and the list as they were.
#include "framework/core/ZynMemoryStream.h"
#include "framework/core/ZynStream.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/ZynObjectStructureBase.h"

#include <list>
#include <memory>
#include <vector>

namespace Vorn {

class XmlDeserialiser {
public:
    // What a read has gathered and not yet handed over.
    struct ClassEntry {
        unsigned short classId = 0;
        ZynString className;
        std::unique_ptr<ZynObjectStructureBase> structure;
    };
    template <typename Config>
    struct Staging {
        std::vector<std::unique_ptr<DeviceAbstractionInterface>> interfaces;
        std::vector<ClassEntry> virtualDevices;
        std::vector<ClassEntry> processingObjects;
        std::list<Config> configurations;
    };

    // Reads the whole image of `length` bytes and, once all four sections are read,
    // registers the interfaces and classes and appends the configurations to the list.
    // A length of exactly 1 returns false and changes nothing; a short or rejected image
    // throws (ZynStreamReadException for data that ends early) and changes nothing.
    // Config is the configuration record: default-constructible, copyable, with
    // deserialize(ZynStream&).
    template <typename Config>
    static bool loadXmlFromMemory(const void* data, unsigned int length, DeviceAbstractionFactory& factory,
                                  std::list<Config>& configurations);

    // Section 1: the interfaces, staged.
    static void loadDaFromStream(ZynStream& stream, std::vector<std::unique_ptr<DeviceAbstractionInterface>>& staged);
    // Sections 2 and 3: one class section, staged.
    static void loadConfigFromStream(ZynStream& stream, std::vector<ClassEntry>& staged);
    // Section 4: the configurations, staged.
    template <typename Config>
    static void loadVenueFromStream(ZynStream& stream, std::list<Config>& staged);

    // Hands staged interfaces to the factory (which owns them from then on) and staged
    // classes to the virtual-device or processing-object factory (which keep copies).
    static void commitInterfaces(std::vector<std::unique_ptr<DeviceAbstractionInterface>>& staged,
                                 DeviceAbstractionFactory& factory);
    static void commitClasses(std::vector<ClassEntry>& staged, bool virtualDevice);

private:
    // Reads a section's ULong count; nothing is reserved for it, so a huge count over a
    // short image fails at the first missing byte.
    static unsigned int readCount(ZynStream& stream);
};

template <typename Config>
void XmlDeserialiser::loadVenueFromStream(ZynStream& stream, std::list<Config>& staged)
{
    const unsigned int count = readCount(stream);
    for (unsigned int i = 0; i < count; ++i) {
        Config configuration;
        configuration.deserialize(stream);
        staged.push_back(configuration);
    }
}

template <typename Config>
bool XmlDeserialiser::loadXmlFromMemory(const void* data, unsigned int length, DeviceAbstractionFactory& factory,
                                        std::list<Config>& configurations)
{
    if (length == 1)
        return false;
    ZynMemoryStream stream(100);
    if (length > 0)
        stream.write(const_cast<void*>(data), length);
    Staging<Config> staging;
    loadDaFromStream(stream, staging.interfaces);
    loadConfigFromStream(stream, staging.virtualDevices);
    loadConfigFromStream(stream, staging.processingObjects);
    loadVenueFromStream(stream, staging.configurations);

    commitInterfaces(staging.interfaces, factory);
    commitClasses(staging.virtualDevices, true);
    commitClasses(staging.processingObjects, false);
    configurations.splice(configurations.end(), staging.configurations);
    return true;
}

}
