// The DSP command servers of a running `model` on its simulated DSPs: the test and the
// program share a network namespace of their own, where the servers hold the unit's ports.
#include "tests/diag/Client.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

using diagtest::Client;
using testsupport::ModelProcess;

namespace {

const int kPorts[] = {19274, 19284, 19294, 19304};

std::unique_ptr<Client> connect(int port)
{
    auto client = std::make_unique<Client>(port);
    EXPECT_TRUE(client->connected) << port;
    EXPECT_EQ(client->readUntil("processor\r\n"), "Started Dspcmd processor\r\n") << port;
    return client;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}

TEST(ModelServers, EveryDspIsServedWhileModelRuns)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    ASSERT_TRUE(unit.waitForAll({"DSP Command Server Started", "Running Model"})) << unit.output();

    for (int port : kPorts) {
        auto client = connect(port);
        client->send("-rc module nosuch\n");
        EXPECT_EQ(client->readUntil("\r\n"), "80: unable to get id for module \"nosuch\"\r\n") << port;
    }
    auto dsp1 = connect(kPorts[0]);
    dsp1->send("--version\n");
    EXPECT_EQ(dsp1->readUntil("Build\r\n"), "dspcmd 2011JUN20 edition\r\nRelease Build\r\n");

    // A preset of the top module: saved, changed, loaded back with a change line per value.
    dsp1->send("savepreset top.xml -rc getpath\n");
    EXPECT_EQ(dsp1->readUntil("\r\n"), "00: \"\"\r\n");
    const std::string saved = unit.read("/mnt/nandfs/usr/dspcmd/top.xml");
    EXPECT_EQ(count(saved, "<param name="), 3u) << saved;
    EXPECT_NE(saved.find("<param name=\"Sample Rate\">"), std::string::npos) << saved;
    // The control takes the rate code the DSP driver writes (3: 96 kHz).
    dsp1->send("-rc param \"Sample Rate\" get\n");
    const std::string before = dsp1->readUntil("\r\n");
    ASSERT_EQ(before.rfind("00: ", 0), 0u) << before;
    const std::string code = before.substr(4, before.size() - 6);
    auto watcher = connect(kPorts[0]);
    dsp1->send("param \"Sample Rate\" set 3 -rc get\n");
    EXPECT_NE(dsp1->readUntil("00: 3\r\n").find("param \"Sample Rate\" @ [0,0] = 3"), std::string::npos);
    dsp1->send("loadpreset top.xml -rc param \"Sample Rate\" get\n");
    const std::string reloaded = dsp1->readUntil("\r\n00: " + code + "\r\n");
    EXPECT_EQ(count(reloaded, "param \""), 3u) << reloaded;
    EXPECT_NE(watcher->readUntil("param \"Sample Rate\" @ [0,0] = " + code + " ").find("@ [0,0] = " + code),
              std::string::npos);
    dsp1->send("-rc load ../../usr/settings.db\n");
    EXPECT_EQ(dsp1->readUntil("\r\n").rfind("80: invalid file name", 0), 0u);

    // Clients that quit, drop mid-command or flood junk leave the server serving.
    {
        auto quitter = connect(kPorts[0]);
        quitter->send("-rc id\nquit\n");
        quitter->readToClose();
        EXPECT_TRUE(quitter->closedByServer());
    }
    {
        auto dropper = connect(kPorts[0]);
        dropper->send("-rc param \"Sample Ra");
    }
    {
        auto flooder = connect(kPorts[0]);
        flooder->send(std::string(100000, 'x'));
        flooder->readToClose();
        EXPECT_TRUE(flooder->closedByServer());
    }
    // A client that sends its line and shuts its sending side gets the answer.
    for (int i = 0; i < 10; ++i) {
        Client half(kPorts[0]);
        half.send("-rc echo 5\n");
        half.shutdownSend();
        EXPECT_EQ(half.readToClose(), "Started Dspcmd processor\r\n00: 5\r\n") << i;
    }
    auto next = connect(kPorts[0]);
    next->send("-rc params\n");
    EXPECT_EQ(next->readUntil("\r\n"), "00: \"Idle\" \"Mute\" \"Sample Rate\"\r\n");
    watcher->send("-rc getid\n");
    EXPECT_EQ(watcher->readUntil("00: \r\n"), "00: \r\n");

    // A preset saved or loaded, and a file echoed, answer as successes (the load's change
    // lines come first).
    dsp1->send("-rc savepreset top.xml\n");
    EXPECT_EQ(dsp1->readUntil("\r\n"), "00: \r\n");
    dsp1->send("-rc loadpreset top.xml\n");
    const std::string loaded = dsp1->readUntil("00: \r\n");
    EXPECT_EQ(loaded.size() - 6, loaded.find("00: \r\n")) << loaded;
    // The echoed file whole, after its count, zero bytes and line feeds included.
    const std::string file("checked\0echo\n\nend", 17);
    unit.write("/mnt/nandfs/usr/dspcmd/echo.txt", file);
    dsp1->send("-rc echofile echo.txt\n");
    EXPECT_EQ(dsp1->readUntil("end\r\n"), "00: 17\r\n" + file + "\r\n");

    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit()) << unit.output();
}

// A line of several commands answers its failure when one fails, and never with what it
// read before it changed a value.
TEST(ModelServers, ALineAnswersItsFailureAndWhatItLastRead)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    ASSERT_TRUE(unit.waitForAll({"DSP Command Server Started", "Running Model"})) << unit.output();
    unit.write("/mnt/nandfs/usr/dspcmd/echo.txt", "echoed\n");
    const std::string tryLine = "Try: 'dspcmd --help' for more information.\r\n";
    const std::pair<std::string, std::string> lines[] = {
        {"-rc echo 1 module nosuch", "80: unable to get id for module \"nosuch\"\r\n"},
        {"-rc echo 7 param Mute set abc", "80: " + tryLine},
        {"-rc echo 7 bogus", "80: error: unrecognized argument bogus\r\n" + tryLine},
        {"-rc echo 7 loadpreset nosuch", "80: error: preset file not found\r\n" + tryLine},
        {"-rc echofile echo.txt module nosuch", "80: unable to get id for module \"nosuch\"\r\n"},
        {"-rc param Mute set 1 get set 0 get", "00: 0\r\n"},
        {"-rc param Mute get set 1", "00: \r\n"},
        {"-rc param Mute get", "00: 1\r\n"},
        {"-rc echofile echo.txt param Mute set 0", "00: \r\n"},
        {"param Mute get set 1 getpath", "\"Mute\"\r\n"},
        {"-rc echo 3 echo 4", "00: 3\r\n"},
    };
    auto dsp1 = connect(kPorts[0]);
    for (const auto& [line, expected] : lines) {
        // The line after it shows where its answer ends; change lines are left out.
        dsp1->send(line + "\n-rc echo 5\n");
        const std::string received = dsp1->readUntil("00: 5\r\n");
        std::string answer;
        for (std::size_t at = 0, end; (end = received.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string each = received.substr(at, end + 2 - at);
            if (each.rfind("param \"", 0) != 0)
                answer += each;
        }
        EXPECT_EQ(expected + "00: 5\r\n", answer) << line;
    }
    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit()) << unit.output();
}
