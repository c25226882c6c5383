#include "framework/objects/ZynObjectFactory.h"

#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectStructureBase.h"

#include <memory>
#include <set>

namespace Vorn {

namespace {

std::function<ZynObjectStructureBase*()>& structureMaker()
{
    static std::function<ZynObjectStructureBase*()> maker;
    return maker;
}

const ZynObjectStructureBase& emptyStructure()
{
    static std::unique_ptr<ZynObjectStructureBase> empty(ZynObjectFactory::makeDefaultStructure());
    return *empty;
}

template <typename Creator>
Creator* dispatch(std::map<unsigned short, Creator*>& creators, unsigned short classId, bool& found)
{
    auto it = creators.find(classId);
    found = it != creators.end();
    if (found && !it->second)
        throw BadProcessingObjectTypeException(classId);
    return found ? it->second : nullptr;
}

void replaceStructure(std::map<unsigned short, ZynObjectStructureBase*>& structures,
                      std::map<ZynString, unsigned short>& names, unsigned short classId)
{
    auto it = structures.find(classId);
    if (it != structures.end()) {
        delete it->second;
        structures.erase(it);
    }
    for (auto n = names.begin(); n != names.end(); ++n)
        if (n->second == classId) {
            names.erase(n);
            break;
        }
}

}

void installObjectModelServices()
{
    setFrameworkService(FrameworkService::ZynObjectFactory, &ZynObjectFactory::startup, &ZynObjectFactory::shutdown);
    setFrameworkService(FrameworkService::VDFactory, &VDFactory::startup, &VDFactory::shutdown);
}

namespace {
[[maybe_unused]] const bool objectModelServices = (installObjectModelServices(), true);
}

bool ZynObjectFactory::hasDefaultStructureMaker() { return static_cast<bool>(structureMaker()); }

ZynObjectFactory::ZynObjectFactory(bool deleteOnShutdown)
    : deleteOnShutdown(deleteOnShutdown)
{
}

ZynObjectFactory::~ZynObjectFactory() = default;

std::map<unsigned short, ZynObjectFactory*>& ZynObjectFactory::getCreatorsMap()
{
    static std::map<unsigned short, ZynObjectFactory*> creators;
    return creators;
}

std::map<unsigned short, ZynObjectStructureBase*>& ZynObjectFactory::getStructuresMap()
{
    static std::map<unsigned short, ZynObjectStructureBase*> poStructures;
    return poStructures;
}

std::map<ZynString, unsigned short>& ZynObjectFactory::getNameMap()
{
    static std::map<ZynString, unsigned short> classIdNameMap;
    return classIdNameMap;
}

void ZynObjectFactory::setDefaultStructureMaker(std::function<ZynObjectStructureBase*()> maker)
{
    structureMaker() = std::move(maker);
}

ZynObjectStructureBase* ZynObjectFactory::makeDefaultStructure()
{
    if (!structureMaker())
        throw VornException("No class structure maker installed");
    return structureMaker()();
}

void ZynObjectFactory::addStructure(unsigned short classId, const ZynString& className,
                                    const ZynObjectStructureBase& structure)
{
    addStructure(classId, className, std::unique_ptr<ZynObjectStructureBase>(structure.cloneStructure()));
}

void ZynObjectFactory::addStructure(unsigned short classId, const ZynString& className,
                                    std::unique_ptr<ZynObjectStructureBase> structure)
{
    removeStructure(classId);
    ZynObjectStructureBase*& slot = getStructuresMap()[classId];
    slot = structure.release();
    getNameMap()[className] = classId;
}

void ZynObjectFactory::removeStructure(unsigned short classId)
{
    replaceStructure(getStructuresMap(), getNameMap(), classId);
}

unsigned short ZynObjectFactory::getClassID(const ZynString& className)
{
    auto it = getNameMap().find(className);
    if (it == getNameMap().end())
        throw BadProcessingObjectTypeException(className);
    return it->second;
}

ZynObjectStructureBase* ZynObjectFactory::createStructure(unsigned short classId)
{
    bool found = false;
    ZynObjectFactory* creator = dispatch(getCreatorsMap(), classId, found);
    return creator ? creator->createStructure() : makeDefaultStructure();
}

ZynObject* ZynObjectFactory::createProcessingObject(unsigned short classId)
{
    bool found = false;
    ZynObjectFactory* creator = dispatch(getCreatorsMap(), classId, found);
    return creator ? creator->create(classId) : new ZynObject(classId);
}

ZynObject* ZynObjectFactory::createProcessingObject(unsigned int objectId, unsigned short classId,
                                                    const ZynString& name, const ZynObjectStructureBase& structure)
{
    bool found = false;
    ZynObjectFactory* creator = dispatch(getCreatorsMap(), classId, found);
    return creator ? creator->create(objectId, classId, name, structure)
                   : new ZynObject(objectId, classId, name, structure);
}

ZynObject* ZynObjectFactory::createProcessingObject(unsigned int objectId, unsigned short classId,
                                                    const ZynString& name, bool structureRequired)
{
    auto it = getStructuresMap().find(classId);
    if (it == getStructuresMap().end()) {
        if (structureRequired)
            throw BadProcessingObjectTypeException(classId);
        return createProcessingObject(objectId, classId, name, emptyStructure());
    }
    return createProcessingObject(objectId, classId, name, *it->second);
}

void ZynObjectFactory::startup() {}

void ZynObjectFactory::shutdown()
{
    auto& creators = getCreatorsMap();
    std::set<ZynObjectFactory*> deleted;
    for (auto& entry : creators) {
        ZynObjectFactory* creator = entry.second;
        if (creator && !deleted.count(creator) && creator->deleteOnShutdown) {
            deleted.insert(creator);
            delete creator;
        }
    }
    creators.clear();
    for (auto& entry : getStructuresMap())
        delete entry.second;
    getStructuresMap().clear();
}

std::map<unsigned short, VDFactory*>& VDFactory::getCreatorsMap()
{
    static std::map<unsigned short, VDFactory*> creators;
    return creators;
}

std::map<unsigned short, ZynObjectStructureBase*>& VDFactory::getStructuresMap()
{
    static std::map<unsigned short, ZynObjectStructureBase*> vdStructures;
    return vdStructures;
}

std::map<ZynString, unsigned short>& VDFactory::getNameMap()
{
    static std::map<ZynString, unsigned short> classIdNameMap;
    return classIdNameMap;
}

void VDFactory::addStructure(unsigned short classId, const ZynString& className,
                             const ZynObjectStructureBase& structure)
{
    addStructure(classId, className, std::unique_ptr<ZynObjectStructureBase>(structure.cloneStructure()));
}

void VDFactory::addStructure(unsigned short classId, const ZynString& className,
                             std::unique_ptr<ZynObjectStructureBase> structure)
{
    removeStructure(classId);
    ZynObjectStructureBase*& slot = getStructuresMap()[classId];
    slot = structure.release();
    getNameMap()[className] = classId;
}

void VDFactory::removeStructure(unsigned short classId)
{
    replaceStructure(getStructuresMap(), getNameMap(), classId);
}

unsigned short VDFactory::getClassID(const ZynString& className)
{
    auto it = getNameMap().find(className);
    if (it == getNameMap().end())
        throw BadProcessingObjectTypeException(className);
    return it->second;
}

VD* VDFactory::createVD(unsigned short classId)
{
    bool found = false;
    VDFactory* creator = dispatch(getCreatorsMap(), classId, found);
    return creator ? creator->create(classId) : new VD(classId);
}

VD* VDFactory::createVD(unsigned char vdId, unsigned short classId, const ZynString& name,
                        const ZynObjectStructureBase& structure)
{
    bool found = false;
    VDFactory* creator = dispatch(getCreatorsMap(), classId, found);
    return creator ? creator->create(vdId, classId, name, structure) : new VD(vdId, classId, name, structure);
}

VD* VDFactory::createVD(unsigned char vdId, unsigned short classId, const ZynString& name)
{
    auto it = getStructuresMap().find(classId);
    if (it == getStructuresMap().end())
        return createVD(vdId, classId, name, emptyStructure());
    return createVD(vdId, classId, name, *it->second);
}

void VDFactory::startup() {}

void VDFactory::shutdown()
{
    getCreatorsMap().clear();
    for (auto& entry : getStructuresMap())
        delete entry.second;
    getStructuresMap().clear();
}

}

// Keeps this file, and so the factories' services, in every program linking the object model.
extern "C" void vantle_services_framework_objects() {}
