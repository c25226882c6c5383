// Subscription updates of a running `model` reach a peer in the order the values changed: a
// peer that applies each update as it comes, through changes of many more values than one
// update carries, ends with the unit's values.
#include "network/messages/ListMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/ValueMessages.h"
#include "network/messages/VenueMessages.h"
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/AgentLoad.h"
#include "tests/programs/model/AgentPeer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <tuple>

using namespace zynbuslibrary;
using agentpeer::Peer;
using testsupport::ModelProcess;

namespace {

constexpr unsigned short CONFIGURATION = 2;
constexpr unsigned short CONFIGURATION_CHANGING = 3;
constexpr unsigned short DEVICE_BUSY = 9;

using Where = std::tuple<unsigned int, unsigned int, unsigned short>; // vd, object, SV

// An entry as it is on the wire: its id, type and value.
bytes wireOf(const BaseValueGroup& entry)
{
    bytes out;
    entry.encode(out);
    return out;
}

ValueList ids(const std::vector<unsigned short>& list)
{
    ValueList out;
    for (unsigned short id : list)
        out.add(BaseValueGroup(id));
    return out;
}

} // namespace

// `model` with its agent, and a peer that mirrors the values its subscriptions report.
struct ModelSubscriptionOrderTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(agentpeer::startWithAgent(unit)) << unit.output();
        peer = std::make_unique<Peer>();
        ASSERT_TRUE(peer->ok) << peer->failure;
    }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    // Applies the updates that have come, in the order they came.
    void mirror(const std::vector<bytes>& messages)
    {
        for (const bytes& message : messages) {
            if (message.empty() || MessageHeader(message).getMessageId() != MSG_MULTI_OBJECT_SV_SET)
                continue;
            const MultiObjectSVSetInformation update(message);
            const unsigned int vd = MessageHeader(message).getSourceAddress().getVD();
            for (unsigned short o = 0; o < update.getObjectCount(); ++o) {
                const unsigned int object = update.getObjectAddress(o) & 0xFFFFFFu;
                for (unsigned short e = 0; e < update.getObjectEntryCount(o); ++e) {
                    const BaseValueGroup* entry = update.getEntryAt(o, e);
                    mirrored[Where(vd, object, entry->getID())] = wireOf(*entry);
                    ++updates;
                }
            }
        }
    }

    // Mirrors what comes until at least `expected` values more have come and then none for a
    // second (the values left over from a full update are sent at the next tick, 200 ms on):
    // the work that makes them may begin well after the request on a loaded host. False when
    // they do not come within two minutes, or never stop.
    bool settle(long expected = 0)
    {
        const long until = updates + expected;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        auto sign = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            // Waits of a second send no sign of life of their own: the session is kept here.
            if (std::chrono::steady_clock::now() - sign > std::chrono::seconds(5)) {
                peer->keepAlive();
                sign = std::chrono::steady_clock::now();
            }
            const bytes update = peer->next(MSG_MULTI_OBJECT_SV_SET, std::chrono::seconds(1));
            if (update.empty() && updates >= until)
                return true;
            mirror({ update });
        }
        return false;
    }

    // Whether the mirror comes to read as the unit does, within a bounded time: the values a
    // tick sends may come after the reads' answers.
    std::vector<std::string> convergedDifferences()
    {
        std::vector<std::string> differing;
        for (int round = 0; round < 20; ++round) {
            differing = differences();
            if (differing.empty())
                break;
            mirror({ peer->next(MSG_MULTI_OBJECT_SV_SET, std::chrono::milliseconds(500)) });
        }
        return differing;
    }

    // Each mirrored value against a read of it; the differences, as "vd:object:SV".
    std::vector<std::string> differences()
    {
        std::map<std::pair<unsigned int, unsigned int>, std::vector<unsigned short>> byObject;
        for (const auto& entry : mirrored)
            byObject[{ std::get<0>(entry.first), std::get<1>(entry.first) }].push_back(std::get<2>(entry.first));
        std::vector<std::string> differing;
        for (const auto& object : byObject) {
            peer->send(MultiSVGet(ZynbusAddressImpl(peer->node),
                                  peer->at(static_cast<unsigned char>(object.first.first), object.first.second),
                                  ids(object.second)));
            bytes reply;
            // Updates may still come before the answer: they are mirrored first.
            while (!(reply = peer->next({ MSG_MULTI_SV_GET, MSG_MULTI_OBJECT_SV_SET }, std::chrono::minutes(1))).empty() &&
                   MessageHeader(reply).getMessageId() == MSG_MULTI_OBJECT_SV_SET)
                mirror({ reply });
            if (reply.empty()) {
                differing.push_back("no answer for " + std::to_string(object.first.first) + ":" +
                                    std::to_string(object.first.second));
                continue;
            }
            const MultiSVGetInformation values(reply);
            for (unsigned short i = 0; i < values.getEntryCount(); ++i) {
                const Where where(object.first.first, object.first.second, values.getEntryAt(i)->getID());
                if (mirrored[where] != wireOf(*values.getEntryAt(i)))
                    differing.push_back(std::to_string(std::get<0>(where)) + ":" + std::to_string(std::get<1>(where)) +
                                        ":" + std::to_string(std::get<2>(where)));
            }
        }
        return differing;
    }

    ModelProcess unit;
    std::unique_ptr<Peer> peer;
    std::map<Where, bytes> mirrored;
    long updates = 0;
};

// A session preset recall of an EQ's values, each subscribed 8 times over: several updates,
// full ones and the rest at the tick. Then a switch with each of the node's busy values
// subscribed 40 times over (a change seen by several subscriptions of one peer is packed
// once). The mirror ends with the unit's values.
TEST_F(ModelSubscriptionOrderTest, APeerMirroringItsUpdatesEndsWithTheUnitsValues)
{
    Peer& peer = *this->peer;
    const ZynbusAddressImpl me(peer.node);
    const agentpeer::LoadTarget eq = agentpeer::prepareLoad(peer, unit);
    ASSERT_FALSE(eq.svs.empty()) << unit.output();

    // The EQ's values, each subscribed 8 times over, set to 0 and stored as session 3, set to
    // 1, and the session recalled, by a console user (the preset store acts on the session
    // commands; a peer's Store and Recall messages only set the state variables "Store" and
    // "Recall" of "Presets").
    SubscriptionInfoList eqSubscriptions;
    for (unsigned short k = 0; k < 8; ++k)
        for (std::size_t i = 0; i < eq.svs.size(); ++i)
            eqSubscriptions.add(SubscriptionInfo(eq.svs[i], ZynbusAddressImpl(peer.node, 1, 0),
                                                 static_cast<unsigned short>(1000 + k * eq.svs.size() + i), 0));
    peer.send(MultiSVSubscribe(me, peer.at(eq.vd, eq.object), eqSubscriptions));
    auto setAll = [&](unsigned char value) {
        ValueList sets;
        for (unsigned short sv : eq.svs)
            sets.add(SVInfo<unsigned char>(sv, DT_UBYTE, value));
        peer.send(MultiSVSet(me, peer.at(eq.vd, eq.object), sets));
    };
    consoletest::TcpPeer user(19272);
    ASSERT_EQ("Zynbus Console\r\n", user.read(16));
    user.send("connect quelvorptanik quelvorptanik\n");
    ASSERT_NE(std::string::npos, user.readUntil("\n").find("logged in"));
    auto session = [&](const char* command) {
        user.send(std::string("set this\\Node\\Presets\\SV\\") + command + " 3\n");
        return user.readUntil("\n");
    };
    setAll(0);
    ASSERT_TRUE(settle());
    ASSERT_NE(std::string::npos, session("StoreSessionPreset").find("StoreSessionPreset")) << unit.output();
    setAll(1);
    // Each value changed: all their reports are in before the recall.
    ASSERT_TRUE(settle(static_cast<long>(eq.svs.size()))) << unit.output();
    const long beforeRecall = updates;
    ASSERT_NE(std::string::npos, session("RecallSessionPreset").find("RecallSessionPreset")) << unit.output();
    // Each of the EQ's values changes back, and each is reported.
    ASSERT_TRUE(settle(static_cast<long>(eq.svs.size()))) << updates - beforeRecall << " values reported\n"
                                                          << unit.output();
    std::cout << updates - beforeRecall << " values reported for the recall of " << eq.svs.size() << " values"
              << std::endl;
    EXPECT_GT(updates - beforeRecall, 100);
    EXPECT_EQ(std::vector<std::string>(), convergedDifferences());

    // The node's busy values, 40 subscriptions each, through a switch.
    SubscriptionInfoList subscriptions;
    for (unsigned short k = 0; k < 40; ++k)
        for (unsigned short sv : { CONFIGURATION, CONFIGURATION_CHANGING, DEVICE_BUSY })
            subscriptions.add(SubscriptionInfo(sv, ZynbusAddressImpl(peer.node, 1, 0),
                                               static_cast<unsigned short>(100 + 3 * k + sv), 0));
    peer.send(MultiSVSubscribe(me, peer.at(0, 0), subscriptions));
    ASSERT_TRUE(settle());
    const long beforeSwitch = updates;
    ValueList configuration;
    configuration.add(SVInfo<unsigned int>(CONFIGURATION, DT_ULONG, 1));
    peer.send(MultiSVSet(me, peer.at(0, 0), configuration));
    ASSERT_TRUE(unit.waitFor("Configuration Completed Changing to: 1", std::chrono::minutes(3))) << unit.output();
    ASSERT_TRUE(settle());
    std::cout << updates - beforeSwitch << " values reported for the switch" << std::endl;
    // Configuration 3's objects are gone with it.
    for (auto it = mirrored.begin(); it != mirrored.end();)
        it = std::get<0>(it->first) == 3 ? mirrored.erase(it) : std::next(it);
    // Each busy value was reported through the switch, so the reads below compare it: the
    // configuration made and both flags back at 0 must be the last the peer was told. A
    // switch reports a handful of values however often each is subscribed: the 40
    // subscriptions of a value add no entry of their own.
    for (unsigned short sv : { CONFIGURATION, CONFIGURATION_CHANGING, DEVICE_BUSY })
        EXPECT_EQ(1u, mirrored.count(Where(0, 0, sv))) << "state variable " << sv << " not reported for the switch";
    EXPECT_EQ(std::vector<std::string>(), convergedDifferences());
}
