// The preset store in a running `model`, booted in a temporary root on its simulators and
// driven through the plain-text console as a user does: the first choice of a
// configuration creates its 930 default presets, a scene stored from the console lands in
// config.db, a session exported and imported again through "PresetImportExport" comes back
// byte for byte, and the next start returns to the configuration with its settings.
#include "app/products/PresetBlocks.h"
#include "framework/config/Security.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <string>
#include <vector>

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

// The unit's config.db read beside the running unit: each read waits while the unit holds
// the database for a write, as the unit's own store would refuse it at once.
class SharedStore {
public:
    explicit SharedStore(const std::string& hostPath)
    {
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr)) << hostPath;
        sqlite3_busy_timeout(db, 60000);
    }
    ~SharedStore() { sqlite3_close(db); }
    SharedStore(const SharedStore&) = delete;
    SharedStore& operator=(const SharedStore&) = delete;

    // The number of blocks whose names start with the prefix.
    size_t count(const std::string& prefix)
    {
        size_t found = 0;
        query("SELECT Name FROM Blocks", {}, [&](sqlite3_stmt* row) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
            found += name && std::string(name).compare(0, prefix.size(), prefix) == 0;
        });
        return found;
    }
    std::vector<unsigned char> data(const std::string& name)
    {
        std::vector<unsigned char> bytes;
        bool seen = false;
        query("SELECT Data FROM Blocks WHERE Name = ?", name, [&](sqlite3_stmt* row) {
            const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(row, 0));
            bytes.assign(data, data + sqlite3_column_bytes(row, 0));
            seen = true;
        });
        EXPECT_TRUE(seen) << name;
        return bytes;
    }

private:
    template <class Row>
    void query(const char* sql, const std::string& parameter, Row row)
    {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr)) << sqlite3_errmsg(db);
        if (!parameter.empty())
            sqlite3_bind_text(statement, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            row(statement);
        EXPECT_EQ(SQLITE_DONE, rc) << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    }

    sqlite3* db = nullptr;
};

std::string presetPrefix(unsigned int config)
{
    return std::string(presets::PRESET_FILES_PATH) + "Config_" + std::to_string(config) + "/S";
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
        SharedStore store(unit.hostPath(configStorePath));
        EXPECT_EQ(930u, store.count(presetPrefix(2)));

        console.set("this\\Config\\Mono_Strip_3\\SV\\Input_7_MixLevel", "-9");
        console.set("this\\Config\\ScenePresets\\SV\\StoreScenePreset", "5");
        Vorn::Scene stored;
        ASSERT_TRUE(presets::decodeScene(store.data(presets::sceneBlockName(2, 1, 5)), stored));
        EXPECT_EQ(22u * 23u + 1u, stored.size());

        // Export session 1, import it as session 4: the same bytes in every block.
        console.set("this\\Node\\PresetImportExport\\SV\\SessionPresetExport", "1");
        console.set("this\\Node\\PresetImportExport\\SV\\SessionPresetImport", "4");
        EXPECT_EQ(store.data(presets::sessionBlockName(2, 1)), store.data(presets::sessionBlockName(2, 4)));
        for (unsigned short k = 1; k <= 30; ++k)
            EXPECT_EQ(store.data(presets::sceneBlockName(2, 1, k)), store.data(presets::sceneBlockName(2, 4, k))) << k;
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

// A logged-in user's switch names the configuration on the flash by the time the console
// answers the set, so that a power loss right after it keeps it: the node settings are
// stored with the switch, not by the autosave a period after it.
TEST(PresetModelTest, AUsersSwitchIsOnTheFlashWhenTheConsoleAnswers)
{
    ModelProcess unit;
    unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
    unit.start({ "-eth", "lo" });
    ASSERT_TRUE(unit.waitForAll({ "configure:Exit", "Running Model" })) << unit.output();
    Console console;
    for (unsigned int n : { 2u, 3u, 2u }) {
        SCOPED_TRACE(n);
        EXPECT_EQ("setr \"\\\\this\\Node\\SV\\Configuration\" \"" + std::to_string(n) + "\"\n",
                  console.set("this\\Node\\SV\\Configuration", std::to_string(n)));
        SharedStore store(unit.hostPath(configStorePath));
        Vorn::Scene node;
        ASSERT_TRUE(presets::decodeScene(store.data(std::string(presets::PRESET_FILES_PATH) + "Current.settings"), node));
        EXPECT_EQ(n, node.at(Vorn::LocalSVAddress(0, 0, 2)).get<unsigned int>());
    }
    console.peer.close();
    unit.signal(SIGTERM);
    unit.waitForExit();
}
