// The manufacturing test mode of a running `model`, started with the System button held:
// each test answers on port 1213 against the simulated hardware and its test fixture, and
// fails once when the fixture shows the fault that test looks for.
#include "framework/core/PeriodicTrace.h"
#include "tests/diag/Client.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <sstream>
#include <vector>
#include <string>

using testsupport::ModelProcess;

namespace {

const char* const kFixture = "/sim/fixture";
const char* const kGoodFixture = "bus-in bus-out house-96k aes-in";

class MfgInModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        unit.holdButton("system");
        unit.write(kFixture, std::string(kGoodFixture) + "\n");
        unit.start({"-eth", "lo"});
        ASSERT_TRUE(unit.waitForAll({"Entering Tech Test Mode: ", "Starting Mfg Test Server"})) << unit.output();
    }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    // One command and its reply line.
    std::string Ask(diagtest::Client& client, std::string const& line)
    {
        client.send(line + "\n");
        return client.readUntil("\r\n");
    }

    ModelProcess unit;
};

}

TEST_F(MfgInModel, EveryTestAnswersAndEachCheckFailsOnItsFault)
{
    diagtest::Client client(1213);
    ASSERT_TRUE(client.connected) << unit.output();
    for (const char* test : {"Test_CPU", "Test_MEM", "Test_TRV", "Test_LED_Green", "Test_LED_Red", "Test_LED_Off",
                             "Test_LED1", "Test_LED2", "Test_Audio_RTA", "Test_Audio_Input0", "Test_Audio_Input_p4",
                             "Test_Audio_Input_p8", "Test_Audio_Input_m10", "Test_Audio_AESa", "Test_Audio_AESb",
                             "Test_Audio_SRC"})
        EXPECT_EQ(Ask(client, test), "Passed\r\n") << test;
    EXPECT_EQ(Ask(client, "Test_Nothing"), "Invalid Test Choice Test_Nothing\r\n");

    // A client that sends its line and shuts its sending side gets the answer, as
    // `printf 'Test_CPU\n' | nc -q1 localhost 1213` does.
    for (int i = 0; i < 10; ++i) {
        diagtest::Client half(1213);
        half.send("Test_CPU\n");
        half.shutdownSend();
        EXPECT_EQ(half.readToClose(), "Passed\r\n") << i;
    }
    // The RAM test's report names the address of its memory; the unit's output reaches the test
    // on a path of its own, in no order with the answers.
    EXPECT_TRUE(unit.waitToSee("successfully created shared memory object at vaddr=0x")) << unit.output();
    EXPECT_FALSE(unit.saw("vaddr=%x")) << unit.output();

    // Each test against a fixture that shows the fault it looks for, then against the good
    // one again.
    struct Case {
        const char* fixture;
        const char* test;
    } const cases[] = {
        {"bus-in bus-out house-96k aes-in ram-fault", "Test_CPU"},
        {"bus-in bus-out house-96k aes-in memory-unreadable", "Test_CPU"},
        {"bus-in bus-out house-96k aes-in dsp2-fault", "Test_MEM"},
        {"bus-out house-96k aes-in", "Test_TRV"},
        {"bus-in bus-out house-96k aes-in panel-unplugged", "Test_LED_Green"},
        {"bus-in bus-out house-96k aes-in panel-unplugged", "Test_LED_Red"},
        {"bus-in bus-out house-96k aes-in panel-unplugged", "Test_LED_Off"},
        {"bus-in bus-out house-96k aes-in panel-unplugged", "Test_LED1"},
        {"bus-in bus-out house-96k aes-in panel-unplugged", "Test_LED2"},
        {"bus-in bus-out house-96k aes-in adc-fault", "Test_Audio_RTA"},
        {"bus-in bus-out house-96k aes-in adc-fault", "Test_Audio_Input0"},
        {"bus-in bus-out house-96k aes-in board-unplugged", "Test_Audio_Input_p4"},
        {"bus-in bus-out house-96k aes-in board-unplugged", "Test_Audio_Input_p8"},
        {"bus-in bus-out house-96k aes-in board-unplugged", "Test_Audio_Input_m10"},
        {"bus-in bus-out house-96k", "Test_Audio_AESa"},
        {"bus-in bus-out aes-in", "Test_Audio_AESb"},
        {"bus-in bus-out house-96k aes-in board-unplugged", "Test_Audio_SRC"},
    };
    for (Case const& c : cases) {
        for (std::string fixture : {std::string(c.fixture), std::string(kGoodFixture)}) {
            unit.write(kFixture, fixture + "\n");
            // The simulator follows the file on its own thread and says when it has.
            ASSERT_TRUE(unit.waitFor("Test fixture: [" + fixture + "]")) << unit.output();
            EXPECT_EQ(Ask(client, c.test), fixture == kGoodFixture ? "Passed\r\n" : "Failed\r\n") << c.test << " with " << fixture;
            // The report is out before the answer, not held back until the next line.
            if (fixture.find("memory-unreadable") != std::string::npos) {
                EXPECT_TRUE(unit.waitFor("stat failed. Error code = -1")) << unit.output();
            }
        }
    }
}

// Clients of port 1213 that connect again and again and send commands of their own, long or
// short, a test's name or none, for a minute: each line of the server (a command received, a
// connection's processor, the mute) is said once a minute with its count, a command's text
// cut, so the log grows by a few hundred bytes a second at most.
TEST_F(MfgInModel, ClientsGrowTheLogByFewBytes)
{
    const std::size_t before = unit.output().size();
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++i, ++rounds) {
        diagtest::Client client(1213);
        ASSERT_TRUE(client.connected) << unit.output();
        EXPECT_EQ(0u, Ask(client, "Test_Nothing " + std::to_string(i) + std::string(3000, 'x')).find("Invalid Test Choice"));
        EXPECT_EQ(Ask(client, "Test_TRV " + std::to_string(i)), "Passed\r\n");
    }
    const std::string grown = unit.output().substr(before);
    EXPECT_GT(rounds, 50);
    // 300 bytes a second.
    EXPECT_LE(grown.size(), 60u * 300u) << rounds << " rounds\n" << grown;
}

// The memory test's result of every DSP is shown, the failing one's too, while the unit runs;
// a test command repeated without end prints each LED's lines a burst a minute.
TEST_F(MfgInModel, EachDspsResultShowsAndRepeatedLedTestsAreBounded)
{
    diagtest::Client client(1213);
    ASSERT_TRUE(client.connected) << unit.output();
    const std::string fixture = std::string(kGoodFixture) + " dsp3-fault";
    unit.write(kFixture, fixture + "\n");
    ASSERT_TRUE(unit.waitFor("Test fixture: [" + fixture + "]")) << unit.output();
    EXPECT_EQ(Ask(client, "Test_MEM"), "Failed\r\n");
    for (const char* line : {"Test1: ", "Test2: ", "Test3: "})
        EXPECT_TRUE(unit.waitToSee(line)) << line << "\n" << unit.output();

    const std::size_t before = unit.lines().size();
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Ask(client, "Test_LED_Off"), "Passed\r\n") << i;
    const std::vector<std::string> lines = unit.lines();
    std::map<std::string, unsigned int> perLed;
    for (std::size_t i = before; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find("Panel LED ");
        if (at != std::string::npos)
            ++perLed[lines[i].substr(at, lines[i].find(" code") - at)];
    }
    EXPECT_FALSE(perLed.empty()) << unit.output();
    for (const auto& led : perLed)
        EXPECT_LE(led.second, 10u) << led.first;
}

// The LED tests repeated without end set each of the panel's LEDs every time: each LED's line
// is a kind of its own, and all of them together print no more than one trace's total a
// minute; the server's own lines of the command print a burst of each; the rest is counted,
// and the counts print at the end. The boot printed in full, and the whole minute since
// stays within 300 bytes a second. Everything since the boot is counted: the LEDs' lines of
// a command may come after its answer.
TEST_F(MfgInModel, RepeatedLedTestsPrintNoMoreThanOneTotalForAllLeds)
{
    const std::size_t before = unit.output().size();
    for (const char* held : { "more since the last line", "more of other kinds since the last line" })
        EXPECT_FALSE(unit.saw(held)) << unit.output();
    diagtest::Client client(1213);
    ASSERT_TRUE(client.connected) << unit.output();
    const char* const tests[] = { "Test_LED_Off", "Test_LED_Green", "Test_LED_Red", "Test_LED1", "Test_LED2" };
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 61; ++i)
        ASSERT_EQ(Ask(client, tests[i % 5]), "Passed\r\n") << i;
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the bound is a minute's";
    const std::string grown = unit.output().substr(before);
    std::size_t ledBytes = 0;
    std::map<std::string, unsigned int> others;
    std::istringstream lines(grown);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Panel LED ") != std::string::npos)
            ledBytes += line.size() + 1;
        else
            ++others[line];
    }
    EXPECT_GT(ledBytes, 0u) << grown;
    EXPECT_LE(ledBytes, Vorn::PeriodicTrace::TOTAL_BYTES) << grown;
    for (const auto& line : others)
        EXPECT_LE(line.second, Vorn::PeriodicTrace::BURST) << line.first;
    EXPECT_LE(grown.size(), 60u * 300u) << grown;
    unit.signal(SIGTERM);
    unit.waitForExit();
    EXPECT_TRUE(unit.saw("more since the last line") || unit.saw("more of other kinds since the last line"))
        << unit.output().substr(before);
}
