// Product class creators: one creator per class id, objects carry the id they were made for.
#include "app/manager/ProductClasses.h"
#include "app/manager/VantleNode.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "framework/structure/ZynObjectStructure.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Strip : public Vorn::ZynObject {
public:
    Strip(unsigned int id, unsigned short classId, const Vorn::ZynString& name, const Vorn::ZynObjectStructureBase& s)
        : Vorn::ZynObject(id, classId, name, s)
    {
    }
    explicit Strip(unsigned short classId)
        : Vorn::ZynObject(classId)
    {
    }
};

}

TEST(ProductClassesTest, OneClassUnderTwoIdsAndTheNodeClass)
{
    auto* monoCreator = new Vorn::ZynObjectCreator<Strip>(1911, "QuillfarthMonoChannelStrip");
    std::unique_ptr<Vorn::ZynObjectFactory> subCreator(new Vorn::ZynObjectCreator<Strip>(1912, "QuillfarthSubChannelStrip"));
    std::unique_ptr<Vorn::ZynObject> mono(Vorn::ZynObjectFactory::createProcessingObject(1, 1911, "Mono", true));
    std::unique_ptr<Vorn::ZynObject> sub(Vorn::ZynObjectFactory::createProcessingObject(2, 1912, "Sub", true));
    ASSERT_NE(nullptr, dynamic_cast<Strip*>(mono.get()));
    ASSERT_NE(nullptr, dynamic_cast<Strip*>(sub.get()));
    EXPECT_EQ(1911, mono->getClassId());
    EXPECT_EQ(1912, sub->getClassId());
    EXPECT_EQ(1912, Vorn::ZynObjectFactory::getClassID("QuillfarthSubChannelStrip"));

    static Vorn::VDCreator<VantleNode> node(VantleNode::CLASS_ID, VantleNode::CLASS_NAME);
    std::unique_ptr<Vorn::VD> vd(Vorn::VDFactory::createVD(0, 1320, "Node"));
    EXPECT_NE(nullptr, dynamic_cast<VantleNode*>(vd.get()));
    EXPECT_EQ(1320, Vorn::VDFactory::getClassID("Quillfarth"));

    // A second creator under an id replaces the first.
    std::unique_ptr<Vorn::ZynObjectFactory> replacement(new Vorn::ZynObjectCreator<Strip>(1911, "QuillfarthMonoChannelStrip"));
    EXPECT_EQ(replacement.get(), Vorn::ZynObjectFactory::getCreatorsMap()[1911]);
    delete monoCreator;

    for (unsigned short id : { 1911, 1912 }) {
        Vorn::ZynObjectFactory::getCreatorsMap().erase(id);
        Vorn::ZynObjectFactory::removeStructure(id);
    }
    Vorn::VDFactory::getCreatorsMap().erase(1320);
    Vorn::VDFactory::removeStructure(1320);
}
