// A process killed while it stores presets and settings: the store it leaves is intact,
// every preset and both settings sets are readable (the last saved generation or the one
// before), and the next start recalls them. The kill lands at random points of the writes:
// the writer reports each finished round through a pipe and the test kills it after a
// random number of rounds, while the next round runs.
#include "app/products/PresetBlocks.h"
#include "tests/app/products/PresetUnit.h"

#include "framework/objects/SVBase.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using presettest::PresetUnit;
using Vorn::Admin;

namespace {

const std::string prefix = "/mnt/nandfs/usr/presets/";

bool readable(PresetUnit& unit, const std::string& name)
{
    std::vector<unsigned char> bytes;
    Vorn::Scene scene;
    return presets::readBlock(*unit.configStore, name, bytes) && presets::decodeScene(bytes, scene);
}

// The writer: stores the settings, a scene and a session, round after round, until killed.
[[noreturn]] void writeUntilKilled(PresetUnit& unit, int report)
{
    // A connection of its own: a database connection does not cross a fork.
    VornStorage::SQLiteDataBlockProvider own("/mnt/nandfs/usr/config.db");
    PresetStorage& store = unit.store();
    store.configure(&own);
    Vorn::ZynObject& strip = unit.object("Mono_Strip_1");
    for (unsigned int round = 1;; ++round) {
        unit.set(unit.object("FrameDelay"), "Delay", round % 90);
        unit.set(strip, "Input_1_MixLevel", -static_cast<double>(round % 90));
        store.storeCurrentSettings();
        store.storeScenePreset(3);
        store.storeSessionPreset(static_cast<unsigned short>(2 + round % 2));
        store.storeSessionPreset(1);
        char done = 1;
        if (write(report, &done, 1) != 1)
            _exit(2);
    }
}

}


TEST(PresetCrash, AKillDuringAStoreLeavesEveryPresetReadable)
{
    PresetUnit unit;
    unit.selectConfiguration(1);
    std::mt19937 random(20261214);
    for (int attempt = 0; attempt < 5; ++attempt) {
        int pipeEnds[2];
        ASSERT_EQ(0, pipe(pipeEnds));
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            close(pipeEnds[0]);
            writeUntilKilled(unit, pipeEnds[1]);
        }
        close(pipeEnds[1]);
        const int rounds = std::uniform_int_distribution<int>(1, 3)(random);
        for (int i = 0; i < rounds; ++i) {
            char done = 0;
            ASSERT_EQ(1, read(pipeEnds[0], &done, 1));
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        ASSERT_EQ(SQLITE_OK, unit.configStore->checkStore()) << attempt;
        for (const char* current : { "Current.settings", "Config_1/Current.preset" })
            EXPECT_TRUE(readable(unit, prefix + current)) << attempt << " " << current;
        for (unsigned short session = 1; session <= 3; ++session) {
            EXPECT_TRUE(readable(unit, presettest::sessionName(1, session))) << attempt;
            for (unsigned short k = 1; k <= 30; ++k)
                ASSERT_TRUE(readable(unit, presettest::sceneName(1, session, k))) << attempt << " " << k;
        }
        EXPECT_FALSE(unit.hasBlock(prefix + "Current.settings.new") && !unit.hasBlock(prefix + "Current.settings"));
    }
    // The next start recalls what was left.
    unit.store().recallCurrentSettings();
    unit.store().recallNodeSettings();
    EXPECT_TRUE(readable(unit, prefix + "Config_1/Current.preset"));
}
