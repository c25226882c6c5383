// The device agent's answers, on a small live unit, with a provider that records its sends.
#include "tests/network/agent/AgentFixture.h"

#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/xml/POParser.h"
#include "network/agent/NetworkSubscription.h"
#include "network/agent/OneShotSensorSvReadCallbacks.h"
#include "network/agent/ZynbusClientImpl.h"
#include "tests/network/FreshTrace.h"

using namespace agenttest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The origin of a change made by the peer object 3:1:7, as the agent makes it.
Vorn::NetObjectAddress peerObject()
{
    Vorn::NetObjectAddress origin(3, 1, 7);
    origin.session.userId = 1;
    return origin;
}

Vorn::LocalSVAddress stripSv(unsigned short id)
{
    return Vorn::LocalSVAddress(1, 20, id);
}

} // namespace

TEST_F(AgentTest, ReadsAnswerTheSVsThatExistInRequestOrderAndReportAMissingOneOnce)
{
    agent->svValuesRequested(strip, peer, {5, 99, 2});
    agent->svValuesRequested(strip, peer, {5, 99, 2});
    EXPECT_THAT(provider().take(), ElementsAre("provideSVValues 4660:1:20 -> 3:0:0 5:3=5 2:0=0",
                                               "provideSVValues 4660:1:20 -> 3:0:0 5:3=5 2:0=0"));
    EXPECT_THAT(events(), ElementsAre("5 SV NOT FOUND 1:20:ID 99\n"));

    std::vector<unsigned short> ids {5, 99, 3};
    agent->svValuesRequestedAsString(strip, peer, ids);
    agent->svValuesRequestedPercent(strip, peer, ids);
    const auto calls = provider().take();
    ASSERT_EQ(2u, calls.size());
    EXPECT_THAT(calls[0], HasSubstr("provideSVValuesString 4660:1:20 -> 3:0:0 5='5' 3='1"));
    // 5 of 0..100 is 0.05 of the range: 0.05 x 32767 truncated.
    EXPECT_THAT(calls[1], HasSubstr("provideSVValuesPercent 4660:1:20 -> 3:0:0 5=1638 3="));

    // Nothing exists: no reply at all.
    agent->svValuesRequested(strip, peer, {99});
    EXPECT_TRUE(provider().take().empty());
}

// A peer naming a new missing state variable in each request: the list of those reported
// keeps the last ones only, and one of them named again is not reported again.
TEST_F(AgentTest, TheListOfMissingStateVariablesReportedIsBounded)
{
    for (unsigned short id = 0; id < 5000; ++id)
        EXPECT_TRUE(agent->reportBadSv(Vorn::LocalSVAddress(1, 1000u + id, id)));
    EXPECT_LE(agent->reportedBadSvs(), 256u);
    EXPECT_GE(agent->reportedBadSvs(), 1u);
    EXPECT_FALSE(agent->reportBadSv(Vorn::LocalSVAddress(1, 1000u + 4999, 4999)));
}

TEST_F(AgentTest, SignedNumbersTravelAsTheTwosComplementOfTheirWidth)
{
    // Object 22 "Signed" with a WORD SV holding -5 and a LONG SV holding -3.
    tree.root.write("/mnt/nandfs/usr/xml/PO/c_signed.xml", R"(<?xml version="1.0"?>
<ProcessingObject Version="1" ClassID="401" ClassName="Signed">
  <WordStateVariable ClassName="WORD" ID="1" Name="Trim" Min="-10" Max="10" Default="-5"/>
  <LongStateVariable ClassName="LONG" ID="2" Name="Offset" Min="-10" Max="10" Default="-3"/>
</ProcessingObject>)");
    Vorn::CPOClassInfo info;
    Vorn::CPOParser().vParseDefinitionFile(info, "/mnt/nandfs/usr/xml/PO/c_signed.xml");
    Vorn::ZynObject* object = Vorn::ZynObjectFactory::createProcessingObject(22, 401, "Signed", true);
    tree.main->addChildPO(object);
    object->init(Vorn::ZynObjectSettings());
    const ZynbusAddressImpl signedObject(0x1234, 1, 22);

    agent->svValuesRequested(signedObject, peer, {1, 2});
    EXPECT_EQ((bytes {0x00, 0x02, 0x00, 0x01, 0x02, 0xFF, 0xFB, 0x00, 0x02, 0x04, 0xFF, 0xFF, 0xFF, 0xFD}),
              provider().lastValues);
    // A subscription's initial value: the int 0xFFFFFFFD with the SV's own type, LONG.
    provider().take();
    agent->svSubscriptionReceived(signedObject, 2, ZynbusAddressImpl(3, 1, 7), 11, 0, false);
    EXPECT_THAT(provider().take(), ElementsAre("setSVValue 4660:1:22 -> 3:1:7 2:4=-3"));
    Vorn::ZynObjectFactory::removeStructure(401);
}

TEST_F(AgentTest, WritesActForThePeerAndSkipVirtualDevice255)
{
    agent->svValueChanged(ZynbusAddressImpl(3, 1, 7), strip, 5, 42);
    EXPECT_EQ(42.0, iface().getSVValueAsUnits(stripSv(5), Vorn::Admin));
    // A number of the wrong form is reported and the SV written back unchanged.
    agent->svValueChanged(ZynbusAddressImpl(3, 1, 7), strip, 5, 7.5);
    EXPECT_EQ(42.0, iface().getSVValueAsUnits(stripSv(5), Vorn::Admin));
    EXPECT_THAT(events(), ElementsAre("5 Unknown SV type 3 for 1:20:ID 5\n"));

    agent->svValueChangedPercent(ZynbusAddressImpl(3), strip, 5, 16384);
    EXPECT_NEAR(50.0, iface().getSVValueAsUnits(stripSv(5), Vorn::Admin), 1.0);
    agent->svValueBumped(ZynbusAddressImpl(3), strip, 5, 3);
    agent->svValueChanged(ZynbusAddressImpl(3), strip, 2, "On");
    EXPECT_EQ(1.0, iface().getSVValueAsUnits(stripSv(2), Vorn::Admin));

    const double before = iface().getSVValueAsUnits(stripSv(5), Vorn::Admin);
    agent->svValueChanged(ZynbusAddressImpl(3), ZynbusAddressImpl(0x1234, 255, 20), 5, 1);
    EXPECT_EQ(before, iface().getSVValueAsUnits(stripSv(5), Vorn::Admin));
    EXPECT_TRUE(provider().take().empty());
}

TEST_F(AgentTest, ASensorReadAnswersOnceWhenTheReadingArrivesAndIsCleanedUpLater)
{
    agent->svValuesRequested(strip, peer, {4});
    agent->svValuesRequested(strip, ZynbusAddressImpl(3, 2, 9), {4});
    EXPECT_TRUE(provider().take().empty());
    ASSERT_EQ(1u, agent->getSensorReads()->size());

    // Another SV of the object answers nothing.
    iface().setSVValueFromUnits(stripSv(5), 9, Vorn::Admin);
    EXPECT_TRUE(provider().take().empty());

    nettest::captureOutput();
    iface().setSVValueFromUnits(stripSv(4), 0.5, Vorn::Admin);
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_THAT(provider().take(), ElementsAre("provideSVValue 4660:1:20 -> 3:0:0 4:6=0.5"));
    EXPECT_THAT(trace, HasSubstr("MultiSvSet 4660:1:20 SV 4 --> 3:0:0 SV 4\n\tSENSOR READ COMPLETE\n"));

    iface().setSVValueFromUnits(stripSv(4), 0.25, Vorn::Admin);
    EXPECT_TRUE(provider().take().empty());
    agent->getSensorReads()->onTimeout();
    EXPECT_EQ(0u, agent->getSensorReads()->size());

    // A read still running goes with its peer.
    agent->svValuesRequested(strip, peer, {4});
    agent->nodeDisconnected(ZynbusAddressImpl(3));
    EXPECT_EQ(0u, agent->getSensorReads()->size());
}

TEST_F(AgentTest, AValueSubscriptionSendsTheValueThenPacksChangesOfItsOwnObjectOnly)
{
    agent->svSubscriptionReceived(strip, 1, ZynbusAddressImpl(3, 1, 7), 11, 0, false);
    agent->svSubscriptionReceived(ZynbusAddressImpl(0x1234, 1, 21), 1, ZynbusAddressImpl(3, 1, 8), 12, 0, false);
    auto calls = provider().take();
    ASSERT_EQ(2u, calls.size());
    EXPECT_THAT(calls[0], HasSubstr("setSVValue 4660:1:20 -> 3:1:7 1:6=-6"));

    // The peer's own change is not echoed; another origin's is packed and flushed at the tick.
    iface().setSVValueFromUnits(stripSv(1), -3, peerObject());
    agent->subscriptionTimer();
    EXPECT_TRUE(provider().take().empty());
    iface().setSVValueFromUnits(stripSv(1), -4, Vorn::Admin);
    // SV 1 of the child "EQ" is not the subscribed SV of "Strip".
    iface().setSVValueFromUnits(Vorn::LocalSVAddress(1, 21, 1), 2, Vorn::Admin);
    agent->subscriptionTimer();
    calls = provider().take();
    ASSERT_EQ(1u, calls.size());
    EXPECT_THAT(calls[0], HasSubstr("sendMultiObjectSVSetInfo 4660:1:20 -> 3:1:7 [14 1:6=-4 ]"));

    // Unchanged values are not reported; an unsubscribe ends the reports.
    iface().setSVValueFromUnits(stripSv(1), -4, Vorn::Admin);
    agent->subscriptionTimer();
    EXPECT_TRUE(provider().take().empty());
    agent->svUnSubscribeReceived(strip, 1, ZynbusAddressImpl(3), 11);
    iface().setSVValueFromUnits(stripSv(1), -5, Vorn::Admin);
    agent->subscriptionTimer();
    EXPECT_TRUE(provider().take().empty());
}

TEST_F(AgentTest, AnObjectSubscriptionWithSensorChangesStillFlushesItsValuesEveryTick)
{
    agent->svSubscribeAllReceived(strip, ZynbusAddressImpl(3), 0x03, 0, true);
    auto calls = provider().take();
    ASSERT_EQ(2u, calls.size());
    // The object's values without the sensor, then the child's from and to object 21.
    EXPECT_THAT(calls[0], HasSubstr("setSVValues 4660:1:20 -> 3:0:0 1:6=-6 2:0=0 3:6=1000 5:3=5"));
    EXPECT_THAT(calls[1], HasSubstr("setSVValues 4660:1:21 -> 3:0:21 1:6=0"));

    iface().setSVValueFromUnits(stripSv(5), 8, Vorn::Admin);
    iface().setSVValueFromUnits(Vorn::LocalSVAddress(1, 21, 1), 2, Vorn::Admin);
    agent->subscriptionTimer();
    calls = provider().take();
    ASSERT_FALSE(calls.empty());
    EXPECT_THAT(calls[0], HasSubstr("sendMultiObjectSVSetInfo 4660:1:20 -> 3:0:0 [14 5:3=8 ] [15 1:6=2 ]"));
}

TEST_F(AgentTest, ASensorSubscriptionIsReadAtItsRateAndReportsOnlyPendingReadings)
{
    const ZynbusAddressImpl listener(3, 1, 7);
    // A rate for an SV that is no sensor is refused.
    agent->svSubscriptionReceived(strip, 5, listener, 12, 500, false);
    EXPECT_THAT(events(), ElementsAre("5 Sensor subscription to non-sensor SV : 1:20:ID 5\n"));

    // Rate 500: no value at once; the first read starts at the third tick (500, 300, 100).
    agent->svSubscriptionReceived(strip, 4, listener, 11, 500, false);
    EXPECT_EQ(1u, agent->getSubscriptions()->getCallbacks().size());
    EXPECT_TRUE(provider().take().empty());
    for (int tick = 0; tick < 2; ++tick)
        agent->subscriptionTimer();
    iface().setSVValueFromUnits(stripSv(4), 0.5, Vorn::Admin); // no read pending: not reported
    EXPECT_TRUE(provider().take().empty());
    agent->subscriptionTimer();
    EXPECT_TRUE(agent->getSubscriptions()->getCallbacks().front()->readPending);
    iface().setSVValueFromUnits(stripSv(4), 0.5, Vorn::Admin); // unchanged, but the read was pending
    iface().setSVValueFromUnits(stripSv(4), 0.75, Vorn::Admin); // the read is over
    EXPECT_THAT(provider().take(), ElementsAre("setSensorSVValue 4660:1:20 -> 3:1:7 4:6=0.5"));

    // The next read three ticks after the reading.
    for (int tick = 0; tick < 2; ++tick)
        agent->subscriptionTimer();
    EXPECT_FALSE(agent->getSubscriptions()->getCallbacks().front()->readPending);
    agent->subscriptionTimer();
    EXPECT_TRUE(agent->getSubscriptions()->getCallbacks().front()->readPending);

    // The peer goes: so does its subscription.
    agent->nodeDisconnected(ZynbusAddressImpl(3));
    EXPECT_TRUE(agent->getSubscriptions()->getCallbacks().empty());
}

TEST_F(AgentTest, ListsAndAttributes)
{
    agent->objectsRequested(ZynbusAddressImpl(0x1234, 1, 0), ZynbusAddressImpl(3, 4, 5));
    agent->svsRequested(strip, ZynbusAddressImpl(3, 4, 5));
    agent->svsRequested(ZynbusAddressImpl(0x1234, 1, 77), ZynbusAddressImpl(3));
    EXPECT_THAT(provider().take(),
                ElementsAre("provideObjects 3:1:0 0/100 20/400", "provideSVs 3:1:20 1/1606 2/1600 3/1601 4/1506 5/1503"));
    EXPECT_THAT(events(), ElementsAre("4 Object does not exist, 1:77\n"));

    const unsigned short ids[] = {40, 99, 41};
    agent->attributesRequested(strip, peer, ids, 3);
    agent->attributesRequested(strip, peer, ids, 3);
    auto calls = provider().take();
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("provideAttribute 3:0:0 40:4=2", calls[0]);
    EXPECT_EQ("provideAttribute 3:0:0 41:9=desk", calls[1]);
    EXPECT_EQ("provideAttributes 4660:1:20 -> 3:0:0", calls[2]);
    EXPECT_EQ(2u, events().size());
    EXPECT_EQ("13 ATTRIBUTE NOT FOUND 1:20:ID 99\n", events()[1]);

    agent->attributeValueChanged(ZynbusAddressImpl(3), strip, 40, 6);
    agent->attributeValueChanged(ZynbusAddressImpl(3), strip, 41, "stage");
    const unsigned short svAttributes[] = {2, 3, 8};
    agent->svAttributesRequested(strip, peer, 4, svAttributes, 3);
    calls = provider().take();
    ASSERT_EQ(1u, calls.size());
    EXPECT_THAT(calls[0], HasSubstr("provideSvAttributes 4660:1:20 -> 3:0:0 [4 2:6=0 3:6=1 ]"));
    EXPECT_THAT(events().back(), HasSubstr("SV ATTRIBUTE NOT FOUND 1:20:SV ID 4, ATTR ID 8"));
    agent->attributesRequested(strip, peer, ids, 1);
    agent->attributesRequested(strip, peer, ids + 2, 1);
    calls = provider().take();
    EXPECT_EQ("provideAttribute 3:0:0 40:4=6", calls[0]);
    EXPECT_EQ("provideAttribute 3:0:0 41:9=stage", calls[2]);
}

TEST_F(AgentTest, ErrorsOfTheLibraryReachTheEventLogOnTheDispatcherThread)
{
    agent->onError("Zynbus node address should be in range 1..65534\n");
    EXPECT_TRUE(events().empty());
    drain();
    EXPECT_THAT(events(), ElementsAre("32768 Zynbus node address should be in range 1..65534\n"));
}

TEST_F(AgentTest, AnAddressRequestForOurNodeIsAnsweredAndAClashIsLogged)
{
    agent->requestAddressReceived(7);
    agent->requestAddressReceived(0x1234);
    agent->addressUsedReceived(0x1234);
    EXPECT_THAT(provider().take(), ElementsAre("addressUsed 4660"));
    EXPECT_THAT(events(), ElementsAre("15 ZynBus node address clash with node 4660."));
}

TEST_F(AgentTest, SetAddressActsOnlyForThisUnitAndOnlyOnAChange)
{
    const BLOCK own = agent->getLibraryClient()->getLibrary()->getSerialNumber();
    std::vector<unsigned char> longer = own.getData();
    longer.push_back(0);
    const unsigned char mac[6] = {0, 1, 2, 3, 4, 5};
    const STRING ip("10.9.0.1"), mask("255.255.255.0"), gateway("10.9.0.254"), newGateway("10.9.0.7");

    // Another unit's serial number, or ours with one byte more: traced, nothing else.
    agent->setAddressReceived(BLOCK(std::vector<unsigned char>(own.getData().size(), 9)), 0x1234, mac, false, ip,
                              mask, newGateway);
    agent->setAddressReceived(BLOCK(longer), 0x1234, mac, false, ip, mask, newGateway);
    // Ours with the settings the unit has, or with node 0 or 65535 and nothing else new.
    agent->setAddressReceived(own, 0x1234, mac, false, ip, mask, gateway);
    agent->setAddressReceived(own, 0, mac, false, ip, mask, gateway);
    agent->setAddressReceived(own, 65535, mac, false, ip, mask, gateway);
    drain();
    EXPECT_TRUE(provider().take().empty());
    EXPECT_TRUE(events().empty());

    // Ours with a new gateway: the goodbyes at once, the reconfiguration as a later handler.
    agent->setAddressReceived(own, 0x1234, mac, false, ip, mask, newGateway);
    EXPECT_THAT(provider().take(), ElementsAre("goodbyes"));
    EXPECT_TRUE(events().empty());
    drain();
    EXPECT_THAT(events(), ElementsAre("32769 Restarting ZynBus Network stack with new network parameters."));

    // A reset for another unit does nothing.
    agent->resetReceived(strip, BLOCK(longer));
    EXPECT_TRUE(provider().take().empty());
    EXPECT_EQ(1u, events().size());
}

// The start's library error is the unit's own: stored though outsiders have used up their
// bound. One the library meets later, serving the network, is an outsider's.
TEST(AgentStartTest, AStartTheLibraryRefusesLeavesTheAgentStoppedAndLogsWhy)
{
    consoletest::ConsoleTree tree;
    tree.unit.node().setNodeAddress(0);
    Vorn::DispatcherBase dispatcher;
    Vorn::MemDataBlockProvider store;
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    ZynEventLog log(store);
    log.setClock([] { return ZynEventLog::Clock::time_point(); });
    for (unsigned int i = 0; i < ZynEventLog::kOutsiderBurst; ++i)
        log.reportControlNetworkEvent(ZynEventLog::MissingObject, ZynEventLog::Priority2, "missing", nullptr);
    ZynClientObject agent(&tree.iface(), &dispatcher, &log, false);
    const unsigned char mac[6] = {0, 1, 2, 3, 4, 5};
    agent.start(false, mac, "10.9.0.1", "255.255.255.0", "10.9.0.254", "1 2 3");
    EXPECT_FALSE(agent.isZynBusStarted());
    EXPECT_EQ(nullptr, agent.getProvider());
    while (dispatcher.runOne()) {
    }
    std::string entry;
    store.getBlockAsString("Event." + std::to_string(ZynEventLog::kOutsiderBurst + 1), entry);
    EXPECT_THAT(entry, HasSubstr("ID=\"32768\" Category=\"4\" Priority=\"0\""));
    EXPECT_THAT(entry, HasSubstr("Info=\"Zynbus node address should be in range 1..65534"));
    EXPECT_EQ(0u, log.held());

    agent.onError("Network error");
    while (dispatcher.runOne()) {
    }
    EXPECT_EQ(1u, log.held());
    EXPECT_FALSE(store.hasDataBlock("Event." + std::to_string(ZynEventLog::kOutsiderBurst + 2)));
}
