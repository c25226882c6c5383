#include "framework/config/RecallTable.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/Scene.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// Strip (object 5 of VD 1) with one state variable per flag combination.
struct FlaggedTree : Tree {
    FlaggedTree()
    {
        TestStructure flagged;
        flagged.svs = { { 1, "Preset", FLOAT32, SVBase::IN_PRESET, 0 },
                        { 2, "PresetSensor", FLOAT32, SVBase::IN_PRESET | SVBase::SENSOR, 0 },
                        { 3, "Plain", FLOAT32, 0, 0 },
                        { 4, "Current", FLOAT32, SVBase::IN_CURRENT, 0 } };
        object = new ZynObject(9, 300, "Flagged", flagged);
        main->addChildPO(object);
        object->init(ZynObjectSettings());
        for (unsigned short id = 1; id <= 4; ++id) {
            sv(object, id).setValue(ZynValue(float(id * 10)), Admin, false);
            sv(object, id).defaultValue = ZynValue(float(id));
        }
    }
    std::set<unsigned short> storedIds(const Scene& scene) const
    {
        std::set<unsigned short> ids;
        for (const auto& entry : scene)
            if (entry.first.vd == 1 && entry.first.object == 9)
                ids.insert(entry.first.svId);
        return ids;
    }
    ZynObject* object = nullptr;
};

}

TEST(Scene, FlagFiltersDecideWhatIsStored)
{
    FlaggedTree t;
    struct Case {
        unsigned int required;
        unsigned int excluded;
        std::set<unsigned short> stored;
    } cases[] = {
        { Scene::IN_PRESET_FLAG, Scene::SENSOR_FLAG, { 1 } }, // the default filter
        { Scene::IN_CURRENT_FLAG, Scene::SENSOR_FLAG, { 4 } },
        { 0, 0, { 1, 2, 3, 4 } },
        { 0, Scene::SENSOR_FLAG, { 1, 3, 4 } },
    };
    for (const auto& c : cases) {
        Scene scene("S", 3);
        if (c.required != Scene::IN_PRESET_FLAG || c.excluded != Scene::SENSOR_FLAG)
            scene.setSVFilterFlags(c.required, c.excluded);
        for (unsigned short id = 1; id <= 4; ++id)
            scene.addSV(*t.object->findSV(id, Admin));
        EXPECT_EQ(t.storedIds(scene), c.stored) << c.required << "/" << c.excluded;
    }

    // The whole tree through the node: the default filter leaves out the meter and the sensor.
    Scene all("All", 1);
    t.node->addToScene(all);
    EXPECT_EQ(all.size(), 4u); // Gain, Mute, Freq, Preset
    EXPECT_EQ(all.at(LocalSVAddress(1, 9, 1)), ZynValue(10.0f));
}

TEST(Scene, OfferingAgainKeepsOneEntryWithTheLaterValue)
{
    FlaggedTree t;
    Scene scene("S", 3);
    scene.addSV(*t.object->findSV(1, Admin));
    t.sv(t.object, 1).setValue(ZynValue(77.0f), Admin, false);
    scene.addSV(*t.object->findSV(1, Admin));
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_EQ(scene.begin()->second, ZynValue(77.0f));

    DefaultValuesScene defaults("D", 4);
    defaults.addSV(*t.object->findSV(1, Admin));
    defaults.addSV(*t.object->findSV(2, Admin));
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults.begin()->second, ZynValue(1.0f));

    scene.removeAll();
    EXPECT_TRUE(scene.empty());
    EXPECT_EQ(scene.name, "S");
    EXPECT_EQ(scene.number, 3);
}

TEST(Scene, StreamsAndReadsBackReplacingValuesButNotMasks)
{
    Scene empty("Ab", 0x0102);
    ZynMemoryStream s;
    empty.serialize(s);
    // String "Ab", UWord number, ULong count 0.
    ZynMemoryStream expected;
    expected.writeZynString("Ab");
    expected.writeZynUWord(0x0102);
    expected.writeZynULong(0);
    EXPECT_EQ(s.getData(), expected.getData());

    Scene target("Other", 9);
    target.setSVFilterFlags(0x40000, 0);
    target[LocalSVAddress(1, 2, 3)] = ZynValue(1.0f);
    target.deserialize(s);
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(target.name, "Ab");
    EXPECT_EQ(target.number, 0x0102);
    EXPECT_EQ(target.requiredFlags, 0x40000u);
    EXPECT_EQ(target.excludedFlags, 0u);

    Scene full("F", 1);
    full[LocalSVAddress(2, 7, 1)] = ZynValue(ZynString("text"));
    full[LocalSVAddress(1, 9, 4)] = ZynValue(2.5f);
    full[LocalSVAddress(1, 3, 8)] = ZynValue(static_cast<unsigned int>(5));
    ZynMemoryStream out;
    full.serialize(out);
    // The first entry is the lowest address: VD 1, object 3, SV 8 as UWord SV, UByte VD, ULong object.
    ZynMemoryStream head;
    head.writeZynString("F");
    head.writeZynUWord(1);
    head.writeZynULong(3);
    const auto& bytes = out.getData();
    const std::vector<unsigned char> firstAddress = { 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x03 };
    ASSERT_GT(bytes.size(), head.getSize() + firstAddress.size());
    EXPECT_TRUE(std::equal(firstAddress.begin(), firstAddress.end(), bytes.begin() + head.getSize()));
    Scene back;
    back.deserialize(out);
    EXPECT_TRUE(static_cast<const Scene::map&>(back) == static_cast<const Scene::map&>(full));

    // A short stream fails in the stream layer.
    ZynMemoryStream cut;
    cut.writeZynString("X");
    cut.writeZynUWord(1);
    cut.writeZynULong(3);
    EXPECT_THROW(back.deserialize(cut), ZynStreamReadException);
}

TEST(RecallTable, SetReplacesGetEmptiesAndAllNodesSkipsVenuePresets)
{
    RecallTable table;
    std::vector<unsigned short> nodes = { 99, 98 };
    table.getNodesForScene(1, nodes);
    EXPECT_TRUE(nodes.empty());

    table.setNodesForSnapshot(4, { 5, 3, 5 });
    table.getNodesForSnapshot(4, nodes);
    EXPECT_EQ(nodes, (std::vector<unsigned short> { 5, 3, 5 }));
    table.setNodesForSnapshot(4, {});
    table.getNodesForSnapshot(4, nodes);
    EXPECT_TRUE(nodes.empty());

    table.setNodesForScene(1, { 7, 3 });
    table.setNodesForDevicePreset(2, { 3, 9 });
    table.setNodesForVenuePreset(1, { 1, 200 });
    table.setNodesForScene(2, { 8 });
    table.setNodesForScene(2, { 4 }); // replaces
    table.getAllNodes(nodes);
    EXPECT_EQ(nodes, (std::vector<unsigned short> { 3, 4, 7, 9 }));
    table.getNodesForVenuePreset(1, nodes);
    EXPECT_EQ(nodes, (std::vector<unsigned short> { 1, 200 }));
    table.getNodesForDevicePreset(2, nodes);
    EXPECT_EQ(nodes, (std::vector<unsigned short> { 3, 9 }));

    table.clear();
    table.getAllNodes(nodes);
    EXPECT_TRUE(nodes.empty());
    table.getNodesForVenuePreset(1, nodes);
    EXPECT_TRUE(nodes.empty());
}
