// Resident memory of a running `model` under a long stream of parameter writes: every write
// reaches a DSP block through the simulated SPI bus, and nothing on the way may keep a
// record of it. The program runs without the address sanitizer's quarantine, which would
// otherwise hold freed memory resident and hide what is really kept.
#include "framework/config/Security.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

using consoletest::TcpPeer;
using consoletest::UdpPeer;
using testsupport::ModelProcess;

namespace {

// Runs `count` writes of a strip's level (each a new value, so each reaches the DSP) in
// datagrams of 100 lines to the UDP console.
void writeLevels(UdpPeer& peer, int count, int& sequence)
{
    for (int done = 0; done < count;) {
        std::string datagram;
        for (int line = 0; line < 100 && done < count; ++line, ++done)
            datagram += "set Config\\Mono_Strip_1\\SV\\SpeakerLevelGain " + std::to_string(-(++sequence % 40)) + "\n";
        const std::string reply = peer.exchange(19272, datagram);
        ASSERT_EQ(std::string::npos, reply.find("error")) << reply;
        ASSERT_NE("<timeout>", reply);
    }
}

}

TEST(ModelMemoryTest, ParameterWritesLeaveResidentMemoryFlat)
{
    std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
    ModelProcess unit;
    unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
    unit.start({ "-eth", "lo" });
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();

    UdpPeer peer;
    ASSERT_EQ("connect logged in as admin\n", peer.exchange(19272, "connect admin pw\n"));
    peer.exchange(19272, "set Node\\SV\\Configuration 1\n");
    ASSERT_TRUE(unit.waitFor("Config 1 now active")) << unit.output();

    // Warm up: every buffer and cache the writes use exists before the first reading. The
    // allocator takes a few MiB more over the first ten thousand writes or so (as much after
    // 200,000 writes as after 50,000), which a shorter warm-up leaves in the figure.
    int sequence = 0;
    writeLevels(peer, 20000, sequence);
    const long before = unit.residentKb();
    writeLevels(peer, 50000, sequence);
    const long after = unit.residentKb();
    ASSERT_GT(before, 0);
    std::cout << "Resident memory: " << before << " KiB before, " << after << " KiB after" << std::endl;
    // A record of each write (a few hundred bytes) would add 9 MiB or more. The allocator's
    // own share varies with the host's load (2 to 3 MiB on an idle host, up to 5 MiB when
    // every processor is busy, as its threads' arenas spread), so the bound stands between.
    EXPECT_LT(after - before, 6 * 1024) << "resident memory grew from " << before << " KiB to " << after << " KiB";

    unit.signal(SIGTERM);
    unit.waitForExit();
}
