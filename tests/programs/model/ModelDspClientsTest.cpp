// Clients of the DSP command servers of a running `model` (ports 19274, 19284, 19294, 19304;
// no login) that send lines as fast as the answers come, beside configuration switches made
// through the console.
#include "framework/config/Security.h"
#include "tests/diag/Client.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using consoletest::TcpPeer;
using diagtest::Client;
using testsupport::ModelProcess;

namespace {

struct ModelDspClientsTest : ::testing::Test {
    ModelDspClientsTest()
    {
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        unit.start({ "-eth", "lo" });
        booted = unit.waitFor("Running Model");
    }
    ~ModelDspClientsTest() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    std::string command(TcpPeer& console, const std::string& line)
    {
        console.send(line + "\n");
        return console.readUntil("\n");
    }

    ModelProcess unit;
    bool booted = false;
};

// What the flooding clients send, a kind to each connection: sets with random arguments
// (the DSP answers some, cannot read others, the wait is the DSP's), lookups and reads,
// verbose lines, words the server does not know and options without their arguments.
std::string floodLine(unsigned kind, std::mt19937& random)
{
    auto number = [&](int range) { return std::to_string(static_cast<int>(random() % range) - range / 2); };
    auto hex = [&] {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned i = 0, n = 2 + 2 * (random() % 3); i < n; ++i)
            text += digits[random() % 16];
        return text;
    };
    switch (kind % 4) {
    case 0: {
        const std::string lines[] = { "set " + number(200), "--timeout 2000 pid " + hex() + " set " + number(200) };
        return lines[random() % 2];
    }
    case 1: {
        const std::string lines[] = { "param Mute get", "param \"Sample Rate\" get", "param Idle get" };
        return lines[random() % 3];
    }
    case 2: {
        const std::string lines[] = { "--verbose echofile echo.txt", "--verbose bogus", "--verbose module nosuch" };
        return lines[random() % 3];
    }
    default: {
        const std::string lines[] = { "reset " + number(10), "boot", "poke " + hex() + " " + number(100),
                                      "--timeout", "--timeout x", "set abc", "--at 1" };
        return lines[random() % 7];
    }
    }
}

}

// A switch that has begun ends, made, while eight connections flood the four DSPs with
// lines; their lines are answered meanwhile.
TEST_F(ModelDspClientsTest, SwitchesEndWhileClientsFloodTheDsps)
{
    ASSERT_TRUE(booted) << unit.output();
    std::atomic<bool> done { false };
    std::vector<std::atomic<unsigned>> answered(8);
    std::vector<std::thread> clients;
    for (unsigned c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            Client client(19274 + 10 * static_cast<int>(c % 4));
            client.readUntil("processor\r\n");
            std::mt19937 random(c);
            while (!done) {
                client.send("-rc " + floodLine(c / 2 + c % 2 * 4, random) + "\n");
                // As fast as the answers come: the next line once this one's answer (or a
                // change line) is in.
                if (!client.readUntil("\r\n").empty())
                    ++answered[c];
            }
        });
    // The flood is under way on every connection.
    for (unsigned c = 0; c < 8; ++c)
        for (int wait = 0; wait < 2000 && answered[c] == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

    TcpPeer console(19272);
    console.read(16);
    ASSERT_EQ("connect logged in as admin\n", command(console, "connect admin pw"));
    bool made[2] = { false, false };
    unsigned answeredBefore = 0;
    for (auto& count : answered)
        answeredBefore += count;
    // Alone, a switch takes a few seconds.
    command(console, "set this\\Node\\SV\\Configuration 1");
    made[0] = unit.waitToSee("Configuration Completed Changing to: 1", std::chrono::seconds(90));
    if (made[0]) {
        command(console, "set this\\Node\\SV\\Configuration 2");
        made[1] = unit.waitToSee("Configuration Completed Changing to: 2", std::chrono::seconds(90));
    }
    unsigned answeredAfter = 0;
    for (auto& count : answered)
        answeredAfter += count;
    const std::string configuration = made[1] ? command(console, "get this\\Node\\SV\\Configuration") : "";
    done = true;
    for (auto& client : clients)
        client.join();

    EXPECT_TRUE(made[0]) << unit.output();
    EXPECT_TRUE(made[1]) << unit.output();
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Configuration\" \"2\"\n", configuration);
    EXPECT_GT(answeredAfter, answeredBefore);
    for (unsigned c = 0; c < 8; ++c)
        EXPECT_GT(answered[c].load(), 0u) << "connection " << c;
}
