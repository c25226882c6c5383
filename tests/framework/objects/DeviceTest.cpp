#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/ZynObjectFactory.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

class Listener : public DeviceListener {
public:
    void onSvChange(Device&, VD&, ZynObject&, SVBase&, bool, const GlobalAddress&) override { ++calls; }
    int calls = 0;
};

class Product : public ZynObject {
public:
    using ZynObject::ZynObject;
};

class ProductCreator : public ZynObjectFactory {
public:
    explicit ProductCreator(int* deleted, bool deleteOnShutdown = true)
        : ZynObjectFactory(deleteOnShutdown)
        , deleted(deleted)
    {
    }
    ~ProductCreator() override { ++*deleted; }
    ZynObject* create(unsigned int objectId, unsigned short classId, const ZynString& name,
                      const ZynObjectStructureBase& structure) override
    {
        return new Product(objectId, classId, name, structure);
    }
    ZynObject* create(unsigned short classId) override { return new Product(classId); }
    ZynObjectStructureBase* createStructure() override { return new TestStructure(); }
    int* deleted;
};

}

TEST(Device, ListenersFactoriesAndTables)
{
    installDoubles();
    auto device = std::make_unique<Device>(1, 2, 25, "Node");
    EXPECT_EQ(device->getDeviceAbstractionFactory()->getInterface(65002)->getName(), "DSPSources");
    device->setDeviceAbstractionFactory(nullptr);
    EXPECT_THROW(device->getDeviceAbstractionFactory(), NoDAFactoryException);
    EXPECT_EQ(device->getSecurityManager(), nullptr);
    EXPECT_EQ(device->getZynInterface() != nullptr, true);

    DeviceAbstractionFactory factory;
    DeviceAbstraction* shared = factory.CreateDeviceAbstraction(65000, 1, "S", nullptr, nullptr, {});
    Device::DATable table;
    table[LocalDeviceAbstractionAddress(1, 2, 1)] = shared;
    table[LocalDeviceAbstractionAddress(1, 3, 1)] = shared;
    device->setDeviceAbstractions(table, &factory);
    EXPECT_EQ(device->getDeviceAbstractionFactory(), &factory);
    device.reset(); // deletes the shared DA once (ASan would catch a second delete)
}

TEST(Device, ListenersAreCalledOnceEach)
{
    Tree t;
    Listener a, never;
    t.device->addListener(&a);
    t.device->addListener(&a);
    t.device->removeListener(&never);
    t.sv(t.strip, 1).setValueFromUnits(2, Admin, true);
    EXPECT_EQ(a.calls, 1);
    t.device->removeListener(&a);
    t.sv(t.strip, 1).setValueFromUnits(3, Admin, true);
    EXPECT_EQ(a.calls, 1);
}

TEST(Factories, CreatorsStructuresAndNames)
{
    installDoubles();
    std::unique_ptr<ZynObject> plain(ZynObjectFactory::createProcessingObject(5));
    EXPECT_EQ(plain->getClassId(), 5);
    EXPECT_EQ(dynamic_cast<Product*>(plain.get()), nullptr);
    std::unique_ptr<ZynObjectStructureBase> structure(ZynObjectFactory::createStructure(5));
    EXPECT_NE(structure, nullptr);

    ZynObjectFactory::getCreatorsMap()[6] = nullptr;
    try {
        ZynObjectFactory::createProcessingObject(6);
        FAIL();
    } catch (const BadProcessingObjectTypeException& e) {
        EXPECT_STREQ(e.what(), "Unknown processing object type = 6");
    }
    delete VDFactory::createVD(6); // the virtual-device factory has its own tables
    EXPECT_THROW(ZynObjectFactory::createProcessingObject(1, 7, "X", true), BadProcessingObjectTypeException);
    std::unique_ptr<ZynObject> fromEmpty(ZynObjectFactory::createProcessingObject(1, 7, "X", false));
    EXPECT_EQ(fromEmpty->getName(), "X");

    TestStructure gain, level;
    level.properties["which"] = ZynValue(2u);
    ZynObjectFactory::addStructure(3, "Gain", gain);
    ZynObjectFactory::addStructure(3, "Level", level);
    EXPECT_EQ(ZynObjectFactory::getClassID("Level"), 3);
    EXPECT_THROW(ZynObjectFactory::getClassID("Gain"), BadProcessingObjectTypeException);
    EXPECT_THROW(ZynObjectFactory::getClassID("level"), BadProcessingObjectTypeException);
    std::unique_ptr<ZynObject> built(ZynObjectFactory::createProcessingObject(1, 3, "L", true));
    EXPECT_EQ(built->getProperty("which", ZynValue(0u)), ZynValue(2u));

    int deleted = 0, kept = 0;
    auto* creator = new ProductCreator(&deleted);
    ProductCreator keeper(&kept, false);
    ZynObjectFactory::getCreatorsMap()[10] = creator;
    ZynObjectFactory::getCreatorsMap()[11] = creator;
    ZynObjectFactory::getCreatorsMap()[12] = &keeper;
    std::unique_ptr<ZynObject> product(ZynObjectFactory::createProcessingObject(11));
    EXPECT_NE(dynamic_cast<Product*>(product.get()), nullptr);
    ZynObjectFactory::shutdown();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(kept, 0);
    EXPECT_TRUE(ZynObjectFactory::getCreatorsMap().empty());
    EXPECT_EQ(ZynObjectFactory::getClassID("Level"), 3); // names stay
    ZynObjectFactory::getNameMap().clear();
    VDFactory::shutdown();
}

TEST(Factories, DumbObjectsIgnoreTheClass)
{
    Tree t;
    t.device->setUseDumbPOs(true);
    std::unique_ptr<ZynObject> o(t.device->createProcessingObject(1234));
    EXPECT_EQ(o->getClassId(), 0);
    std::unique_ptr<VD> vd(t.device->createVD(77));
    EXPECT_EQ(vd->getClassId(), 0);
}

TEST(Factories, FrameworkShutdownEmptiesTheRegistries)
{
    installDoubles();
    TestStructure structure;
    ZynObjectFactory::addStructure(40, "Forty", structure);
    VDFactory::addStructure(41, "FortyOne", structure);
    Vorn::startup();
    Vorn::shutdown();
    EXPECT_TRUE(ZynObjectFactory::getStructuresMap().empty());
    EXPECT_TRUE(VDFactory::getStructuresMap().empty());
    ZynObjectFactory::getNameMap().erase("Forty");
    VDFactory::getNameMap().erase("FortyOne");
}
