// Configuration sets of a running `model`, by a peer on port 3804 and by a console user: what
// is sent after a set is handled against the configuration the set made, or against the one
// that stays when it cannot be made.
#include "network/messages/ListMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/ValueMessages.h"
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/AgentLoad.h"
#include "tests/programs/model/AgentPeer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace zynbuslibrary;
using agentpeer::encodedOf;
using agentpeer::Peer;
using agentpeer::ids;
using agentpeer::numberOf;
using consoletest::TcpPeer;
using testsupport::ModelProcess;

namespace {

constexpr unsigned short CONFIGURATION = 2;
constexpr unsigned short CONFIGURATION_CHANGING = 3;
constexpr unsigned short DEVICE_BUSY = 9;

MultiSVSet configurationSet(const Peer& peer, unsigned int value)
{
    ValueList sets;
    sets.add(SVInfo<unsigned int>(CONFIGURATION, DT_ULONG, value));
    return MultiSVSet(ZynbusAddressImpl(peer.node), peer.at(0, 0), sets);
}

// Configuration, ConfigurationChanging and DeviceBusy as the reply reads them; -1 for none.
std::vector<long long> nodeValues(const bytes& reply)
{
    if (reply.empty())
        return { -1, -1, -1 };
    const MultiSVGetInformation values(reply);
    std::vector<long long> out;
    for (unsigned short i = 0; i < values.getEntryCount(); ++i)
        out.push_back(numberOf(values.getEntryAt(i)));
    return out;
}

const char* const LOGIN = "connect quelvorptanik quelvorptanik\n";
const char* const CONFIGURATION_PATH = "this\\Node\\SV\\Configuration";

} // namespace

// `model` with its agent, switched to configuration 3, with a peer in session; the EQ of
// configuration 3 that the peer found (its virtual device exists only in configuration 3).
struct ModelConfigurationSetTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(agentpeer::startWithAgent(unit)) << unit.output();
        peer = std::make_unique<Peer>();
        ASSERT_TRUE(peer->ok) << peer->failure;
        eq = agentpeer::prepareLoad(*peer, unit);
        ASSERT_FALSE(eq.svs.empty()) << unit.output();
    }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    // The peer's read of the node's values, sent with `before` in one write.
    std::vector<long long> readAfter(const bytes& before)
    {
        bytes write = before;
        const bytes get = encodedOf(MultiSVGet(ZynbusAddressImpl(peer->node), peer->at(0, 0),
                                               ids({ CONFIGURATION, CONFIGURATION_CHANGING, DEVICE_BUSY })));
        write.insert(write.end(), get.begin(), get.end());
        peer->sendBytes(write);
        return nodeValues(peer->next(MSG_MULTI_SV_GET, std::chrono::minutes(2)));
    }

    ModelProcess unit;
    std::unique_ptr<Peer> peer;
    agentpeer::LoadTarget eq;
};

// A set followed in the same write by reads: the reads see the switch made (the new number,
// neither changing nor busy), and a value only the new configuration has is answered.
TEST_F(ModelConfigurationSetTest, ReadsSentWithASetSeeTheSwitchMade)
{
    Peer& peer = *this->peer;
    peer.send(configurationSet(peer, 1));
    ASSERT_TRUE(peer.awaitLine(unit, "Config 1 now active", std::chrono::minutes(3))) << unit.output();
    EXPECT_EQ((std::vector<long long> { 1, 0, 0 }), readAfter(bytes()));

    bytes write = encodedOf(configurationSet(peer, 3));
    const bytes node = encodedOf(MultiSVGet(ZynbusAddressImpl(peer.node), peer.at(0, 0),
                                            ids({ CONFIGURATION, CONFIGURATION_CHANGING, DEVICE_BUSY })));
    const bytes onlyIn3 = encodedOf(MultiSVGet(ZynbusAddressImpl(peer.node), peer.at(eq.vd, eq.object),
                                               ids({ eq.svs.front() })));
    write.insert(write.end(), node.begin(), node.end());
    write.insert(write.end(), onlyIn3.begin(), onlyIn3.end());
    peer.sendBytes(write);

    const bytes first = peer.next(MSG_MULTI_SV_GET, std::chrono::minutes(2));
    ASSERT_FALSE(first.empty()) << unit.output();
    EXPECT_EQ(peer.at(0, 0), MessageHeader(first).getSourceAddress());
    EXPECT_EQ((std::vector<long long> { 3, 0, 0 }), nodeValues(first));
    const bytes second = peer.next(MSG_MULTI_SV_GET, std::chrono::seconds(30));
    ASSERT_FALSE(second.empty()) << "the EQ of configuration 3 was not answered\n" << unit.output();
    EXPECT_EQ(peer.at(eq.vd, eq.object), MessageHeader(second).getSourceAddress());
    EXPECT_EQ(1, MultiSVGetInformation(second).getEntryCount());
}

// Sets that cannot be made are refused at once: a read in the same write, and the console's
// own answer to its set, show the configuration that stays.
TEST_F(ModelConfigurationSetTest, SetsThatCannotBeMadeReadBackTheActiveOne)
{
    Peer& peer = *this->peer;
    for (unsigned int value : { 9u, 0u, 7u })
        EXPECT_EQ((std::vector<long long> { 3, 0, 0 }), readAfter(encodedOf(configurationSet(peer, value))))
            << "set " << value;

    TcpPeer user(19272);
    ASSERT_EQ("Zynbus Console\r\n", user.read(16));
    user.send(LOGIN);
    ASSERT_NE(std::string::npos, user.readUntil("\n").find("logged in"));
    const std::string stays = std::string("setr \"\\\\") + CONFIGURATION_PATH + "\" \"3\"\n";
    for (const char* value : { "9", "0", "7", "abc" }) {
        user.send(std::string("set ") + CONFIGURATION_PATH + " " + value + "\n");
        EXPECT_EQ(stays, user.readUntil("\n")) << "set " << value;
        user.send(std::string("get ") + CONFIGURATION_PATH + "\n");
        EXPECT_EQ(std::string("get \"\\\\") + CONFIGURATION_PATH + "\" \"3\"\n", user.readUntil("\n"))
            << "set " << value;
    }
    EXPECT_EQ((std::vector<long long> { 3, 0, 0 }), readAfter(bytes()));
}

// A set that will be made gives way only to a later set that will be made: sets waiting one
// behind the other, the last of them refused, end in the last one that can be made. A peer
// subscribed to the node's values hears only configurations that became active, each once as
// its switch is made, and ConfigurationChanging and DeviceBusy only around switches that ran.
TEST_F(ModelConfigurationSetTest, ARefusedSetCancelsNoOtherAndSubscribersHearOnlyWhatRan)
{
    Peer& peer = *this->peer;
    Peer watcher("127.0.0.6", 4);
    ASSERT_TRUE(watcher.ok) << watcher.failure;
    SubscriptionInfoList subscriptions;
    for (unsigned short sv : { CONFIGURATION, CONFIGURATION_CHANGING, DEVICE_BUSY })
        subscriptions.add(SubscriptionInfo(sv, ZynbusAddressImpl(watcher.node, 1, 0), static_cast<unsigned short>(200 + sv), 0));
    watcher.send(MultiSVSubscribe(ZynbusAddressImpl(watcher.node), watcher.at(0, 0), subscriptions));
    // Answered after the subscription is taken.
    watcher.send(MultiSVGet(ZynbusAddressImpl(watcher.node), watcher.at(0, 0), ids({ CONFIGURATION })));
    ASSERT_FALSE(watcher.next(MSG_MULTI_SV_GET, std::chrono::minutes(1)).empty()) << unit.output();

    // Refused, each alone.
    bytes refused;
    for (unsigned int value : { 9u, 7u, 0u }) {
        const bytes set = encodedOf(configurationSet(peer, value));
        refused.insert(refused.end(), set.begin(), set.end());
    }
    ValueList text;
    text.add(SVInfo<STRING>(CONFIGURATION, DT_STRING, STRING("abc")));
    const bytes textSet = encodedOf(MultiSVSet(ZynbusAddressImpl(peer.node), peer.at(0, 0), text));
    refused.insert(refused.end(), textSet.begin(), textSet.end());
    EXPECT_EQ((std::vector<long long> { 3, 0, 0 }), readAfter(refused));

    // 1 (a switch that holds the main thread, or left to 2), 2, and 9 refused behind it.
    bytes sets;
    for (unsigned int value : { 1u, 2u, 9u }) {
        const bytes set = encodedOf(configurationSet(peer, value));
        sets.insert(sets.end(), set.begin(), set.end());
    }
    {
        // The watcher keeps its session while the switches run: a sign every 5 s, on a
        // thread that otherwise sleeps (a test pinned to two processors leaves them to the unit).
        std::mutex readMutex;
        std::condition_variable readDone;
        bool read = false;
        std::thread signs([&] {
            std::unique_lock<std::mutex> lock(readMutex);
            while (!readDone.wait_for(lock, std::chrono::seconds(5), [&] { return read; }))
                watcher.keepAlive();
        });
        EXPECT_EQ((std::vector<long long> { 2, 0, 0 }), readAfter(sets)) << unit.output();
        {
            std::lock_guard<std::mutex> lock(readMutex);
            read = true;
        }
        readDone.notify_all();
        signs.join();
    }
    const bool madeOne = unit.saw("Configuration Completed Changing to: 1");

    // What the watcher heard (updates name the unit's own state variables), until
    // ConfigurationChanging went back to 0 after it heard 2.
    std::vector<std::pair<unsigned short, long long>> heard;
    bool two = false;
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        watcher.keepAlive();
        const bytes update = watcher.next(MSG_MULTI_OBJECT_SV_SET, std::chrono::seconds(4));
        if (update.empty())
            continue;
        const MultiObjectSVSetInformation values(update);
        for (unsigned short o = 0; o < values.getObjectCount(); ++o)
            for (unsigned short e = 0; e < values.getObjectEntryCount(o); ++e) {
                const BaseValueGroup* entry = values.getEntryAt(o, e);
                const unsigned short sv = entry->getID();
                heard.emplace_back(sv, numberOf(entry));
                two = two || (sv == CONFIGURATION && numberOf(entry) == 2);
                done = done || (two && sv == CONFIGURATION_CHANGING && numberOf(entry) == 0);
            }
    }
    ASSERT_TRUE(done) << unit.output();
    std::string told;
    bool madeTold = false;
    bool pulseBeforeASwitch = false;
    // ConfigurationChanging's pulses, each 1 and then 0: one for each switch that ran. A
    // switch tells 1 twice (once as it begins, again as it pushes the new configuration's
    // values, the node's among them), so the 0s are counted, each after a 1.
    int pulses = 0;
    long long changing = 0;
    bool idleInASwitch = false;
    // The configurations told within each pulse: the one the switch made, once.
    std::vector<int> toldInPulses;
    int toldInPulse = 0;
    for (const auto& value : heard) {
        told += " " + std::to_string(value.first) + "=" + std::to_string(value.second);
        if (value.first == CONFIGURATION) {
            EXPECT_TRUE(value.second == 3 || value.second == 2 || (value.second == 1 && madeOne))
                << "told configuration " << value.second;
            madeTold = madeTold || value.second != 3;
            toldInPulse += changing == 1;
        }
        if (value.first == CONFIGURATION_CHANGING) {
            if (changing == 1 && value.second == 0) {
                ++pulses;
                toldInPulses.push_back(std::exchange(toldInPulse, 0));
            }
            changing = value.second;
        }
        // The unit is busy for as long as a switch runs, the preset work inside it included.
        idleInASwitch = idleInASwitch || (changing == 1 && value.first == DEVICE_BUSY && value.second == 0);
        // A pulse that ended before the first switch told its configuration was a refused set's.
        pulseBeforeASwitch = pulseBeforeASwitch || (!madeTold && value.first != CONFIGURATION && value.second == 0);
    }
    EXPECT_FALSE(pulseBeforeASwitch) << told;
    EXPECT_EQ(madeOne ? 2 : 1, pulses) << told;
    EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(pulses), 1), toldInPulses) << told;
    EXPECT_FALSE(idleInASwitch) << told;
}
