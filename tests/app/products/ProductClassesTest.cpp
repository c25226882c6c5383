// The registration hook of a product class makes its creator when the device manager runs it.
#include "app/products/ProductClasses.h"
#include "framework/objects/ZynObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Probe : public Vorn::ZynObject {
public:
    Probe(unsigned int id, unsigned short classId, const Vorn::ZynString& name, const Vorn::ZynObjectStructureBase& s)
        : Vorn::ZynObject(id, classId, name, s)
    {
    }
    explicit Probe(unsigned short classId)
        : Vorn::ZynObject(classId)
    {
    }
};

}

TEST(ProductClassesTest, HookRegistersTheCreatorAndARepeatReplacesIt)
{
    BootHooks hooks;
    addProductClass<Probe>(hooks, 1911, "QuillfarthMonoChannelStrip");
    addProductClass<Probe>(hooks, 1912, "QuillfarthSubChannelStrip");
    ASSERT_EQ(2u, hooks.productClasses.size());
    EXPECT_EQ(0u, Vorn::ZynObjectFactory::getCreatorsMap().count(1911));

    hooks.productClasses[1911]();
    hooks.productClasses[1912]();
    Vorn::ZynObjectFactory* first = Vorn::ZynObjectFactory::getCreatorsMap()[1911];
    // Running the hook again (a second boot in one process) replaces the creator; the old
    // one is freed without the factory freeing it again.
    hooks.productClasses[1911]();
    EXPECT_NE(first, Vorn::ZynObjectFactory::getCreatorsMap()[1911]);

    std::unique_ptr<Vorn::ZynObject> mono(Vorn::ZynObjectFactory::createProcessingObject(1, 1911, "Mono", true));
    std::unique_ptr<Vorn::ZynObject> sub(Vorn::ZynObjectFactory::createProcessingObject(2, 1912, "Sub", true));
    EXPECT_NE(nullptr, dynamic_cast<Probe*>(mono.get()));
    EXPECT_NE(nullptr, dynamic_cast<Probe*>(sub.get()));
    EXPECT_EQ(1912, sub->getClassId());
    EXPECT_EQ(1911, Vorn::ZynObjectFactory::getClassID("QuillfarthMonoChannelStrip"));

    // The factory's shutdown leaves the kept creators alone.
    Vorn::ZynObjectFactory::shutdown();
    EXPECT_TRUE(Vorn::ZynObjectFactory::getCreatorsMap().empty());
}
