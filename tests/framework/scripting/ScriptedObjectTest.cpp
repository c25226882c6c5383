#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/scripting/ObjectScript.h"
#include "framework/scripting/ScriptedProcessingObject.h"
#include "framework/scripting/ScriptedProcessingObjectFactory.h"
#include "framework/structure/ZynObjectStructure.h"
#include "tests/framework/objects/Fixture.h"
#include "tests/framework/scripting/ScriptTestSupport.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// An application creator for a class, to be replaced by the scripted factory.
class PlainCreator : public ZynObjectFactory {
public:
    PlainCreator()
        : ZynObjectFactory(false)
    {
    }
    ZynObject* create(unsigned int objectId, unsigned short classId, const ZynString& name,
                      const ZynObjectStructureBase& structure) override
    {
        return new ZynObject(objectId, classId, name, structure);
    }
    ZynObject* create(unsigned short classId) override { return new ZynObject(classId); }
    ZynObjectStructureBase* createStructure() override { return new TestStructure(); }
};

class ScriptedObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        manager = &startedManager();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        for (unsigned short id : added)
            factory.removeScript(id);
        EXPECT_EQ(lua_gettop(manager->getVm()), 0);
    }
    void addChange(unsigned short classId, const std::string& changeScript, const std::string& initScript = "")
    {
        factory.addObjectScripts(classId, initScript, changeScript);
        added.push_back(classId);
    }
    // A scripted object of the class made through the object model's factory, in the tree.
    ScriptedProcessingObject* make(unsigned short classId, unsigned int objectId = 9)
    {
        ZynObject* object =
            ZynObjectFactory::createProcessingObject(objectId, classId, "Scripted" + std::to_string(objectId), stripClass());
        auto* scripted = dynamic_cast<ScriptedProcessingObject*>(object);
        EXPECT_NE(scripted, nullptr);
        tree.main->addChildPO(object);
        object->init(ZynObjectSettings());
        return scripted;
    }
    SVBase& sv(ZynObject* object, unsigned short id) { return *object->findSV(id, Admin); }

    Tree tree;
    ScriptManager* manager = nullptr;
    ScriptedProcessingObjectFactory& factory = *ScriptedProcessingObjectFactory::getDefaultFactory();
    std::vector<unsigned short> added;
};

}

TEST_F(ScriptedObjectTest, TheFactoryBuildsScriptedObjectsOfClassesWithAChangeScript)
{
    factory.addObjectScripts(400, "", "");
    EXPECT_EQ(ZynObjectFactory::getCreatorsMap().count(400), 0u) << "two empty scripts add nothing";
    std::unique_ptr<ZynObject> plain(ZynObjectFactory::createProcessingObject(400));
    EXPECT_EQ(dynamic_cast<ScriptedProcessingObject*>(plain.get()), nullptr);

    PlainCreator application;
    ZynObjectFactory::getCreatorsMap()[401] = &application;
    addChange(401, "function(self, sv, value) trace(sv .. ':' .. value) end", "function(self) trace('init') end");
    EXPECT_EQ(ZynObjectFactory::getCreatorsMap().at(401), &factory) << "the application's creator is replaced";
    ObjectScript* script = factory.getScript(401);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->hasInit());
    EXPECT_TRUE(script->hasOnSvChange());

    testing::internal::CaptureStdout();
    ScriptedProcessingObject* object = make(401);
    EXPECT_EQ(object->getScript(), script);
    sv(object, 1).setValueFromUnits(2.5, Admin, true);
    // The chunk of a class script is named by its own text.
    const std::string chunk = "RGM.AddObjectClass(401)\r\n"
                              "RGM.ObjectClasses[401].init = function(self) trace('init') end\r\n"
                              "RGM.ObjectClasses[401].onSvChange = function(self, sv, value) trace(sv .. ':' .. value) end";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SCRIPT: init -- at " + chunk + " line 2\nSCRIPT: 1:2.5 -- at " + chunk + " line 3\n");

    // Destroying the object removes its table.
    uint32_t id = manager->findScriptId(object);
    ASSERT_NE(id, 0u);
    tree.main->removeChildPO(9);
    EXPECT_EQ(luaResult("return RGM.ObjectInstances[" + std::to_string(id) + "]"), "nil");

    EXPECT_THROW(factory.create(402), BadProcessingObjectTypeException);
    try {
        factory.create(1, 402, "X", stripClass());
        ADD_FAILURE();
    } catch (const BadProcessingObjectTypeException& error) {
        EXPECT_STREQ(error.what(), "Unknown processing object type = 402");
    }
    std::unique_ptr<ZynObject> bare(factory.create(401));
    EXPECT_NE(dynamic_cast<ScriptedProcessingObject*>(bare.get()), nullptr);

    // A scripted class's structure is a class-definition tree of its own, still empty.
    std::unique_ptr<ZynObjectStructureBase> structure(ZynObjectFactory::createStructure(401));
    auto* tree = dynamic_cast<ZynObjectStructure*>(structure.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->getChildrenMap().empty());
}

TEST_F(ScriptedObjectTest, NestedChangesAreCutAtTheSixthLevel)
{
    addChange(410, "function(self, sv, value) if sv == 1 then depthSeen = depthSeen + 1 self:setSv(1, value + 1) end end");
    ScriptedProcessingObject* object = make(410);
    Recorder recorder;
    object->addCallback(&recorder);
    ASSERT_EQ(luaResult("depthSeen = 0 return 1"), "1");

    testing::internal::CaptureStdout();
    sv(object, 1).setValueFromUnits(10, Admin, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Open architecture exception! Recursion detected in onSVChange\n");
    EXPECT_EQ(luaResult("return depthSeen"), "5");
    EXPECT_EQ(sv(object, 1).getValueAsUnits(Admin, false), 15.0) << "the sixth value was stored before the refusal";
    EXPECT_EQ(recorder.changes.size(), 6u);
    EXPECT_EQ(object->getChangeDepth(), 0);

    // A notification without a change runs the callbacks and no script.
    recorder.changes.clear();
    object->onSVChange(sv(object, 1), false, Admin);
    EXPECT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(luaResult("return depthSeen"), "5");
}

TEST_F(ScriptedObjectTest, AddingTheClassAgainUpdatesObjectsAlreadyBuilt)
{
    addChange(420, "function(self, sv, value) last = 'first' end");
    ScriptedProcessingObject* object = make(420);
    ObjectScript* script = factory.getScript(420);
    factory.addObjectScripts(420, "", "function(self, sv, value) last = 'second' .. sv end");
    EXPECT_EQ(factory.getScript(420), script) << "the class script is compiled again, not replaced";
    sv(object, 2).setValueFromUnits(1, Admin, true);
    EXPECT_EQ(luaResult("return last"), "second2");

    // A text that does not compile keeps the factory registered and the old functions.
    factory.addObjectScripts(420, "", "function(");
    EXPECT_EQ(ZynObjectFactory::getCreatorsMap().at(420), &factory);
    sv(object, 1).setValueFromUnits(3, Admin, true);
    EXPECT_EQ(luaResult("return last"), "second1");

    tree.main->removeChildPO(9);
    factory.removeScript(420);
    EXPECT_EQ(ZynObjectFactory::getCreatorsMap().count(420), 0u);
    EXPECT_EQ(factory.getScript(420), nullptr);
}

TEST_F(ScriptedObjectTest, ClassScriptsFromFiles)
{
    testsupport::TempRoot root;
    root.write("/mnt/nandfs/classes/430.lua",
               "RGM.AddObjectClass(430)\nRGM.ObjectClasses[430].init = function(self) self:setSv('Gain', 7) end\n");
    factory.addFile(430, "/mnt/nandfs/classes/430.lua");
    added.push_back(430);
    ScriptedProcessingObject* object = make(430);
    EXPECT_EQ(sv(object, 1).getValueAsUnits(Admin, false), 7.0) << "init runs at the end of init";

    testing::internal::CaptureStdout();
    factory.addFile(431, "/mnt/nandfs/classes/missing.lua");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open file /mnt/nandfs/classes/missing.lua\n");
    EXPECT_EQ(ZynObjectFactory::getCreatorsMap().count(431), 0u);
}
