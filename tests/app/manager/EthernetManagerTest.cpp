// The Ethernet manager against a fake host network (interfaces, routes, address changes)
// and the control-network client that follows its notices, with a recording stack.
#include "app/manager/EthernetManager.h"
#include "app/manager/VantleZynbusClient.h"
#include "framework/core/Dispatcher.h"
#include "framework/core/ZynBlock.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/storage/VornStorage.h"
#include "platform/net/Ethernet.h"
#include "tests/app/manager/NodeUnit.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Vorn::Admin;

namespace {

// The unit's adapter "emac0" as a fake host shows it; an address change is applied when
// `applyChanges` is set (as the unit does), else only recorded (as the PC does).
class FakeHost : public platform::NetworkHost {
public:
    bool listInterfaceAddresses(std::vector<platform::InterfaceAddress>& list) override
    {
        list.clear();
        if (!present)
            return true;
        platform::InterfaceAddress link;
        link.name = "emac0";
        link.family = platform::InterfaceAddress::Link;
        const unsigned char mac[6] = { 0x00, 0x1A, 0x2B, 0xC3, 0xD4, 0xEF };
        std::copy(mac, mac + 6, link.mac);
        platform::InterfaceAddress ip;
        ip.name = "emac0";
        ip.family = platform::InterfaceAddress::IPv4;
        ip.address = address;
        ip.mask = mask;
        list = { link, ip };
        return true;
    }
    std::string routeTable() override { return "default  " + gateway + "  0.0.0.0  emac0\n"; }
    bool setIpv4Address(const std::string& adapter, const std::string& a, const std::string& m,
                        std::string&) override
    {
        log.push_back("address " + adapter + " " + a + " " + m);
        if (applyChanges) {
            address = a;
            mask = m;
        }
        return true;
    }
    bool setDefaultGateway(const std::string& g) override
    {
        log.push_back("gateway " + g);
        if (applyChanges)
            gateway = g;
        return true;
    }

    bool present = true;
    bool applyChanges = true;
    std::string address = "192.168.1.20";
    std::string mask = "255.255.255.0";
    std::string gateway = "192.168.1.1";
    std::vector<std::string> log;
};

struct Recorder : EthernetManager::IListener {
    void OnEthernetSettingsChanging() override { notices += "-"; }
    void OnEthernetSettingsChanged() override { notices += "+"; }
    std::string notices;
};

struct EthernetManagerTest : ::testing::Test {
    EthernetManagerTest()
    {
        platform::setNetworkHost(&host);
        ethernet->AddListener(&listener);
    }
    ~EthernetManagerTest() override { platform::setNetworkHost(nullptr); }

    std::string stored(const char* key)
    {
        std::string text;
        if (settings.hasDataBlock(key))
            settings.getBlockAsString(key, text);
        return text;
    }
    void store(const char* key, const std::string& text) { settings.setBlockFromString(key, text); }
    // One periodic check; the notices it gave.
    std::string check()
    {
        listener.notices.clear();
        ethernet->onTimeout();
        return listener.notices;
    }

    managertest::NodeUnit unit;
    FakeHost host;
    VornStorage::SQLiteDataBlockProvider settings { "/mnt/nandfs/usr/settings.db" };
    boost::asio::io_context io;
    Vorn::DispatcherBase dispatcher;
    std::shared_ptr<EthernetManager> ethernet =
        std::make_shared<EthernetManager>("emac0", settings, &dispatcher, io);
    Recorder listener;
};

}

TEST_F(EthernetManagerTest, FirstSightingAppliesTheStoredMode)
{
    EXPECT_EQ("Disconnected", ethernet->GetMacAddressAsString());
    unsigned char bytes[4] = { 9, 9, 9, 9 };
    ethernet->GetIpAddress(bytes);
    EXPECT_EQ("0.0.0.0", EthernetManager::ConvertIpAddressToString(bytes));

    // "IPType" missing counts as DHCP: it is stored, and a single changed notice follows.
    EXPECT_EQ("-+", check());
    EXPECT_EQ("AutoIP", stored("IPType"));
    EXPECT_EQ("00:1A:2B:C3:D4:EF", ethernet->GetMacAddressAsString());
    ethernet->GetGateway(bytes);
    EXPECT_EQ("192.168.1.1", EthernetManager::ConvertIpAddressToString(bytes));
    EXPECT_EQ("", check()) << "nothing changed";
}

TEST_F(EthernetManagerTest, StoredDhcpGivesTwoChangedNotices)
{
    store("IPType", "AutoIP");
    testing::internal::CaptureStdout();
    EXPECT_EQ("-++", check());
    // The message says that nothing was changed, not that DHCP is off.
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "DHCP Enabled already: nothing to change\n"));
    EXPECT_TRUE(host.log.empty());
}

TEST_F(EthernetManagerTest, FixedSettingsAlreadyInPlaceChangeNothing)
{
    store("IPType", "Fixed");
    store("IPAddress", "192.168.1.20");
    store("SubnetMask", "255.255.255.0");
    store("Gateway", "192.168.1.1");
    EXPECT_EQ("-++", check());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(EthernetManagerTest, AStaticChangeIsHandedToTheAdapterAndConfirmedByTheNextChecks)
{
    check();
    listener.notices.clear();
    // A new address with the adapter's gateway: no route change, no changed notice yet.
    ethernet->SetStaticNetworkSettings("10.0.0.9", "255.0.0.0", "192.168.1.1");
    EXPECT_EQ("-", listener.notices);
    EXPECT_EQ((std::vector<std::string> { "address emac0 10.0.0.9 255.0.0.0" }), host.log);
    EXPECT_EQ("Fixed", stored("IPType"));
    EXPECT_EQ("10.0.0.9", stored("IPAddress"));
    EXPECT_EQ("255.0.0.0", stored("SubnetMask"));
    EXPECT_EQ("192.168.1.1", stored("Gateway"));

    // The next check sees the new address: the settings are in place.
    EXPECT_EQ("-++", check());
    // The one after that ends the pending change.
    EXPECT_EQ("+", check());
    EXPECT_EQ("", check());
}

TEST_F(EthernetManagerTest, AnAddressTheHostRefusesStillEndsWithAChangedNotice)
{
    host.applyChanges = false; // the PC: recorded, not made
    check();
    listener.notices.clear();
    ethernet->SetStaticNetworkSettings("10.0.0.9", "255.0.0.0", "10.0.0.1");
    // The route is set while the settings are stored, the address after.
    EXPECT_EQ((std::vector<std::string> { "gateway 10.0.0.1", "address emac0 10.0.0.9 255.0.0.0" }), host.log);
    EXPECT_EQ("-", listener.notices);
    // Unchanged adapter, change pending: "Changing to Static" and the changed notice.
    EXPECT_EQ("+", check());
    unsigned char bytes[4];
    ethernet->GetIpAddress(bytes);
    EXPECT_EQ("192.168.1.20", EthernetManager::ConvertIpAddressToString(bytes));
}

TEST_F(EthernetManagerTest, MalformedAddressesAreRefusedAndChangeNothing)
{
    check();
    listener.notices.clear();
    for (const char* bad : { "10.0.0.1;reboot", "10.0.0", "10.0.0.1.5", "10..0.1", "10.0.0.256", " 10.0.0.1", "",
                             "0x0A.0.0.1" }) {
        SCOPED_TRACE(bad);
        ethernet->SetStaticNetworkSettings("10.0.0.9", "255.0.0.0", bad);
        ethernet->SetStaticNetworkSettings(bad, "255.0.0.0", "10.0.0.1");
        EXPECT_FALSE(ethernet->SetGateway(bad));
        EXPECT_FALSE(ethernet->SetIpAddress(bad));
        EXPECT_FALSE(ethernet->SetSubnetMask(bad));
    }
    EXPECT_EQ("", listener.notices);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ("AutoIP", stored("IPType"));
    EXPECT_FALSE(settings.hasDataBlock("Gateway"));

    // A long text cannot overflow the route command: it is refused like any other.
    EXPECT_FALSE(ethernet->SetGateway(std::string(200, '1')));
    // Leading zeros and a sign are accepted and stored re-formatted.
    EXPECT_TRUE(ethernet->SetGateway("192.168.001.010"));
    EXPECT_EQ("192.168.1.10", stored("Gateway"));
    EXPECT_EQ((std::vector<std::string> { "gateway 192.168.1.10" }), host.log);
    EXPECT_EQ("Fixed", stored("IPType"));
}

TEST_F(EthernetManagerTest, SwitchingBackToDhcpDropsTheRecord)
{
    store("IPType", "Fixed");
    store("IPAddress", "192.168.1.20");
    store("SubnetMask", "255.255.255.0");
    store("Gateway", "192.168.1.1");
    check();
    listener.notices.clear();
    ethernet->SetDHCPNetwork();
    EXPECT_EQ("-", listener.notices) << "the adapter is renewing its address";
    EXPECT_EQ("AutoIP", stored("IPType"));
    EXPECT_EQ(nullptr, ethernet->GetCurrentAdaptor());
    // The next check takes a fresh record: "DHCP Enabled already".
    EXPECT_EQ("-++", check());
}

TEST_F(EthernetManagerTest, AMissingAdapterDropsTheRecordAndTellsNoOne)
{
    check();
    host.present = false;
    EXPECT_EQ("", check());
    EXPECT_EQ(nullptr, ethernet->GetCurrentAdaptor());
    host.present = true;
    EXPECT_EQ("-++", check());
}

TEST_F(EthernetManagerTest, ListenersAddedTwiceAreRemovedOneAtATime)
{
    Recorder twice;
    ethernet->AddListener(&twice);
    ethernet->AddListener(&twice);
    ethernet->RemoveListener(&twice);
    ethernet->NotifyListenersEthernetSettingsChanged();
    EXPECT_EQ("+", twice.notices);
    ethernet->RemoveListener(&twice);
    ethernet->RemoveListener(&twice);
    ethernet->NotifyListenersEthernetSettingsChanged();
    EXPECT_EQ("+", twice.notices);
}

TEST(EthernetAddressText, Conversions)
{
    struct Case {
        const char* text;
        const char* bytes; // re-formatted, or the kind of failure
    };
    const Case cases[] = {
        { "192.168.001.010", "192.168.1.10" }, { "+10.0.0.1", "10.0.0.1" }, { "-0.0.0.1", "0.0.0.1" },
        { "10.0.0", "invalid" },              { "10.0.0.1.5", "invalid" }, { "10..0.1", "invalid" },
        { "10.0.0.256", "range" },            { " 10.0.0.1", "invalid" },  { "-1.0.0.0", "range" },
        { "10.0.0.99999999999", "invalid" },  { "+.1.1.1", "invalid" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[4] = {};
        std::string result;
        try {
            EthernetManager::ConvertIpAddressStringToArray(c.text, out);
            result = EthernetManager::ConvertIpAddressToString(out);
        } catch (const std::out_of_range&) {
            result = "range";
        } catch (const std::invalid_argument&) {
            result = "invalid";
        }
        EXPECT_EQ(c.bytes, result);
    }
}

namespace {

struct RecordingStack : VantleZynbusClient::Stack {
    void start(unsigned short node, bool dhcp, const unsigned char*, const std::string& ip, const std::string&,
               const std::string&, const std::string& serial) override
    {
        events.push_back("start " + std::to_string(node) + (dhcp ? " dhcp " : " fixed ") + ip + " [" + serial + "]");
        if (!failure.empty())
            throw std::runtime_error(failure);
    }
    // What the next starts throw; empty: they start.
    std::string failure;
    void stop() override { events.push_back("stop"); }
    std::vector<std::string>& events;
    explicit RecordingStack(std::vector<std::string>& events)
        : events(events)
    {
    }
};

struct ZynbusClientTest : EthernetManagerTest {
    ZynbusClientTest()
    {
        store("IPType", "AutoIP");
        auto recording = std::make_unique<RecordingStack>(events);
        stack = recording.get();
        client = std::make_unique<VantleZynbusClient>(*unit.device.getNode(), settings, nullptr, ethernet,
                                                      std::move(recording));
    }
    ~ZynbusClientTest() override { client.reset(); }

    std::string serialAttribute()
    {
        const Vorn::ZynBlock block = unit.device.getNode()->getNodeManagerVD()->getAttributeValue<Vorn::ZynBlock>(3);
        return std::string(block.begin(), block.end());
    }

    std::vector<std::string> events;
    RecordingStack* stack = nullptr;
    std::unique_ptr<VantleZynbusClient> client;
};

}

TEST_F(ZynbusClientTest, TheStackFollowsTheAdapter)
{
    EXPECT_TRUE(events.empty()) << "no record before the first check";
    check();
    const std::string serial = "0 26 43 195 212 239 ";
    EXPECT_EQ((std::vector<std::string> { "start 5 dhcp 192.168.1.20 [" + serial + "]" }), events)
        << "two changed notices start it once";
    EXPECT_EQ(serial, serialAttribute());

    // No address yet (DHCP pending): the record changes, the stack stops and stays stopped.
    host.address = "0.0.0.0";
    check();
    EXPECT_EQ("stop", events.back());
    EXPECT_FALSE(client->stackStarted());
    host.address = "192.168.1.30";
    check();
    EXPECT_EQ("start 5 dhcp 192.168.1.30 [" + serial + "]", events.back());
}

// A start of the stack that cannot bind is handed to the failure handler with its reason and
// leaves the stack stopped; without a handler it is thrown to whoever asked for the start.
TEST_F(ZynbusClientTest, AStartThatCannotBindReachesTheFailureHandler)
{
    stack->failure = "port 3804: Address already in use";
    std::vector<std::string> failures;
    client->onStackFailure([&](const std::string& reason) { failures.push_back(reason); });
    check();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.front(), "port 3804: Address already in use");
    EXPECT_FALSE(client->stackStarted());
    client->onStackFailure(nullptr);
    EXPECT_THROW(client->OnEthernetSettingsChanged(), std::runtime_error);
    EXPECT_FALSE(client->stackStarted());
    stack->failure.clear();
    client->OnEthernetSettingsChanged();
    EXPECT_TRUE(client->stackStarted());
}

TEST_F(ZynbusClientTest, APeerAssignsNodeAddressAndSettings)
{
    check();
    events.clear();
    Vorn::VD* nodeManager = unit.device.getNode()->getNodeManagerVD();

    // DHCP while already "AutoIP": the stack stops and starts again at once.
    client->notifyNewNetworkSettings(812, true, nullptr, "", "", "", "SN-77");
    EXPECT_EQ((std::vector<std::string> { "stop", "start 812 dhcp 192.168.1.20 [0 26 43 195 212 239 ]" }), events);
    EXPECT_EQ("812", stored("NodeAddress"));
    EXPECT_EQ("SN-77", stored("SerialNumber"));
    EXPECT_EQ(812u, nodeManager->getAttributeValue<unsigned int>(0x8000));
    EXPECT_EQ(812, unit.device.getNode()->getNodeAddress());

    // The same node address: attribute 0x8000 untouched; fixed settings go to the adapter.
    nodeManager->setAttributeValue<unsigned int>(0x8000, 1);
    events.clear();
    client->notifyNewNetworkSettings(812, false, nullptr, "10.1.2.3", "255.255.0.0", "10.1.0.1", "SN-77");
    EXPECT_EQ(1u, nodeManager->getAttributeValue<unsigned int>(0x8000));
    EXPECT_EQ((std::vector<std::string> { "stop" }), events) << "restarted by the next checks";
    EXPECT_EQ("10.1.2.3", stored("IPAddress"));
    check();
    EXPECT_EQ("start 812 fixed 10.1.2.3 [0 26 43 195 212 239 ]", events.back());

    // A request the Ethernet manager refuses leaves the stack running.
    events.clear();
    client->notifyNewNetworkSettings(812, false, nullptr, "10.1.2.3; reboot", "255.255.0.0", "10.1.0.1", "SN-77");
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(client->stackStarted());
}
