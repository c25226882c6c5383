// A running `model` whose ports are driven with junk, values of the sender's own, failing
// answers and configuration switches: the log grows by a few lines only.
#include "framework/storage/VornStorage.h"
#include "network/agent/ZynEventLog.h"
#include "tests/programs/model/HostilePeers.h"
#include "tests/programs/model/LogLoad.h"

#include <iostream>

struct ModelPeerLogTest : HostilePeerUnit {};

// Connections closed to make way for a peer leave no line behind, and the end of connections
// that peers close is one line a minute: a peer reconnecting without end cannot fill the log.
TEST_F(ModelPeerLogTest, ConnectionsThatComeAndGoLeaveNoFloodOfLines)
{
    boost::asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < 128; ++i) {
        held.push_back(std::make_unique<tcp::socket>(io));
        held.back()->connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        Peer peer("127.0.0." + std::to_string(5 + attempt), static_cast<unsigned short>(3 + attempt));
        ASSERT_TRUE(peer.ok) << peer.failure;
        EXPECT_TRUE(answered(peer));
    }
    held.clear();
    for (int i = 0; i < 20; ++i)
        tcp::socket(io).connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    Peer peer("127.0.0.9", 9);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    // The ends of the closed connections are read on their own sockets, in no order with the
    // peer's answer: wait for their line.
    EXPECT_TRUE(unit.waitToSee("TcpSocket::onReceive(): End of file", std::chrono::seconds(30))) << unit.output();
    const std::string output = unit.output();
    EXPECT_EQ(output.find("Operation canceled"), std::string::npos) << output;
    EXPECT_EQ(output.find("_sink invalid"), std::string::npos) << output;
    EXPECT_LE(occurrences(output, "TcpSocket::onReceive(): End of file\n"), Vorn::PeriodicTrace::BURST) << output;
}

// Junk on port 3804 of every kind, again and again, grows the log by a few lines only: each
// repeated line is said once a minute with its count.
TEST_F(ModelPeerLogTest, JunkOnThePortGrowsTheLogByFewLines)
{
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.4");
    const unsigned short unitNode = unitNodeFrom(*sender, "127.0.0.4", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    // A peer first, so that the lines of a session's start are behind.
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    const std::size_t before = unit.output().size();

    std::mt19937 random(7);
    auto randomBytes = [&](std::size_t count) {
        bytes data(count);
        for (auto& byte : data)
            byte = static_cast<unsigned char>(random());
        return data;
    };
    auto header = [](unsigned int length, unsigned char headerLength) {
        bytes data(32, 0);
        data[0] = 0x02;
        data[1] = headerLength;
        // The length as the header carries it (bytes 2-5, most significant first).
        data[2] = static_cast<unsigned char>(length >> 24);
        data[3] = static_cast<unsigned char>(length >> 16);
        data[4] = static_cast<unsigned char>(length >> 8);
        data[5] = static_cast<unsigned char>(length);
        return data;
    };
    struct Kind {
        const char* name;
        std::function<bytes(int)> data;
        bool reset;
    };
    const std::vector<Kind> kinds = {
        {"length 0", [&](int) { return header(0, 25); }, false},
        {"too long", [&](int) { return header(16 * 1024 * 1024, 25); }, false},
        {"bad header", [&](int) { return header(20, 30); }, false},
        {"random bytes", [&](int) { return randomBytes(200); }, false},
        {"persistent stream", [&](int) { return randomBytes(64 * 1024); }, false},
        {"connect and reset", [&](int) { return bytes(); }, true},
        {"a new node's DiscoInfo", [&](int i) { return discoInfo(static_cast<unsigned short>(1000 + i), unitNode, "127.0.0.4", true); }, false},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (int i = 0; i < 150; ++i) {
            tcp::socket junk(io, tcp::v4());
            junk.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.4"), 0));
            junk.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
            const bytes data = kind.data(i);
            boost::system::error_code ignored;
            if (!data.empty())
                boost::asio::write(junk, boost::asio::buffer(data), ignored);
            if (kind.reset)
                junk.set_option(boost::asio::socket_base::linger(true, 0));
            junk.close();
        }
        // Taken by now.
        ASSERT_TRUE(answered(peer)) << unit.output();
    }
    const std::string output = unit.output();
    // 1,050 connections; each line said once with no count to follow within the minute.
    EXPECT_LT(output.size() - before, 4096u) << output.substr(before);
}

// Inputs on the unit's ports that make it print, each time with values of their own and long
// texts, for a minute: SV sets over a session and by UDP with no session (a configuration that
// is refused, a backup value that starts none, texts of 8 kB), Locates with times of their
// own, and the DSP command server's `--verbose` with module paths of 2 kB. Each kind of line
// is its format, a line is cut, each kind said once a minute: the log grows by a few hundred
// bytes a second at most.
TEST_F(ModelPeerLogTest, InputsWithValuesOfTheirOwnGrowTheLogByFewBytes)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    diagtest::Client dsp(19274);
    ASSERT_TRUE(dsp.connected);
    dsp.readUntil("\r\n");
    const ZynbusAddressImpl me(peer.node);
    const ZynbusAddressImpl node = peer.at(0, 0);
    const std::size_t before = unit.output().size();
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++i, ++rounds) {
        const std::string text = std::to_string(i) + std::string(8000, static_cast<char>('a' + i % 26));
        ValueList sets;
        sets.add(SVInfo<unsigned int>(2, DT_ULONG, static_cast<unsigned int>(9 + i)));
        sets.add(SVInfo<int>(7, DT_LONG, 2 + i));
        peer.send(MultiSVSet(me, node, sets));
        ValueList texts;
        texts.add(SVInfo<STRING>(9, DT_STRING, STRING(text.c_str())));
        peer.send(MultiSVSet(me, node, texts));
        peer.send(Locate(me, node, static_cast<unsigned short>(i), BLOCK()));
        ValueList loose;
        loose.add(SVInfo<unsigned int>(2, DT_ULONG, static_cast<unsigned int>(100000 + i)));
        loose.add(SVInfo<int>(7, DT_LONG, -i));
        loose.add(SVInfo<STRING>(9, DT_STRING, STRING(text.substr(0, 1000).c_str())));
        sender->send_to(boost::asio::buffer(encodedOf(MultiSVSet(ZynbusAddressImpl(9), node, loose))),
                        udp::endpoint(UNIT_ADDRESS, 3804));
        dsp.send("--verbose -rc module \"" + std::to_string(i) + std::string(2000, static_cast<char>('A' + i % 26)) +
                 "\" modules\n");
        dsp.readUntil("\r\n");
        peer.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(answered(peer)) << unit.output().substr(before);
    const std::string grown = unit.output().substr(before);
    EXPECT_GT(rounds, 100);
    // 300 bytes a second.
    EXPECT_LE(grown.size(), 60u * 300u) << rounds << " rounds\n" << grown;
}

// Queries whose senders have no way back (their sources forged, say) make the unit's answers
// fail, one destination each: the failures are a bounded number of lines, the kinds past the
// trace's bound sharing one line with their count.
TEST_F(ModelPeerLogTest, SendFailuresToManyAddressesAreFewLines)
{
    // Nothing sent to 127.1.0.0/16 leaves this host: "Permission denied". The rule comes
    // before the table of local addresses, which moves behind it.
    ASSERT_EQ(0, std::system("ip rule add from all lookup local pref 100 && ip rule del pref 0 && "
                             "ip rule add to 127.1.0.0/16 prohibit pref 10"));
    boost::asio::io_context io;
    for (unsigned int i = 0; i < 600; ++i) {
        const std::string ip = "127.1." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200);
        auto sender = udpAt(io, ip);
        sender->send_to(boost::asio::buffer(discoInfo(3, 0xFFFF, ip, false)), udp::endpoint(UNIT_ADDRESS, 3804));
        if (i % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A peer served after them shows they were all taken.
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    std::size_t failures = 0;
    for (const std::string& line : unit.lines())
        failures += line.find("send_to: ") != std::string::npos && line.find("127.1.") != std::string::npos;
    EXPECT_GT(failures, 0u) << unit.output();
    EXPECT_LE(failures, Vorn::PeriodicTrace::MAX_KINDS + 1) << unit.output();
}

// Clients of the four DSP command servers, eight at once, each asking for verbose copies of
// commands that name words and files of their own: a line's kind is where it is made, never a
// client's word, and each kind prints a short burst a minute however the threads interleave.
TEST_F(ModelPeerLogTest, CommandClientsWithWordsOfTheirOwnGrowTheLogByFewLines)
{
    const std::size_t before = unit.lines().size();
    std::vector<std::thread> clients;
    std::atomic<int> answers { 0 };
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&answers, c] {
            diagtest::Client dsp(19274 + 10 * (c % 4));
            if (!dsp.connected)
                return;
            dsp.readUntil("\r\n");
            std::mt19937 random(static_cast<unsigned int>(c));
            for (int i = 0; i < 60; ++i) {
                std::string word;
                for (int letter = 0; letter < 20; ++letter)
                    word += static_cast<char>('a' + random() % 26);
                dsp.send(i % 2 ? "--verbose echofile " + word + "\n" : "--verbose echo " + word + "\n");
            }
            // Each of these fails and answers its failure; a last line's answer comes after
            // all of them.
            dsp.send("-rc module nosuch\n");
            if (dsp.readUntil("\"nosuch\"\r\n").find("80: unable to get id") != std::string::npos)
                ++answers;
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(answers.load(), 8) << unit.output();
    const std::vector<std::string> lines = unit.lines();
    // 480 verbose commands: a few places make their lines, each a burst of ten.
    EXPECT_LE(lines.size() - before, 60u) << unit.output();
}

// A peer with no session switching the configuration between 1 and 2 by UDP again and again:
// the switches happen (one asked for while another waits replaces it), their lines print a
// burst of each a minute and all of them together no more than the trace's total.
TEST_F(ModelPeerLogTest, RepeatedConfigurationSwitchesByUdpAreBounded)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    const ZynbusAddressImpl node = peer.at(0, 0);
    const std::size_t before = unit.output().size();
    const auto start = std::chrono::steady_clock::now();
    // Switches run one after the other, the waiting one replaced by each set: sets for as long
    // as a dozen switches take.
    for (int i = 0; i < 64; ++i) {
        ValueList sets;
        sets.add(SVInfo<unsigned int>(2, DT_ULONG, static_cast<unsigned int>(1 + i % 2)));
        sender->send_to(boost::asio::buffer(encodedOf(MultiSVSet(ZynbusAddressImpl(9), node, sets))),
                        udp::endpoint(UNIT_ADDRESS, 3804));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // A configuration that is refused, said after the switches: they are all done.
    ValueList refused;
    refused.add(SVInfo<unsigned int>(2, DT_ULONG, 9));
    sender->send_to(boost::asio::buffer(encodedOf(MultiSVSet(ZynbusAddressImpl(9), node, refused))),
                    udp::endpoint(UNIT_ADDRESS, 3804));
    ASSERT_TRUE(unit.waitToSee("Configuration Change to 9 Refused", std::chrono::seconds(120))) << unit.output();
    const std::string grown = unit.output().substr(before);
    // A burst of each kind in every minute the switches took.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - start).count();
    const std::size_t bound = Vorn::PeriodicTrace::BURST * static_cast<std::size_t>(minutes + 2);
    // Lines of the switch itself, of the manager and of the product objects it sets up.
    const char* const switchLines[] = { "Configuration Completed Changing to: ", "Pushing SVs", "Activating config: ",
                                        "Presets Started", "storeCurrentSettings", "Changing samplerate",
                                        "Setting Host Priority:" };
    for (const char* line : switchLines) {
        std::size_t count = 0;
        for (std::size_t at = grown.find(line); at != std::string::npos; at = grown.find(line, at + 1))
            ++count;
        EXPECT_GE(count, 1u) << line << "\n" << grown;
        EXPECT_LE(count, bound)
            << line << "\n" << grown;
    }
    // What was held back (any kind past its burst, and lines past the trace's total), its
    // count comes at the end. A host slow to switch may make no more than a burst of a kind
    // (a line said by two kinds, a switch and a set that switches nothing, within two).
    unit.signal(SIGTERM);
    unit.waitForExit();
    for (const char* line : switchLines) {
        bool counted = false;
        for (const std::string& printed : unit.lines())
            counted = counted || (printed.find(line) != std::string::npos && printed.find("more since the last line") != std::string::npos);
        const std::size_t printed = occurrences(grown, line);
        EXPECT_TRUE(counted || printed <= bound)
            << line << "\n" << unit.output().substr(before);
    }
    // The peer's switches reach the flash event log within the bound of each id, the rest
    // counted; the boot's own switch and its entry stay.
    VornStorage::SQLiteDataBlockProvider log("/mnt/nandfs/usr/eventLog.db");
    std::size_t switches = 0, ends = 0;
    bool boot = false, bootSwitch = false;
    for (int slot = 0; slot < 1000; ++slot) {
        std::string entry;
        if (!log.getBlockAsString("Event." + std::to_string(slot), entry))
            continue;
        bootSwitch = bootSwitch || entry.find("Switch to Config 0") != std::string::npos;
        switches += entry.find("Switch to Config") != std::string::npos && entry.find("Switch to Config 0") == std::string::npos;
        ends += entry.find("Cfg Switch Done") != std::string::npos;
        boot = boot || entry.find("System Boot") != std::string::npos;
    }
    EXPECT_TRUE(boot);
    EXPECT_TRUE(bootSwitch);
    EXPECT_GE(switches, 1u);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::size_t ofEachId = ZynEventLog::kPeerBurst + static_cast<std::size_t>(elapsed / ZynEventLog::kPeerRefill) + 1;
    EXPECT_LE(switches, ofEachId);
    EXPECT_LE(ends, ofEachId + 1);
}

// Each input that makes the unit print, alone on a unit just booted, for a window of 15 s:
// the boot and the first switches print in full; then each trace prints its total within any
// minute at most, spent in the first seconds of a flood (its kinds' bursts and its total), so
// the window holds almost all of the minute's lines: they stay within 300 bytes a second over
// that minute, and what was held back is counted at the end. The soak drives them for
// minutes.
struct LogHeavyInput {
    const char* name;
    int inputs;
};

void PrintTo(const LogHeavyInput& input, std::ostream* out)
{
    *out << input.name;
}

struct ModelLogHeavyInputTest : HostilePeerUnit, ::testing::WithParamInterface<LogHeavyInput> {};

TEST_P(ModelLogHeavyInputTest, AloneStaysWithinAMinutesAllowance)
{
    const std::string boot = unit.output();
    const char* const held[] = { "more since the last line", "more of other kinds since the last line" };
    for (const char* count : held)
        EXPECT_EQ(boot.find(count), std::string::npos) << boot;
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    const std::size_t before = unit.output().size();
    const auto start = std::chrono::steady_clock::now();
    {
        logload::LogHeavyInputs inputs(peer, GetParam().inputs);
        for (int i = 0; i < 3; ++i) {
            peer.keepAlive();
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
    }
    ASSERT_TRUE(answered(peer)) << unit.output().substr(before);
    const std::string grown = unit.output().substr(before);
    std::cout << GetParam().name << ": " << grown.size() << " bytes in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s" << std::endl;
    EXPECT_LE(grown.size(), 60u * 300u) << grown;

    if (GetParam().inputs & logload::SWITCHES) {
        // The switches that change the configuration, each with every line a switch prints
        // (up to the first three). Sets that wait right behind another are left to the last
        // one, so a sender alternating faster than switches run makes few of them: at least
        // the first.
        const char* const completed = "Configuration Completed Changing to: ";
        int switches = 0;
        for (std::size_t from = 0, at = grown.find(completed); at != std::string::npos && switches < 3;
             from = at, at = grown.find(completed, at + 1)) {
            const std::string lines = grown.substr(from, at - from);
            if (lines.find("No Change to Config") != std::string::npos)
                continue;
            ++switches;
            for (const char* line : { "Configuration Changing to: ", "Activating config: ", "Pushing SVs",
                                      "Pushed SVs", "Presets Started", "storeCurrentSettings", "Changing samplerate",
                                      "Setting Host Priority:", "AutoEQ configured", " now active" })
                EXPECT_NE(lines.find(line), std::string::npos) << "switch " << switches << ": " << line << "\n" << lines;
        }
        EXPECT_GE(switches, 1) << grown;
    }
    unit.signal(SIGTERM);
    unit.waitForExit();
    const std::string end = unit.output().substr(before + grown.size());
    EXPECT_TRUE(end.find(held[0]) != std::string::npos || end.find(held[1]) != std::string::npos) << unit.output().substr(before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ModelLogHeavyInputTest,
    ::testing::Values(LogHeavyInput{ "switches", logload::SWITCHES }, LogHeavyInput{ "values", logload::VALUES },
                      LogHeavyInput{ "missing", logload::MISSING_STATE_VARIABLES },
                      LogHeavyInput{ "commands", logload::COMMANDS }, LogHeavyInput{ "junk", logload::JUNK }),
    [](const ::testing::TestParamInfo<LogHeavyInput>& info) { return std::string(info.param.name); });
