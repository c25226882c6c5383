// What outsiders can make a running `model`'s consoles print again and again.
#include "tests/programs/model/ConsoleModel.h"

namespace {

struct ConsoleOutsiderLinesTest : ConsoleUnit {};

}

// What clients can make the unit print again and again, by connecting anew or by what they
// send, is said once a minute per kind, each line ending with its line feed: websocket
// handshake answers, malformed handshakes, the DSP command server's version lines and its
// browser's change of calling thread.
TEST_F(ConsoleOutsiderLinesTest, LinesOutsidersRepeatAreSaidInABurstAMinute)
{
    ASSERT_TRUE(booted) << unit.output();
    for (int i = 0; i < 30; ++i) {
        TcpPeer web(19273);
        EXPECT_EQ(0u, web.handshake().find("HTTP/1.1 101 ")) << i;
        web.sendFrame("junk");
        web.close();
        TcpPeer malformed(19273);
        malformed.send("GET /\r\n\r\n");
        malformed.readToClose();
    }
    TcpPeer dsp(19274);
    EXPECT_EQ("Started Dspcmd processor\r\n", dsp.readUntil("\r\n"));
    for (int i = 0; i < 10; ++i) {
        dsp.send("--version\n");
        const std::string answer = dsp.readUntil("Release Build\r\n");
        EXPECT_NE(std::string::npos, answer.find("2011JUN20 edition")) << i << ": " << answer;
    }
    // Each connection asks the DSP's browser from a thread of its own.
    for (int i = 0; i < 10; ++i) {
        TcpPeer client(19274);
        client.readUntil("\r\n");
        client.send("-rc module \"Nope\" modules\n");
        EXPECT_EQ(0u, client.readUntil("\r\n").find("80: ")) << i;
    }
    auto count = [&](const std::string& text) {
        const std::vector<std::string> lines = unit.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // Each kind prints a burst a minute, then is held.
    const long burst = Vorn::PeriodicTrace::BURST;
    EXPECT_EQ(burst, count("Sending response")) << unit.output();
    EXPECT_EQ(burst, count("HTTP/1.1 101 WebSocket Protocol Handshake")) << unit.output();
    EXPECT_EQ(burst, count("2011JUN20 edition")) << unit.output();
    // The boot's line, and at most a burst of the clients' threads within the minute.
    EXPECT_GE(burst + 1, count("New ThreadID in ModuleBrowser: DSP1")) << unit.output();
    const std::vector<std::string> lines = unit.lines();
    EXPECT_EQ(burst, std::count(lines.begin(), lines.end(), "Expected 3 tokens")) << unit.output();
    EXPECT_EQ(burst, count("Expected 3 tokens")) << unit.output();
}
