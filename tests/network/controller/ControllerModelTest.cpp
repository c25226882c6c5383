// A controller process and a running `model` on two hosts of a network of their own
// (TWO_HOSTS, tests/support/two-hosts-run): the test is the controller (node 7 on
// 10.9.0.1) with a proxy model of the unit's "Node" virtual device (VD 0: Locate UBYTE 1
// and Configuration ULONG 2, but not DeviceBusy 9); the unit (node 44 on 10.9.0.2, host
// "peer") answers through its device agent.
#include "framework/objects/ZynInterface.h"
#include "network/agent/ZynbusClientImpl.h"
#include "network/controller/ZynBusControllerImpl.h"
#include "tests/framework/objects/Fixture.h"
#include "tests/network/FreshTrace.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

namespace {

using zynbuslibrary::MessageHandler;
using zynbuslibrary::ZynbusAddressImpl;

constexpr unsigned short UNIT = 44;
constexpr unsigned short CONTROLLER = 7;
const unsigned char MAC[6] = {0, 1, 2, 3, 4, 7};

const Vorn::LocalSVAddress LOCATE(0, 0, 1), CONFIGURATION(0, 0, 2), DEVICE_BUSY(0, 0, 9);

// The proxy of the unit: its "Node" virtual device with two of the unit's state variables.
struct UnitProxy : Vorn::test::Tree {
    UnitProxy()
    {
        Vorn::test::TestStructure nodeClass;
        nodeClass.svs = {{1, "Locate", Vorn::UBYTE, Vorn::SVBase::IN_PRESET, 1},
                         {2, "Configuration", Vorn::ULONG, Vorn::SVBase::IN_PRESET, 2}};
        // In place of the node manager the tree was built with.
        node->removeVD(0);
        Vorn::VD* vd = new Vorn::VD(0, 3, "Node", nodeClass);
        node->addVD(vd);
        vd->init(Vorn::ZynObjectSettings());
        iface.setNodeAddress(UNIT);
    }
    double value(const Vorn::LocalSVAddress& sv) { return iface.getSVValueAsZynValue(sv, Vorn::Admin).toDouble(); }
    Vorn::ZynInterface iface{*device, nullptr};
};

class ControllerModelTest : public ::testing::Test {
protected:
    ~ControllerModelTest() override
    {
        controller.reset();
        client.reset();
        dispatcher.removeAllHandlers(false, true);
        MessageHandler::setDispatcher(nullptr);
    }

    // Runs the controller's main thread until the condition holds (at most `within`).
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds within = std::chrono::seconds(30))
    {
        const auto limit = std::chrono::steady_clock::now() + within;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            if (!dispatcher.runOne())
                std::this_thread::yield();
        }
        return true;
    }

    Vorn::DispatcherBase dispatcher;
    std::unique_ptr<ZynbusClientImpl> client;
    Vorn::test::Tree own;
    Vorn::ZynInterface local{*own.device, nullptr};
    UnitProxy proxy;
    std::unique_ptr<ZynBusControllerImpl> controller;
};

TEST_F(ControllerModelTest, DiscoversMirrorsSubscribesReportsAMissingSvOnceAndReleasesASensor)
{
    testsupport::ModelProcess unit;
    unit.startOnHost("peer", {"-eth", "vantle1", "-node", std::to_string(UNIT)});
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();

    MessageHandler::setDispatcher(&dispatcher);
    client.reset(new ZynbusClientImpl(false));
    client->startLibrary(CONTROLLER, false, MAC, "10.9.0.1", "255.255.255.0", "", "7 7 7");
    ASSERT_TRUE(client->isLibraryStarted());
    local.setNodeAddress(CONTROLLER);
    proxy.iface.setSVValueFromZynValue(CONFIGURATION, Vorn::ZynValue(5u), Vorn::Admin);
    std::vector<Vorn::ZynInterface*> proxies{&proxy.iface};
    controller.reset(new ZynBusControllerImpl(&local, proxies, &dispatcher, nullptr, false));
    controller->start(client.get());

    // Discovery: the unit is found, connected, and its virtual devices recorded.
    ASSERT_TRUE(pumpUntil([&] {
        const auto nodes = controller->getSubscriptions().getNodes();
        return nodes.count(UNIT) && !nodes.at(UNIT).vds.empty();
    })) << unit.output();
    EXPECT_EQ(controller->getSubscriptions().getNodes().at(UNIT).vds.front().vd, 0);
    EXPECT_FALSE(proxy.iface.isSVEnabled(CONFIGURATION, Vorn::Admin));

    // Subscriptions: the first values arrive and are applied to the proxy. The SV the
    // proxy lacks is reported once, however often its value arrives. (What is printed is
    // collected first and the results checked after, so that a failure is seen.)
    nettest::captureOutput();
    controller->svSubscribe(UNIT, CONFIGURATION, false, 0, false);
    controller->svSubscribe(UNIT, DEVICE_BUSY, false, 0, false);
    const bool subscribed = pumpUntil([&] { return proxy.iface.isSVEnabled(CONFIGURATION, Vorn::Admin); });
    const double configuration = proxy.value(CONFIGURATION);
    proxy.iface.setSVValueFromZynValue(CONFIGURATION, Vorn::ZynValue(5u), Vorn::Admin);
    std::vector<unsigned short> again{9, 2};
    controller->getSVValues(Vorn::NetObjectAddress(UNIT, 0, 0), again);
    const bool readAgain = pumpUntil([&] { return proxy.value(CONFIGURATION) == 0; });

    // A set goes to the unit; reading it back brings the new value into the proxy.
    controller->sendSVSet(Vorn::NetObjectAddress(UNIT, 0, 0), 1, Vorn::ZynValue(static_cast<unsigned char>(1)));
    controller->getSVValue(Vorn::NetObjectAddress(UNIT, 0, 0), 1);
    const bool located = pumpUntil([&] { return proxy.value(LOCATE) == 1; });
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(subscribed) << output;
    EXPECT_EQ(configuration, 0) << "the unit's own configuration";
    EXPECT_TRUE(readAgain) << output;
    EXPECT_TRUE(located) << output;
    const std::string report = "SV NOT FOUND 44:0:0:SV 9\n";
    EXPECT_NE(output.find(report), std::string::npos) << output;
    EXPECT_EQ(output.find(report), output.rfind(report)) << output;

    // A released sensor. In configuration 3 the unit's VD 3 holds "Biamp_Strip_1" (object 9)
    // with the sensor "InputLevel" (SV 47). The controller subscribes it with a period and
    // releases it: the unsubscribe waits 30 s, counted by the controller's 1 s tick, which
    // the test drives here, and a subscription while it waits sends nothing.
    const Vorn::LocalSVAddress inputLevel(3, 9, 47);
    controller->sendSVSet(Vorn::NetObjectAddress(UNIT, 0, 0), 2, Vorn::ZynValue(3u));
    // A configuration switch is slow on a busy host: the wait is long.
    ASSERT_TRUE(pumpUntil([&] { return unit.saw("Config 3 now active"); }, std::chrono::seconds(240)))
        << unit.output();
    // The controller's active monitor finds the configuration's VD 3 and resubscribes what
    // it holds there: the sensor is subscribed once that has happened, so that a slow
    // monitor round never resends it while its release waits.
    ASSERT_TRUE(pumpUntil([&] {
        const auto nodes = controller->getSubscriptions().getNodes();
        if (!nodes.count(UNIT))
            return false;
        const auto& vds = nodes.at(UNIT).vds;
        return std::any_of(vds.begin(), vds.end(), [](const auto& vd) { return vd.vd == 3; });
    })) << unit.output();
    controller->svSubscribe(UNIT, inputLevel, false, 100, false);
    const std::string sensorSubscription = "SV SENSOR Subscription (100 ms) 44:3:9 SV 47 --> 7:255:9 SV 47";
    ASSERT_TRUE(pumpUntil([&] { return unit.saw(sensorSubscription); })) << unit.output();
    controller->markSensorSvForUnsubscribe(UNIT, inputLevel);
    controller->svSubscribe(UNIT, inputLevel, false, 100, false);
    for (int tick = 0; tick < 30; ++tick)
        controller->onSubscriptionTimerTimeout();
    EXPECT_TRUE(controller->isSensorSvActive(UNIT, inputLevel));
    controller->onSubscriptionTimerTimeout(); // the 31st
    EXPECT_FALSE(controller->isSensorSvActive(UNIT, inputLevel));
    EXPECT_TRUE(pumpUntil([&] { return unit.saw("UNSUBSCRIBE SV 3 OBJECT 9 SV 47"); })) << unit.output();
    EXPECT_TRUE(pumpUntil([&] { return unit.saw("DELETE SV SubscriptionCallback (100 ms) 44:3:9 SV 47"); }));
    std::size_t subscriptions = 0;
    for (const std::string& line : unit.lines())
        subscriptions += line.find(sensorSubscription) != std::string::npos;
    EXPECT_EQ(subscriptions, 1u) << "the subscription while the release waited sent nothing";

    if (HasFailure())
        std::cout << "---- model ----\n" << unit.output() << std::endl;
    controller->stop();
    unit.signal(SIGTERM);
    unit.waitForExit();
}

} // namespace
