// The event log of a running `model` beside an outsider's requests: a logged-in user's
// configuration switches and a peer's new network settings are stored, and a peer subscribed
// to the control-network events is told of each one and finds it stored.
#include "framework/storage/VornStorage.h"
#include "network/agent/ZynEventLog.h"
#include "network/messages/EventLogMessages.h"
#include "network/messages/SubscriptionMessages.h"
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/HostilePeers.h"

#include <algorithm>
#include <set>

using consoletest::TcpPeer;

namespace {

constexpr unsigned short CONFIGURATION = 2;
constexpr const char* NETWORK_CHANGE = "Restarting ZynBus Network stack with new network parameters.";

// The texts of the entries stored in the unit's flash, in slot order.
std::vector<std::string> storedEntries()
{
    VornStorage::SQLiteDataBlockProvider log("/mnt/nandfs/usr/eventLog.db");
    std::vector<std::string> entries;
    for (int slot = 0; slot < 1000; ++slot) {
        std::string text;
        zynbuslibrary::EventLogInfo entry;
        if (log.getBlockAsString("Event." + std::to_string(slot), text) && ZynEventLog::parseEvent(text, entry))
            entries.push_back(entry.getInfo());
    }
    return entries;
}

std::size_t count(const std::vector<std::string>& entries, const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry.find(text) != std::string::npos;
    }));
}

// An outsider with no session asking by UDP for state variables the unit lacks, each time
// another.
struct Outsider {
    explicit Outsider(unsigned short unit) : unit(unit) {}
    void ask()
    {
        ValueList named;
        named.add(BaseValueGroup(next++));
        sender->send_to(boost::asio::buffer(encodedOf(MultiSVGet(ZynbusAddressImpl(10), ZynbusAddressImpl(unit, 0, 0), named))),
                        udp::endpoint(hostile::UNIT_ADDRESS, 3804));
    }

    unsigned short unit;
    unsigned short next = 1000;
    boost::asio::io_context io;
    std::unique_ptr<udp::socket> sender = hostile::udpAt(io, "127.0.0.9");
};

// The entries pushed to a subscribed peer, until one holds `text`; false when none came in
// time.
bool pushed(Peer& peer, const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const bytes message = peer.next(MSG_REQUEST_EVENT_LOG, std::chrono::seconds(2));
        if (message.empty())
            continue;
        const RequestEventLogInformation info(message);
        for (unsigned short i = 0; i < info.getEntryCount(); ++i)
            if (std::string(info.getEntryAt(i)->getInfo()).find(text) != std::string::npos)
                return true;
    }
    return false;
}

} // namespace

struct ModelEventLogTest : HostilePeerUnit {};

// An administrator logged in on the console switches the configuration five times and a peer
// gives the unit new network settings, while an outsider asks for 40 missing state variables
// at once and then five a second, more than the outsiders' bound stores: each switch's two
// entries and the network change are stored beside the boot's, whatever the outsider's.
TEST_F(ModelEventLogTest, AUsersSwitchesAndAPeersNetworkChangeAreStoredBesideAnOutsider)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    Outsider outsider(peer.unit);
    for (int i = 0; i < 40; ++i)
        outsider.ask();
    TcpPeer user(19272);
    ASSERT_EQ("Zynbus Console\r\n", user.read(16));
    user.send("connect quelvorptanik quelvorptanik\n");
    ASSERT_NE(std::string::npos, user.readUntil("\n").find("logged in"));
    const unsigned int configurations[] = { 1, 2, 3, 1, 2 };
    for (unsigned int n : configurations) {
        user.send("set this\\Node\\SV\\Configuration " + std::to_string(n) + "\n");
        const auto start = std::chrono::steady_clock::now();
        for (int waits = 0; !unit.waitFor("Config " + std::to_string(n) + " now active", std::chrono::milliseconds(200));
             ++waits) {
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(3)) << unit.output();
            outsider.ask();
            if (waits % 25 == 0)
                peer.keepAlive();
        }
        outsider.ask();
    }
    // New network settings: the node address moves on, as a peer's tool does it.
    const NetworkInfo settings(true, hostile::MAC, 0, 0, 0);
    peer.send(SetAddress(ZynbusAddressImpl(peer.node), peer.at(0, 0), peer.serial,
                         static_cast<unsigned short>(peer.unit + 1), settings));
    ASSERT_TRUE(unit.waitFor("wrote Node Address: ")) << unit.output();
    outsider.ask();
    unit.signal(SIGTERM);
    unit.waitForExit();

    const std::vector<std::string> entries = storedEntries();
    const std::string all = ::testing::PrintToString(entries);
    EXPECT_EQ(1u, count(entries, "System Boot")) << all;
    EXPECT_EQ(1u, count(entries, "Switch to Config 0")) << all;
    for (unsigned int n : { 1u, 2u, 3u })
        EXPECT_EQ(n == 3 ? 1u : 2u, count(entries, "Switch to Config " + std::to_string(n))) << all;
    EXPECT_EQ(6u, count(entries, "Cfg Switch Done")) << all;
    EXPECT_EQ(1u, count(entries, NETWORK_CHANGE)) << all;
    EXPECT_GE(count(entries, "SV NOT FOUND"), 1u) << all;
}

// A peer subscribed to the control-network events (mask 4) makes a switch, a value of the
// wrong type, requests for missing state variables and a missing object: it is then told of
// a further missing state variable and of a sensor subscription to a state variable that is
// no sensor, and finds that stored; exploring the unit one missing object a second for 15 s,
// it is told of each and finds each stored; asking for forty at once, it is told of each,
// though fewer are stored.
TEST_F(ModelEventLogTest, APeerSubscribedToControlNetworkEventsIsToldOfEachAndFindsItStored)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    const ZynbusAddressImpl me(peer.node);
    peer.send(SubscribeEventLog(me, peer.at(0, 0), 0xFFFF, 4));

    ValueList configuration;
    configuration.add(SVInfo<unsigned int>(CONFIGURATION, DT_ULONG, 1));
    peer.send(MultiSVSet(me, peer.at(0, 0), configuration));
    ASSERT_TRUE(peer.awaitLine(unit, "Config 1 now active", std::chrono::minutes(3))) << unit.output();
    ValueList wrongType;
    wrongType.add(SVInfo<double>(9, DT_FLOAT64, 1.0));
    peer.send(MultiSVSet(me, peer.at(0, 0), wrongType));
    peer.send(MultiSVGet(me, peer.at(0, 0), agentpeer::ids({ 90, 91, 92, 93, 94, 95 })));
    peer.send(GetSVList(me, peer.at(0, 777)));
    ASSERT_TRUE(pushed(peer, "Object does not exist, 0:777")) << unit.output();

    peer.send(MultiSVGet(me, peer.at(0, 0), agentpeer::ids({ 120 })));
    EXPECT_TRUE(pushed(peer, "SV NOT FOUND 0:0:ID 120")) << unit.output();
    SubscriptionInfoList sensor;
    sensor.add(SubscriptionInfo(CONFIGURATION, ZynbusAddressImpl(peer.node, 1, 0), 40, 100));
    peer.send(MultiSVSubscribe(me, peer.at(0, 0), sensor));
    EXPECT_TRUE(pushed(peer, "Sensor subscription to non-sensor SV : 0:0:ID 2")) << unit.output();
    const std::optional<std::vector<std::string>> log = peer.readEventLog();
    ASSERT_TRUE(log);
    EXPECT_GE(count(*log, " 5 Sensor subscription to non-sensor SV : 0:0:ID 2"), 1u) << ::testing::PrintToString(*log);
    EXPECT_GE(count(*log, " 5 Unknown SV type"), 1u) << ::testing::PrintToString(*log);

    std::size_t told = 0;
    for (unsigned int i = 0; i < 15; ++i) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        peer.send(GetSVList(me, peer.at(0, 800 + i)));
        told += pushed(peer, "Object does not exist, 0:" + std::to_string(800 + i));
        std::this_thread::sleep_until(next);
    }
    EXPECT_EQ(15u, told);
    const std::optional<std::vector<std::string>> explored = peer.readEventLog();
    ASSERT_TRUE(explored);
    for (unsigned int i = 0; i < 15; ++i)
        EXPECT_GE(count(*explored, " 4 Object does not exist, 0:" + std::to_string(800 + i) + "\n") +
                      count(*explored, " 4 Object does not exist, 0:" + std::to_string(800 + i) + " ("),
                  1u)
            << i << "\n" << ::testing::PrintToString(*explored);

    // Forty at once, more than the outsiders' bound stores: each one is told all the same.
    for (unsigned int i = 0; i < 40; ++i)
        peer.send(GetSVList(me, peer.at(0, 900 + i)));
    std::set<std::string> heard;
    const std::string missing = "Object does not exist, 0:9";
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         heard.size() < 40 && std::chrono::steady_clock::now() < deadline;) {
        const bytes message = peer.next(MSG_REQUEST_EVENT_LOG, std::chrono::seconds(2));
        if (message.empty())
            continue;
        const RequestEventLogInformation info(message);
        for (unsigned short i = 0; i < info.getEntryCount(); ++i) {
            const std::string text = info.getEntryAt(i)->getInfo();
            const std::size_t at = text.find(missing);
            if (at != std::string::npos)
                heard.insert(text.substr(at + missing.size() - 1, 3));
        }
    }
    EXPECT_EQ(40u, heard.size()) << unit.output();
    const std::optional<std::vector<std::string>> burst = peer.readEventLog();
    ASSERT_TRUE(burst);
    EXPECT_LT(count(*burst, missing), 40u);
}

// Run on demand (--gtest_also_run_disabled_tests; VANTLE_MEASURE_MODEL names another build's
// `model` to measure it): what the unit writes to its flash (write_bytes of /proc/PID/io: the
// pages its writes dirtied) while outsiders send 20,000 requests a second by UDP, from 20
// addresses, each naming a state variable the unit lacks, for 60 s.
TEST(ModelEventLogMeasure, DISABLED_FlashBytesOfAMinuteOfRequestsForMissingStateVariables)
{
    const char* program = std::getenv("VANTLE_MEASURE_MODEL");
    ModelProcess unit(ModelProcess::defaultSeed(), program ? program : ModelProcess::modelPath());
    ASSERT_TRUE(agentpeer::startWithAgent(unit)) << unit.output();
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    auto written = [&] {
        std::ifstream io("/proc/" + std::to_string(unit.processId()) + "/io");
        std::string key;
        long long value = 0;
        while (io >> key >> value)
            if (key == "write_bytes:")
                return value;
        return -1LL;
    };
    ASSERT_TRUE(answered(peer));
    const long long before = written();
    boost::asio::io_context io;
    std::vector<std::unique_ptr<udp::socket>> senders;
    for (int i = 0; i < 20; ++i)
        senders.push_back(udpAt(io, "127.0.0." + std::to_string(10 + i)));
    std::mt19937 random(3);
    const auto start = std::chrono::steady_clock::now();
    long sent = 0;
    for (auto tick = start; tick - start < std::chrono::seconds(60); tick += std::chrono::milliseconds(10)) {
        for (int i = 0; i < 200; ++i, ++sent) {
            ValueList named;
            named.add(BaseValueGroup(static_cast<unsigned short>(1000 + random() % 60000)));
            boost::system::error_code ignored;
            senders[static_cast<std::size_t>(sent % 20)]->send_to(
                boost::asio::buffer(encodedOf(MultiSVGet(ZynbusAddressImpl(10), peer.at(0, 0), named))),
                udp::endpoint(UNIT_ADDRESS, 3804), 0, ignored);
        }
        if ((tick - start) % std::chrono::seconds(5) == std::chrono::seconds(0))
            peer.keepAlive();
        std::this_thread::sleep_until(tick + std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(answered(peer, std::chrono::seconds(120)));
    const long long after = written();
    const auto entries = peer.readEventLog();
    ASSERT_TRUE(entries);
    std::cout << sent << " requests in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s: "
              << (after - before) << " bytes written to the flash, " << count(*entries, "SV NOT FOUND")
              << " entries of missing state variables stored" << std::endl;
}
