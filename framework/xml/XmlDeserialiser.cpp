#include "framework/xml/XmlDeserialiser.h"

#include "framework/objects/ZynObjectFactory.h"

namespace Vorn {

unsigned int XmlDeserialiser::readCount(ZynStream& stream)
{
    unsigned int count = 0;
    stream >> count;
    return count;
}

void XmlDeserialiser::loadDaFromStream(ZynStream& stream,
                                       std::vector<std::unique_ptr<DeviceAbstractionInterface>>& staged)
{
    const unsigned int count = readCount(stream);
    for (unsigned int i = 0; i < count; ++i) {
        std::unique_ptr<DeviceAbstractionInterface> interface(new DeviceAbstractionInterface());
        interface->deserialize(stream);
        staged.push_back(std::move(interface));
    }
}

void XmlDeserialiser::loadConfigFromStream(ZynStream& stream, std::vector<ClassEntry>& staged)
{
    const unsigned int count = readCount(stream);
    for (unsigned int i = 0; i < count; ++i) {
        ClassEntry entry;
        stream >> entry.classId >> entry.className;
        entry.structure.reset(ZynObjectFactory::makeDefaultStructure());
        entry.structure->deserializeStructure(stream, nullptr);
        staged.push_back(std::move(entry));
    }
}

void XmlDeserialiser::commitInterfaces(std::vector<std::unique_ptr<DeviceAbstractionInterface>>& staged,
                                       DeviceAbstractionFactory& factory)
{
    for (auto& interface : staged)
        factory.addInterface(interface.release());
    staged.clear();
}

void XmlDeserialiser::commitClasses(std::vector<ClassEntry>& staged, bool virtualDevice)
{
    for (const ClassEntry& entry : staged) {
        if (virtualDevice)
            VDFactory::addStructure(entry.classId, entry.className, *entry.structure);
        else
            ZynObjectFactory::addStructure(entry.classId, entry.className, *entry.structure);
    }
    staged.clear();
}

}
