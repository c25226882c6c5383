// The preset store in a running `model`, booted in a temporary root on its simulators and
// driven through the plain-text console as a user does: the first choice of a
// configuration creates its 930 default presets, a scene stored from the console lands in
// config.db, a session exported and imported again through "PresetImportExport" comes back
// byte for byte, and the next start returns to the configuration with its settings.
#include "app/products/PresetBlocks.h"
#include "framework/config/Security.h"
#include "framework/storage/VornStorage.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <list>

using consoletest::TcpPeer;
using testsupport::ModelProcess;

namespace {

const char* const configStorePath = "/mnt/nandfs/usr/config.db";

struct Console {
    Console()
    {
        peer.read(16);
        peer.send("connect admin pw\n");
        peer.readUntil("\n");
    }
    // Sets a state variable and returns the reply line.
    std::string set(const std::string& path, const std::string& value)
    {
        peer.send("set " + path + " " + value + "\n");
        return peer.readUntil("\n");
    }
    TcpPeer peer { 19272 };
};

size_t presetBlocks(VornStorage::SQLiteDataBlockProvider& store, unsigned int config)
{
    std::list<std::string> names;
    store.listBlocks(names);
    const std::string prefix = std::string(presets::PRESET_FILES_PATH) + "Config_" + std::to_string(config) + "/S";
    size_t count = 0;
    for (const std::string& name : names)
        count += name.compare(0, prefix.size(), prefix) == 0;
    return count;
}

std::vector<unsigned char> block(VornStorage::SQLiteDataBlockProvider& store, const std::string& name)
{
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(presets::readBlock(store, name, bytes)) << name;
    return bytes;
}

}

TEST(PresetModelTest, PresetsOfARunningUnit)
{
    {
        ModelProcess unit;
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        unit.start({ "-eth", "lo" });
        ASSERT_TRUE(unit.waitForAll({ "configure:Exit", "Running Model" })) << unit.output();
        Console console;
        EXPECT_EQ("setr \"\\\\this\\Node\\SV\\Configuration\" \"2\"\n",
                  console.set("this\\Node\\SV\\Configuration", "2"));
        ASSERT_TRUE(unit.waitForAll({ "checkCreateDefaultPresets:Exit", "Presets Started" })) << unit.output();
        VornStorage::SQLiteDataBlockProvider store(configStorePath);
        EXPECT_EQ(930u, presetBlocks(store, 2));

        console.set("this\\Config\\Mono_Strip_3\\SV\\Input_7_MixLevel", "-9");
        console.set("this\\Config\\ScenePresets\\SV\\StoreScenePreset", "5");
        Vorn::Scene stored;
        ASSERT_TRUE(presets::decodeScene(block(store, presets::sceneBlockName(2, 1, 5)), stored));
        EXPECT_EQ(22u * 23u + 1u, stored.size());

        // Export session 1, import it as session 4: the same bytes in every block.
        console.set("this\\Node\\PresetImportExport\\SV\\SessionPresetExport", "1");
        console.set("this\\Node\\PresetImportExport\\SV\\SessionPresetImport", "4");
        EXPECT_EQ(block(store, presets::sessionBlockName(2, 1)), block(store, presets::sessionBlockName(2, 4)));
        for (unsigned short k = 1; k <= 30; ++k)
            EXPECT_EQ(block(store, presets::sceneBlockName(2, 1, k)), block(store, presets::sceneBlockName(2, 4, k))) << k;
        // Switching the autosave on saves the settings at once, the current scene number with
        // them (the unit would within 5 s).
        console.set("this\\Node\\Presets\\SV\\CurrentSettingsEnabled", "1");
        // The client closes first, so that the port is free for the next start at once.
        console.peer.close();
        unit.signal(SIGTERM);
        unit.waitForExit();
        // The next start, from the flash as it was left.
        ModelProcess again(unit.root());
        again.start({ "-eth", "lo" });
        ASSERT_TRUE(again.waitForAll({ "Configuration Changing to: 2", "Read Current Settings", "configure:Exit",
                                       "Running Model" }))
            << again.output();
        Console second;
        second.peer.send("get this\\Config\\ScenePresets\\SV\\CurrentScenePreset\n");
        EXPECT_EQ("get \"\\\\this\\Config\\ScenePresets\\SV\\CurrentScenePreset\" \"5\"\n", second.peer.readUntil("\n"));
        again.signal(SIGTERM);
        again.waitForExit();
    }
}
