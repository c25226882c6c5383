// The preset store over the real class files and designs of data/ and a real config.db:
// first binding and default presets, current and node settings with their generations,
// scene and session presets, change tracking, versions, and what every failure leaves.
#include "app/products/PresetBlocks.h"
#include "tests/app/products/PresetUnit.h"
#include "tests/support/StoreWrites.h"

#include "framework/core/Dispatcher.h"
#include "framework/core/VornException.h"
#include "framework/objects/Node.h"
#include "framework/objects/ObjectCallback.h"
#include "framework/objects/SVBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include <boost/asio/io_context.hpp>

using presettest::PresetUnit;
using presettest::sceneName;
using presettest::sessionName;
using Vorn::Admin;

namespace {

// Connections opened from here on are counted.
const testsupport::StoreWrites counting = testsupport::StoreWrites::now();

// The id of a state variable of an object, by name (the class files name them).
unsigned short svId(Vorn::ZynObject& object, const char* name)
{
    return object.findSV(Vorn::ZynString(name), Vorn::Admin, true);
}

const std::string prefix = "/mnt/nandfs/usr/presets/";

Vorn::Scene decode(const std::vector<unsigned char>& bytes)
{
    Vorn::Scene scene;
    std::string why;
    if (!presets::decodeScene(bytes, scene, &why))
        throw std::runtime_error(why);
    return scene;
}

// A bound unit on configuration 1 (its 930 default presets made on the first binding), an
// autosave past since the binding.
struct Bound : ::testing::Test {
    Bound()
    {
        unit.selectConfiguration(1);
        unit.store().onTimeout();
    }
    Vorn::ZynObject& scenes() { return unit.object("ScenePresets"); }
    Vorn::ZynObject& mono1() { return unit.object("Mono_Strip_1"); }
    double busy() { return unit.get(unit.node(), "DeviceBusy"); }
    PresetUnit unit;
};

// Throws from a change of one state variable of the object it is registered on.
struct Thrower : Vorn::ObjectCallback {
    explicit Thrower(unsigned short id)
        : id(id)
    {
    }
    void onSvChange(Vorn::ZynObject&, Vorn::SVBase& sv, bool, const Vorn::GlobalAddress&) override
    {
        if (sv.getId() == id && armed)
            throw Vorn::VornException("refused");
    }
    unsigned short id;
    bool armed = true;
};

}

TEST(PresetStore, FirstBindOnAnEmptyStoreCreatesTheDefaultPresets)
{
    PresetUnit unit;
    EXPECT_TRUE(unit.store().nodeSettingsRecalled());
    EXPECT_FALSE(unit.store().isConfigured());
    EXPECT_EQ(0u, unit.blockCount());

    unit.selectConfiguration(4);
    PresetStorage& store = unit.store();
    ASSERT_TRUE(store.isConfigured());
    EXPECT_TRUE(store.settingsChanged());
    for (unsigned short s = 1; s <= 30; ++s) {
        EXPECT_TRUE(unit.hasBlock(sessionName(4, s))) << s;
        for (unsigned short k = 1; k <= 30; ++k)
            ASSERT_TRUE(unit.hasBlock(sceneName(4, s, k))) << s << " " << k;
    }
    // 930 presets, the two settings blocks (saved at once as the switch is on), nothing else.
    EXPECT_EQ(932u, unit.blockCount());
    EXPECT_TRUE(unit.hasBlock(prefix + "Current.settings"));
    EXPECT_TRUE(unit.hasBlock(prefix + "Config_4/Current.preset"));
    EXPECT_EQ(1.0, unit.get(store, "CurrentSessionPreset"));
    EXPECT_EQ(0.0, unit.get(unit.node(), "DeviceBusy"));

    // Configuration 4: 19 strips of 23 mix levels in a scene; the session holds the talent
    // strip and the five session objects whole, a tuning and a bass switch per main strip,
    // a tuning and 17 main levels per sub strip.
    EXPECT_EQ(19u, store.sceneObjMap().size());
    for (const auto& entry : store.sceneObjMap())
        EXPECT_EQ(23u, entry.second.size());
    std::vector<unsigned int> sessionObjects;
    for (const char* name : { "TalentStrip_23_24", "BassManager", "IOManager", "ScenePresets", "FrameDelay", "UserEQ" })
        sessionObjects.push_back(unit.object(name).getObjectId());
    EXPECT_EQ(sessionObjects, store.sessionObjects());
    EXPECT_EQ(2u, store.sessionObjMap().at(unit.object("Mono_Strip_1").getObjectId()).size());
    EXPECT_EQ(18u, store.sessionObjMap().at(unit.object("Sub_Strip_2").getObjectId()).size());

    Vorn::Scene scene = decode(unit.block(sceneName(4, 7, 30)));
    EXPECT_EQ(19u * 23u + 1u, scene.size());
    EXPECT_EQ(presets::PRESET_VERSION, scene.at(presets::VERSION_ADDRESS).get<float>());

    // A second binding finds every preset and writes none.
    const auto before = unit.block(sceneName(4, 2, 2));
    unit.selectConfiguration(3);
    unit.selectConfiguration(4);
    EXPECT_EQ(before, unit.block(sceneName(4, 2, 2)));
    // Configuration 3's presets and settings; the previous generations of the node settings
    // (made by the autosave once the configuration has stayed its period) and of both
    // configurations' settings.
    store.onTimeout();
    store.onTimeout();
    EXPECT_EQ(932u + 931u + 3u, unit.blockCount());
}

TEST_F(Bound, StoreAndRecallAScenePreset)
{
    PresetStorage& store = unit.store();
    unit.set(mono1(), "Input_3_MixLevel", -12);
    unit.bassManager.clear();
    unit.set(scenes(), "StoreScenePreset", 5);
    EXPECT_EQ(5.0, unit.get(scenes(), "CurrentScenePreset"));
    EXPECT_EQ(0.0, unit.get(scenes(), "SceneChanged"));
    EXPECT_EQ(0.0, busy());
    EXPECT_TRUE(unit.bassManager.empty());
    const auto stored = unit.block(sceneName(1, 1, 5));
    EXPECT_EQ(-12.0f, decode(stored).at(Vorn::LocalSVAddress(mono1().getLocalAddress(), svId(mono1(), "Input_3_MixLevel"))).get<float>());

    // A scene change marks the scene once; a recall brings the level back.
    unit.set(mono1(), "Input_3_MixLevel", -30);
    EXPECT_EQ(1.0, unit.get(scenes(), "SceneChanged"));
    unit.set(scenes(), "RecallScenePreset", 5);
    EXPECT_EQ(-12.0, unit.get(mono1(), "Input_3_MixLevel"));
    EXPECT_EQ(0.0, unit.get(scenes(), "SceneChanged"));
    EXPECT_EQ((std::vector<bool> { false, true }), unit.bassManager);
    EXPECT_EQ(0.0, busy());
    EXPECT_TRUE(store.settingsChanged());

    // Storing unchanged values again writes the same bytes.
    unit.set(scenes(), "StoreScenePreset", 5);
    EXPECT_EQ(stored, unit.block(sceneName(1, 1, 5)));
}

// Preset work inside a longer busy one (a configuration switch marks the node busy around
// the preset store's work) leaves the node busy: it sets back what it found.
TEST_F(Bound, PresetWorkInsideBusyWorkLeavesTheNodeBusy)
{
    unit.set(unit.node(), "DeviceBusy", 1);
    unit.set(scenes(), "StoreScenePreset", 5);
    EXPECT_EQ(1.0, busy()) << "after a scene stored";
    unit.set(scenes(), "RecallScenePreset", 5);
    EXPECT_EQ(1.0, busy()) << "after a scene recalled";
    unit.set(unit.node(), "DeviceBusy", 0);
    unit.set(scenes(), "RecallScenePreset", 5);
    EXPECT_EQ(0.0, busy()) << "after a scene recalled alone";
}

TEST_F(Bound, RecallAppliesOnlyTheScenesOwnMembers)
{
    // A block that names a non-scene state variable of a strip and one of the node.
    Vorn::Scene scene(sceneName(1, 1, 9), 9);
    scene[Vorn::LocalSVAddress(mono1().getLocalAddress(), svId(mono1(), "Input_3_MixLevel"))] = Vorn::ZynValue(-20.0f);
    scene[Vorn::LocalSVAddress(mono1().getLocalAddress(), svId(mono1(), "SpeakerLevelGain"))] = Vorn::ZynValue(-50.0f);
    scene[Vorn::LocalSVAddress(0, 0, 2)] = Vorn::ZynValue(3u);
    unit.putBlock(sceneName(1, 1, 9), presets::encodeScene(scene));
    unit.set(scenes(), "RecallScenePreset", 9);
    EXPECT_EQ(-20.0, unit.get(mono1(), "Input_3_MixLevel"));
    EXPECT_EQ(0.0, unit.get(mono1(), "SpeakerLevelGain"));
    EXPECT_EQ(1.0, unit.get(unit.node(), "Configuration"));
}

TEST_F(Bound, RecallOfAMissingPresetAppliesNothingAndEndsIdle)
{
    unit.configStore->deleteDataBlock(sceneName(1, 1, 12));
    unit.set(mono1(), "Input_1_MixLevel", -7);
    unit.bassManager.clear();
    unit.set(scenes(), "RecallScenePreset", 12);
    EXPECT_EQ(-7.0, unit.get(mono1(), "Input_1_MixLevel"));
    EXPECT_EQ(12.0, unit.get(scenes(), "CurrentScenePreset"));
    EXPECT_EQ((std::vector<bool> { false, true }), unit.bassManager);
    EXPECT_EQ(0.0, busy());
}

TEST_F(Bound, AFailedOperationLeavesTheNodeIdleAndTheBassManagerOn)
{
    // A recall that fails after the bass manager was switched off.
    auto* thrower = new Thrower(scenes().findSV("CurrentScenePreset", Admin, true));
    scenes().addCallback(thrower);
    unit.bassManager.clear();
    EXPECT_THROW(unit.set(scenes(), "RecallScenePreset", 2), Vorn::VornException);
    EXPECT_EQ((std::vector<bool> { false, true }), unit.bassManager);
    EXPECT_EQ(0.0, busy());
    thrower->armed = false;

    // A store the configuration store refuses: reported to the setter, nothing marked done.
    unit.set(scenes(), "CurrentScenePreset", 3);
    ASSERT_TRUE(unit.configStore->lock());
    EXPECT_THROW(unit.set(scenes(), "StoreScenePreset", 6), Vorn::VornException);
    EXPECT_EQ(3.0, unit.get(scenes(), "CurrentScenePreset"));
    EXPECT_EQ(0.0, busy());
    EXPECT_THROW(unit.set(unit.store(), "StoreSessionPreset", 2), Vorn::VornException);
    EXPECT_EQ(0.0, busy());
    EXPECT_THROW(unit.set(unit.importExport(), "SessionPresetExport", 2), Vorn::VornException);
    EXPECT_EQ(0.0, busy());

    // Settings that cannot be written stay to be saved.
    unit.set(unit.object("FrameDelay"), "Delay", 12);
    EXPECT_TRUE(unit.store().settingsChanged());
    EXPECT_THROW(unit.store().onTimeout(), Vorn::VornException);
    EXPECT_TRUE(unit.store().settingsChanged());
    unit.configStore->unlock();
    unit.store().onTimeout();
    EXPECT_FALSE(unit.store().settingsChanged());
    delete thrower;
}

TEST_F(Bound, SettingsKeepOneGenerationAndFallBackToIt)
{
    PresetStorage& store = unit.store();
    Vorn::ZynObject& delay = unit.object("FrameDelay");
    const std::string node = prefix + "Current.settings";
    const std::string nodePrevious = prefix + "Current.prev";
    const std::string current = prefix + "Config_1/Current.preset";
    const std::string previous = prefix + "Config_1/Current.old";
    unit.set(delay, "Delay", 10);
    EXPECT_TRUE(store.settingsChanged());
    store.onTimeout();
    EXPECT_FALSE(store.settingsChanged());
    const auto first = unit.block(current);
    const auto firstNode = unit.block(node);
    unit.set(delay, "Delay", 20);
    store.onTimeout();
    EXPECT_EQ(first, unit.block(previous));
    EXPECT_EQ(firstNode, unit.block(nodePrevious));
    EXPECT_FALSE(unit.hasBlock(current + ".new"));
    const Vorn::Scene saved = decode(unit.block(current));
    EXPECT_EQ(presets::PRESET_VERSION, saved.at(presets::VERSION_ADDRESS).get<float>());
    EXPECT_EQ(1.0, decode(unit.block(node)).at(Vorn::LocalSVAddress(0, 0, 2)).get<unsigned int>());

    // An undecodable current block: the previous generation is recalled and takes its place.
    unit.putBlock(current, { 1, 2, 3 });
    store.recallCurrentSettings();
    EXPECT_EQ(10.0, unit.get(delay, "Delay"));
    EXPECT_EQ(first, unit.block(current));
    EXPECT_FALSE(unit.hasBlock(previous));
    // A missing one likewise, for the node settings (whose recall saves them again at once,
    // as it switches the autosave on).
    unit.configStore->deleteDataBlock(node);
    store.recallNodeSettings();
    EXPECT_EQ(firstNode, unit.block(node));
    EXPECT_TRUE(store.nodeSettingsRecalled());

    // Switched off, the autosave writes nothing; switched on, both sets are saved at once.
    unit.set(store, "CurrentSettingsEnabled", 0);
    unit.set(delay, "Delay", 30);
    store.onTimeout();
    EXPECT_TRUE(store.settingsChanged());
    EXPECT_EQ(first, unit.block(current));
    unit.set(store, "CurrentSettingsEnabled", 1);
    EXPECT_FALSE(store.settingsChanged());
    EXPECT_EQ(30.0f, decode(unit.block(current)).at(Vorn::LocalSVAddress(delay.getLocalAddress(), svId(delay, "Delay"))).get<float>());
}

TEST_F(Bound, ChangeTrackingMarksOnlyMembersAndOnlyOnce)
{
    PresetStorage& store = unit.store();
    store.onTimeout();
    unit.set(store, "StoreSessionPreset", 1);
    ASSERT_EQ(0.0, unit.get(store, "SessionChanged"));
    ASSERT_EQ(0.0, unit.get(scenes(), "SceneChanged"));
    // A sensor and a set that changes nothing mark nothing.
    unit.set(mono1(), "OutputLevel", -3);
    unit.set(unit.object("FrameDelay"), "Delay", unit.get(unit.object("FrameDelay"), "Delay"));
    EXPECT_FALSE(store.settingsChanged());
    // A strip level is current but belongs to neither preset.
    unit.set(mono1(), "SpeakerLevelGain", -6);
    EXPECT_TRUE(store.settingsChanged());
    EXPECT_EQ(0.0, unit.get(store, "SessionChanged"));
    EXPECT_EQ(0.0, unit.get(scenes(), "SceneChanged"));
    // A tuning belongs to the session, a mix level to the scene.
    unit.setText(mono1(), "SpeakerTuning", "Wide");
    EXPECT_EQ(1.0, unit.get(store, "SessionChanged"));
    EXPECT_EQ(0.0, unit.get(scenes(), "SceneChanged"));
    unit.set(mono1(), "Input_4_MixLevel", -9);
    EXPECT_EQ(1.0, unit.get(scenes(), "SceneChanged"));
}

TEST_F(Bound, SessionStoreTakesItsScenesAlongAndRecallBringsThemBack)
{
    PresetStorage& store = unit.store();
    unit.setText(mono1(), "SpeakerTuning", "Wide");
    unit.set(mono1(), "Input_2_MixLevel", -3);
    unit.set(scenes(), "StoreScenePreset", 7);
    unit.set(store, "StoreSessionPreset", 4);
    EXPECT_EQ(4.0, unit.get(store, "CurrentSessionPreset"));
    EXPECT_EQ(0.0, unit.get(store, "SessionChanged"));
    for (unsigned short k = 1; k <= 30; ++k)
        ASSERT_EQ(unit.block(sceneName(1, 1, k)), unit.block(sceneName(1, 4, k))) << k;

    // Storing the current session again rewrites its session block only.
    const auto scene3 = unit.block(sceneName(1, 4, 3));
    unit.set(mono1(), "Input_1_MixLevel", -1);
    unit.set(store, "StoreSessionPreset", 4);
    EXPECT_EQ(scene3, unit.block(sceneName(1, 4, 3)));

    unit.setText(mono1(), "SpeakerTuning", "Narrow");
    unit.set(mono1(), "Input_2_MixLevel", -40);
    unit.bassManager.clear();
    unit.set(store, "RecallSessionPreset", 4);
    EXPECT_EQ("Wide", std::string(unit.sv(mono1(), "SpeakerTuning").getValueAsZynValue(Admin, false).get<Vorn::ZynString>()));
    EXPECT_EQ(-3.0, unit.get(mono1(), "Input_2_MixLevel"));
    EXPECT_EQ(7.0, unit.get(scenes(), "CurrentScenePreset"));
    EXPECT_EQ((std::vector<bool> { false, false, true, true }), unit.bassManager);
    EXPECT_EQ(0.0, busy());
    EXPECT_EQ(0.0, unit.get(store, "SessionChanged"));
}

TEST_F(Bound, MoveShiftsTheScenesBetweenAndAMissingSourceLeavesAGap)
{
    PresetStorage& store = unit.store();
    std::map<int, std::vector<unsigned char>> was;
    std::map<int, std::string> names;
    for (int k = 1; k <= 6; ++k) {
        unit.set(mono1(), "Input_1_MixLevel", -k);
        unit.setText(scenes(), "ScenePreset_" + std::to_string(k), "S" + std::to_string(k));
        unit.set(scenes(), "StoreScenePreset", k);
        was[k] = unit.block(sceneName(1, 1, k));
        names[k] = "S" + std::to_string(k);
    }
    auto name = [&](int k) {
        return std::string(unit.sv(scenes(), "ScenePreset_" + std::to_string(k)).getValueAsZynValue(Admin, false).get<Vorn::ZynString>());
    };
    unit.set(store, "MoveSceneSource", 2);
    unit.set(store, "MoveSceneDestination", 5);
    unit.set(store, "MoveScene", 1);
    EXPECT_EQ(0.0, unit.get(store, "MoveScene"));
    const std::map<int, int> moved { { 1, 1 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 2 }, { 6, 6 } };
    for (const auto& [k, from] : moved) {
        EXPECT_EQ(was[from], unit.block(sceneName(1, 1, k))) << k;
        EXPECT_EQ(names[from], name(k)) << k;
    }
    // And back: every preset where it was, byte for byte.
    store.moveScenePreset(5, 2);
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(was[k], unit.block(sceneName(1, 1, k))) << k;

    // A missing preset in the range moves as a gap; it never takes another's content.
    unit.configStore->deleteDataBlock(sceneName(1, 1, 3));
    store.moveScenePreset(2, 4);
    EXPECT_FALSE(unit.hasBlock(sceneName(1, 1, 2)));
    EXPECT_EQ(was[4], unit.block(sceneName(1, 1, 3)));
    EXPECT_EQ(was[2], unit.block(sceneName(1, 1, 4)));
    // Below 0.5 nothing moves.
    unit.set(store, "MoveScene", 0.3);
    EXPECT_EQ(was[4], unit.block(sceneName(1, 1, 3)));
}

TEST_F(Bound, ExportThenImportRoundTripsEveryBlockByteForByte)
{
    PresetImportExport& transfer = unit.importExport();
    unit.set(mono1(), "Input_5_MixLevel", -5);
    unit.set(scenes(), "StoreScenePreset", 11);
    unit.set(transfer, "SessionPresetExport", 1);
    EXPECT_EQ(0.0, unit.get(transfer, "SessionPresetExport"));
    EXPECT_EQ(0.0, busy());
    auto bytesOf = [&](const std::string& sv) {
        Vorn::ZynBigBlock value = transfer.getSVValue<Vorn::ZynBigBlock>(transfer.findSV(sv, Admin, true));
        return std::vector<unsigned char>(value.begin(), value.end());
    };
    EXPECT_EQ(unit.block(sessionName(1, 1)), bytesOf("SessionPreset"));
    for (int k = 1; k <= 30; ++k)
        ASSERT_EQ(unit.block(sceneName(1, 1, k)), bytesOf("ScenePreset_" + std::to_string(k))) << k;

    unit.set(transfer, "SessionPresetImport", 9);
    EXPECT_EQ(0.0, unit.get(transfer, "SessionPresetImport"));
    EXPECT_EQ(unit.block(sessionName(1, 1)), unit.block(sessionName(1, 9)));
    for (int k = 1; k <= 30; ++k)
        ASSERT_EQ(unit.block(sceneName(1, 1, k)), unit.block(sceneName(1, 9, k))) << k;
    // Exported again, session 9 gives the same bytes.
    unit.set(transfer, "SessionPresetExport", 9);
    EXPECT_EQ(unit.block(sceneName(1, 1, 11)), bytesOf("ScenePreset_11"));
}

TEST_F(Bound, AnImportThatFailsItsCheckStoresNothing)
{
    PresetImportExport& transfer = unit.importExport();
    unit.set(transfer, "SessionPresetExport", 2);
    const auto good = unit.block(sceneName(1, 2, 5));
    auto put = [&](const std::string& sv, const std::vector<unsigned char>& bytes) {
        transfer.setSVValue<Vorn::ZynBigBlock>(transfer.findSV(sv, Admin, true),
                                               Vorn::ZynBigBlock::fromData(bytes.data(), bytes.size()));
    };
    auto withEntry = [&](const Vorn::LocalSVAddress& address, const Vorn::ZynValue& value) {
        Vorn::Scene scene = decode(good);
        scene[address] = value;
        return presets::encodeScene(scene);
    };
    auto longer = good;
    longer.push_back(0);
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> refused {
        { "a strip value outside the scene", withEntry(Vorn::LocalSVAddress(mono1().getLocalAddress(), svId(mono1(), "SpeakerLevelGain")), Vorn::ZynValue(0.0f)) },
        { "a node value", withEntry(Vorn::LocalSVAddress(0, 0, 8), Vorn::ZynValue(1)) },
        { "a version that is no float", withEntry(presets::VERSION_ADDRESS, Vorn::ZynValue(1.19)) },
        { "a byte after the scene", longer },
        { "a cut block", std::vector<unsigned char>(good.begin(), good.begin() + 20) },
    };
    const auto before = unit.block(sceneName(1, 3, 5));
    const auto sessionBefore = unit.block(sessionName(1, 3));
    for (const auto& [what, bytes] : refused) {
        put("ScenePreset_5", bytes);
        EXPECT_THROW(unit.set(transfer, "SessionPresetImport", 3), Vorn::VornException) << what;
        EXPECT_EQ(before, unit.block(sceneName(1, 3, 5))) << what;
        EXPECT_EQ(sessionBefore, unit.block(sessionName(1, 3))) << what;
        EXPECT_EQ(0.0, busy()) << what;
    }
    // A session block that sets a scene value is refused as well.
    put("ScenePreset_5", good);
    Vorn::Scene session = decode(unit.block(sessionName(1, 2)));
    session[Vorn::LocalSVAddress(mono1().getLocalAddress(), 1)] = Vorn::ZynValue(0.0f);
    put("SessionPreset", presets::encodeScene(session));
    EXPECT_THROW(unit.set(transfer, "SessionPresetImport", 3), Vorn::VornException);
    EXPECT_EQ(sessionBefore, unit.block(sessionName(1, 3)));
}

TEST_F(Bound, OldSessionsAreConvertedOnRecallAndStamped)
{
    Vorn::ZynObject& eq = unit.object("UserEQ");
    // Before 1.18 the type of band 8 of channel 1 sat 7 ids below where it is now.
    const unsigned short bandEightType = svId(eq, "Channel_1_Band_8_Type");
    Vorn::Scene old(sessionName(1, 6), 6);
    old[Vorn::LocalSVAddress(eq.getLocalAddress(), static_cast<unsigned short>(bandEightType - 7))] = Vorn::ZynValue(static_cast<unsigned char>(5));
    unit.putBlock(sessionName(1, 6), presets::encodeScene(old));
    unit.set(unit.store(), "RecallSessionPreset", 6);
    EXPECT_EQ(5.0, unit.get(eq, "Channel_1_Band_8_Type"));
    const Vorn::Scene stored = decode(unit.block(sessionName(1, 6)));
    EXPECT_EQ(presets::PRESET_VERSION, stored.at(presets::VERSION_ADDRESS).get<float>());
    EXPECT_EQ(1u, stored.count(Vorn::LocalSVAddress(eq.getLocalAddress(), bandEightType)));
    // A session at 1.19 is used as stored.
    unit.set(eq, "Channel_1_Band_8_Type", 2);
    unit.set(unit.store(), "RecallSessionPreset", 6);
    EXPECT_EQ(5.0, unit.get(eq, "Channel_1_Band_8_Type"));
}

TEST(PresetVersions, UpConvertMovesEachBandsFiveValuesToTheTopOfItsSix)
{
    const Vorn::LocalObjectAddress object(1, 5);
    Vorn::Scene scene;
    for (unsigned short id = 930; id <= 989; ++id)
        scene[Vorn::LocalSVAddress(object, id)] = Vorn::ZynValue(static_cast<int>(id));
    PresetStorage::UpConvertEQ(scene, object, 1000, 12);
    EXPECT_EQ(60u, scene.size());
    for (int band = 0; band < 12; ++band)
        for (int j = 1; j <= 5; ++j) {
            const auto id = static_cast<unsigned short>(929 + 6 * band + j);
            const int from = 929 + 5 * band + j;
            ASSERT_EQ(1u, scene.count(Vorn::LocalSVAddress(object, id))) << id;
            EXPECT_EQ(from, scene.at(Vorn::LocalSVAddress(object, id)).get<int>()) << id;
        }
    const Vorn::Scene converted = scene;
    PresetStorage::UpConvertEQ(scene, object, 1000, 0);
    EXPECT_EQ(converted, scene);
}

TEST(PresetStore, StripTables)
{
    const std::vector<std::tuple<unsigned int, size_t, unsigned int, unsigned int, const char*, const char*>> table {
        { 1, 24, 20, 24, "Mono_Strip_1", "Sub_Strip_4" },   { 2, 22, 20, 23, "Mono_Strip_1", "Sub_Strip_2" },
        { 3, 21, 17, 24, "Biamp_Strip_1", "Sub_Strip_4" }, { 4, 19, 17, 23, "Biamp_Strip_1", "Sub_Strip_2" },
        { 5, 14, 10, 24, "Biamp_Strip_1", "Sub_Strip_4" }, { 6, 12, 10, 23, "Biamp_Strip_1", "Sub_Strip_2" },
    };
    for (const auto& [config, strips, mains, inputs, first, last] : table) {
        const auto names = PresetStorage::stripNames(config);
        EXPECT_EQ(strips, names.size()) << config;
        EXPECT_EQ(first, names.front()) << config;
        EXPECT_EQ(last, names.back()) << config;
        EXPECT_EQ(mains, PresetStorage::mainsPerConfig(config)) << config;
        EXPECT_EQ(inputs, PresetStorage::inputsPerConfig(config)) << config;
    }
    EXPECT_TRUE(PresetStorage::stripNames(0).empty());
    EXPECT_TRUE(PresetStorage::stripNames(7).empty());
    EXPECT_TRUE(PresetStorage::isMainStrip("Mono_Strip_20"));
    EXPECT_TRUE(PresetStorage::isMainStrip("Biamp_Strip_10"));
    EXPECT_TRUE(PresetStorage::isSubStrip("Sub_Strip_4"));
    for (const char* name : { "mono_strip_1", "Mono_Strip_21", "Sub_Strip_5", "TalentStrip_23_24" })
        EXPECT_FALSE(PresetStorage::isMainStrip(name) || PresetStorage::isSubStrip(name)) << name;
}

// Block names are built by hand; a session number in them reads as the standard stream
// prints the double (the whole numbers as their digits, and the rest as the stream has it).
TEST(PresetStore, BlockNamesAndSessionNumbersAsText)
{
    EXPECT_EQ(prefix + "Config_3/Session_2/ScenePreset_17", presets::sceneBlockName(3, 2, 17));
    EXPECT_EQ(prefix + "Config_3/Session_2.5/ScenePreset_0", presets::sceneBlockName(3, "2.5", 0));
    EXPECT_EQ(prefix + "Config_4294967295/Session_65535/ScenePreset_65535",
              presets::sceneBlockName(4294967295u, 65535, 65535));
    EXPECT_EQ(prefix + "Config_3/SessionPreset_2", presets::sessionBlockName(3, 2));
    EXPECT_EQ(prefix + "Config_0/SessionPreset_65535", presets::sessionBlockName(0, 65535));

    for (double v : { 0.0, -0.0, 1.0, 30.0, 65535.0, 999999.0, 1e6, 1234567.0, 4294967296.0, 2.5, 0.1, 29.9999999,
                      -3.0, 1e-7, 1e300, std::numeric_limits<double>::infinity(), std::nan("") }) {
        std::ostringstream stream;
        stream << v;
        EXPECT_EQ(stream.str(), presets::sessionText(v)) << v;
    }
}

TEST(PresetStore, CommandsBeforeBindingAndTheTimer)
{
    boost::asio::io_context io;
    Vorn::DispatcherBase dispatcher;
    PresetUnit unit(false);
    PresetStorage& store = unit.store();
    EXPECT_FALSE(store.checkPresetExists(sessionName(1, 1)));
    unit.set(store, "StoreSessionPreset", 3);
    EXPECT_EQ(3.0, unit.get(store, "StoreSessionPreset"));
    EXPECT_EQ(0u, unit.blockCount());
    store.setDispatcher(io, &dispatcher);
    PresetTimer* first = store.presetTimer();
    store.setDispatcher(io, &dispatcher);
    EXPECT_NE(nullptr, store.presetTimer());
    EXPECT_NE(first, store.presetTimer());
}

TEST_F(Bound, TheDefaultCheckFillsAGapInTheSessionItChecks)
{
    // Session 1 current, scene 7 of session 3 missing: it is made in session 3, and the
    // current session's scene 7 and scene number stay as they were.
    unit.set(mono1(), "Input_1_MixLevel", -21);
    unit.set(scenes(), "StoreScenePreset", 2);
    const auto current7 = unit.block(sceneName(1, 1, 7));
    unit.configStore->deleteDataBlock(sceneName(1, 3, 7));
    unit.store().checkCreateDefaultPresets();
    ASSERT_TRUE(unit.hasBlock(sceneName(1, 3, 7)));
    EXPECT_EQ(-21.0f, decode(unit.block(sceneName(1, 3, 7)))
                          .at(Vorn::LocalSVAddress(mono1().getLocalAddress(), svId(mono1(), "Input_1_MixLevel")))
                          .get<float>());
    EXPECT_EQ(current7, unit.block(sceneName(1, 1, 7)));
    EXPECT_EQ(1.0, unit.get(unit.store(), "CurrentSessionPreset"));
    EXPECT_EQ(0.0, busy());
}

// Switching between configurations stores the current settings on the way out and in, and
// the node settings (which name the configuration) at the autosave once the configuration has
// stayed its period: settings stored as they are already write nothing, so that switches back
// and forth wear the flash only by what changed, and the node settings once after the last.
// Settings stored again move their generations in place, in one transaction each: the node
// settings' write costs the store's first page and the pages of the two rows, and the current
// settings (some 75 kB) after one value changed, the pages whose bytes changed.
TEST_F(Bound, SwitchesWriteOnlyTheSettingsThatChanged)
{
    struct Writes : Vorn::StorageListener {
        void onBlockWrite(const std::string& name) override { names.push_back("write " + name); }
        void onBlockRename(const std::string& from, const std::string&) override { names.push_back("rename " + from); }
        void onBlockDelete(const std::string& name) override { names.push_back("delete " + name); }
        std::string seen() const
        {
            std::ostringstream text;
            for (const std::string& name : names)
                text << name << "\n";
            return text.str();
        }
        std::vector<std::string> names;
    } writes;
    PresetStorage& store = unit.store();
    unit.selectConfiguration(2);
    store.onTimeout();
    unit.selectConfiguration(1);
    store.onTimeout();
    unit.configStore->addListener(&writes);
    for (int i = 0; i < 5; ++i) {
        unit.selectConfiguration(2);
        unit.selectConfiguration(1);
    }
    EXPECT_TRUE(writes.names.empty()) << writes.seen();
    // Back on configuration 1: the node settings are as stored.
    store.onTimeout();
    EXPECT_TRUE(writes.names.empty()) << writes.seen();

    // On configuration 2, the autosave stores the node settings once, when the configuration
    // has stayed a period; a change before the switch back rotates the current settings of
    // configuration 2 once.
    unit.selectConfiguration(2);
    store.onTimeout();
    EXPECT_TRUE(writes.names.empty()) << writes.seen();
    store.onTimeout();
    store.onTimeout();
    unit.set(unit.object("FrameDelay"), "Delay", 12);
    const testsupport::StoreWrites beforeSwitch = testsupport::StoreWrites::now();
    unit.selectConfiguration(1);
    const testsupport::StoreWrites switchBack = testsupport::StoreWrites::now() - beforeSwitch;
    EXPECT_EQ(1, switchBack.journals);
    EXPECT_LE(switchBack.databasePages, 3);
    unit.configStore->removeListener(&writes);
    const std::string node = prefix + "Current.settings";
    const std::string current = prefix + "Config_2/Current.preset";
    EXPECT_EQ((std::vector<std::string> { "write " + prefix + "Current.prev", "write " + node,
                                          "write " + prefix + "Config_2/Current.old", "write " + current }),
              writes.names)
        << writes.seen();
    EXPECT_EQ(2.0, decode(unit.block(node)).at(Vorn::LocalSVAddress(0, 0, 2)).get<unsigned int>());

    // Configuration 1 for a period: the node settings once more, over both generations.
    store.onTimeout();
    const testsupport::StoreWrites before = testsupport::StoreWrites::now();
    store.onTimeout();
    const testsupport::StoreWrites nodeSettings = testsupport::StoreWrites::now() - before;
    EXPECT_EQ(1, nodeSettings.journals);
    EXPECT_LE(nodeSettings.databasePages, 3);
    EXPECT_EQ(1.0, decode(unit.block(node)).at(Vorn::LocalSVAddress(0, 0, 2)).get<unsigned int>());
    EXPECT_EQ(2.0, decode(unit.block(prefix + "Current.prev")).at(Vorn::LocalSVAddress(0, 0, 2)).get<unsigned int>());
}
