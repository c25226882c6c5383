#pragma once
// The creators through which the object factories build the product's own classes: one
// creator object per class id, registered with an empty class structure under the id and
// the class name. The class files read later replace the structure; the creator stays.
#include "framework/objects/ZynObjectFactory.h"
#include "framework/structure/ZynObjectStructure.h"

namespace Vorn {

// Registers itself in the processing-object factory under the class id (replacing any
// creator there) and registers an empty structure under the id and name. With
// `ownedByFactory` the factory's shutdown deletes it.
template <class T, class Structure = ZynObjectStructure>
class ZynObjectCreator : public ZynObjectFactory {
public:
    ZynObjectCreator(unsigned short classId, const ZynString& className, bool ownedByFactory = true)
        : ZynObjectFactory(ownedByFactory)
    {
        getCreatorsMap()[classId] = this;
        addStructure(classId, className, Structure());
    }
    ZynObject* create(unsigned int objectId, unsigned short classId, const ZynString& name,
                      const ZynObjectStructureBase& structure) override
    {
        return new T(objectId, classId, name, structure);
    }
    ZynObject* create(unsigned short classId) override { return new T(classId); }
    ZynObjectStructureBase* createStructure() override { return new Structure(); }
};

// The virtual-device creator of one class: enters itself in the virtual-device factory and
// registers an empty structure under the id and name.
template <class T, class Structure = ZynObjectStructure>
class VDCreator : public VDFactory {
public:
    VDCreator(unsigned short classId, const ZynString& className)
    {
        getCreatorsMap()[classId] = this;
        addStructure(classId, className, Structure());
    }
    VD* create(unsigned char vdId, unsigned short classId, const ZynString& name,
               const ZynObjectStructureBase& structure) override
    {
        return new T(vdId, classId, name, structure);
    }
    VD* create(unsigned short classId) override { return new T(classId); }
};

}
