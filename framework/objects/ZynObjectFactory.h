#pragma once
// Process-wide registries that turn a class id into a processing object or virtual device.
#include "framework/core/ZynValue.h"

#include <functional>
#include <map>
#include <memory>

namespace Vorn {

class VD;
class ZynObject;

// Installs the start and stop functions of the processing-object and virtual-device
// factories as framework services (Vorn::startup and Vorn::shutdown run them). Done
// before main in every program linking the object model; calling it again changes nothing.
void installObjectModelServices();
class ZynObjectStructureBase;

class ZynObjectFactory {
public:
    explicit ZynObjectFactory(bool deleteOnShutdown = true);
    virtual ~ZynObjectFactory();
    virtual ZynObject* create(unsigned int objectId, unsigned short classId, const ZynString& name,
                              const ZynObjectStructureBase& structure) = 0;
    virtual ZynObject* create(unsigned short classId) = 0;
    virtual ZynObjectStructureBase* createStructure() = 0;

    static std::map<unsigned short, ZynObjectFactory*>& getCreatorsMap();
    static std::map<unsigned short, ZynObjectStructureBase*>& getStructuresMap();
    static std::map<ZynString, unsigned short>& getNameMap();

    static void addStructure(unsigned short classId, const ZynString& className,
                             const ZynObjectStructureBase& structure);
    // As above, keeping the structure itself instead of a copy.
    static void addStructure(unsigned short classId, const ZynString& className,
                             std::unique_ptr<ZynObjectStructureBase> structure);
    static void removeStructure(unsigned short classId);
    static unsigned short getClassID(const ZynString& className);
    static ZynObjectStructureBase* createStructure(unsigned short classId);
    static ZynObject* createProcessingObject(unsigned short classId);
    static ZynObject* createProcessingObject(unsigned int objectId, unsigned short classId, const ZynString& name,
                                             const ZynObjectStructureBase& structure);
    static ZynObject* createProcessingObject(unsigned int objectId, unsigned short classId, const ZynString& name,
                                             bool structureRequired);
    static void startup();
    static void shutdown();

    // The structure layer installs the maker of its default (empty) class structure when
    // the framework starts, unless one was installed before.
    static void setDefaultStructureMaker(std::function<ZynObjectStructureBase*()> maker);
    static bool hasDefaultStructureMaker();
    // A new empty class structure; none installed throws VornException.
    static ZynObjectStructureBase* makeDefaultStructure();

    bool deletesOnShutdown() const { return deleteOnShutdown; }

private:
    bool deleteOnShutdown;
};

class VDFactory {
public:
    virtual VD* create(unsigned char vdId, unsigned short classId, const ZynString& name,
                       const ZynObjectStructureBase& structure) = 0;
    virtual VD* create(unsigned short classId) = 0;

    static std::map<unsigned short, VDFactory*>& getCreatorsMap();
    static std::map<unsigned short, ZynObjectStructureBase*>& getStructuresMap();
    static std::map<ZynString, unsigned short>& getNameMap();

    static void addStructure(unsigned short classId, const ZynString& className,
                             const ZynObjectStructureBase& structure);
    // As above, keeping the structure itself instead of a copy.
    static void addStructure(unsigned short classId, const ZynString& className,
                             std::unique_ptr<ZynObjectStructureBase> structure);
    static void removeStructure(unsigned short classId);
    static unsigned short getClassID(const ZynString& className);
    static VD* createVD(unsigned short classId);
    static VD* createVD(unsigned char vdId, unsigned short classId, const ZynString& name,
                        const ZynObjectStructureBase& structure);
    static VD* createVD(unsigned char vdId, unsigned short classId, const ZynString& name);
    static void startup();
    static void shutdown();

protected:
    ~VDFactory() = default;
};

}
