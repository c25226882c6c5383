// The texts of the settings store as the unit reads them: arbitrary bytes cut at NUL bytes
// into texts for "IPType", "IPAddress", "SubnetMask", "Gateway", "ConsoleBindAddress",
// "ConsoleAllowedOrigins", "ConsoleSecurity", "NodeAddress" and "NodeName", then the
// settings a peer assigns (node address, DHCP, address, mask, gateway, serial). The
// Ethernet manager applies the stored IP settings to an adapter of a quiet host, the
// control-network client applies the peer's settings, the console server reads its
// settings. Every input must end without a crash, a hang or a leak, and what is stored
// must be what the readers accept.
#include "app/manager/EthernetManager.h"
#include "app/manager/VantleConsoles.h"
#include "app/manager/VantleManager.h"
#include "app/manager/VantleZynbusClient.h"
#include "framework/console/ConsoleServer.h"
#include "framework/core/Dispatcher.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/storage/Storage.h"
#include "fuzz/Check.h"
#include "platform/net/Ethernet.h"
#include "tests/app/manager/NodeUnit.h"

#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The adapter "emac0" at 10.9.0.1/24; changes are taken and forgotten.
class QuietHost : public platform::NetworkHost {
public:
    bool listInterfaceAddresses(std::vector<platform::InterfaceAddress>& list) override
    {
        platform::InterfaceAddress link;
        link.name = "emac0";
        link.family = platform::InterfaceAddress::Link;
        platform::InterfaceAddress ip;
        ip.name = "emac0";
        ip.family = platform::InterfaceAddress::IPv4;
        ip.address = "10.9.0.1";
        ip.mask = "255.255.255.0";
        list = { link, ip };
        return true;
    }
    std::string routeTable() override { return "default  10.9.0.254  0.0.0.0  emac0\n"; }
    bool linkActive(const std::string&) override { return true; }
    bool setIpv4Address(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return true;
    }
    bool setDefaultGateway(const std::string&) override { return true; }
};

class NoStack : public VantleZynbusClient::Stack {
public:
    void start(unsigned short, bool, const unsigned char*, const std::string&, const std::string&,
               const std::string&, const std::string&) override
    {
    }
    void stop() override {}
};

struct Unit {
    Unit() { platform::setNetworkHost(&host); }
    QuietHost host;
    Vorn::DispatcherBase dispatcher;
    boost::asio::io_context io;
    managertest::NodeUnit product;
    Vorn::Node& node() { return *product.device.getNode(); }
};

std::string text(Vorn::MemDataBlockProvider& store, const char* key)
{
    std::string value;
    if (store.hasDataBlock(key))
        store.getBlockAsString(key, value);
    return value;
}

// A stored address is the text given, or its canonical form when the manager stored it.
void checkAddress(Vorn::MemDataBlockProvider& store, const char* key, const std::string& given)
{
    const std::string stored = text(store, key);
    if (stored == given)
        return;
    std::string canonical;
    fuzzcheck::check(EthernetManager::CanonicalIpAddress(stored, canonical) && canonical == stored,
                     "an address the manager stores is a canonical dotted quad");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Unit unit;
    if (size < 1)
        return 0;
    std::vector<std::string> texts(15);
    size_t field = 0;
    for (size_t i = 1; i < size && field < texts.size(); ++i) {
        if (data[i] == 0)
            ++field;
        else
            texts[field] += static_cast<char>(data[i]);
    }

    // Address texts: the canonical form is a fixed point.
    for (const std::string& t : texts) {
        std::string canonical;
        if (EthernetManager::CanonicalIpAddress(t, canonical)) {
            std::string again;
            fuzzcheck::check(EthernetManager::CanonicalIpAddress(canonical, again) && again == canonical,
                             "a canonical address reads back as itself");
        }
    }

    Vorn::MemDataBlockProvider store;
    const char* const keys[] = { "IPType",      "IPAddress",      "SubnetMask",  "Gateway", "ConsoleBindAddress",
                                 "ConsoleAllowedOrigins", "ConsoleSecurity", "NodeAddress", "NodeName" };
    for (size_t k = 0; k < sizeof keys / sizeof keys[0]; ++k)
        if (data[0] & (1u << (k % 8)) || k == 8)
            store.setBlockFromString(keys[k], texts[k]);
    // What the store held before the manager ran ("" for a missing key).
    const std::string given[4] = { text(store, keys[0]), text(store, keys[1]), text(store, keys[2]),
                                   text(store, keys[3]) };

    // The console server's settings.
    const Vorn::ConsoleServerSettings console = Vorn::readConsoleServerSettings(&store);
    fuzzcheck::check(!console.bindAddress.empty(), "a bind address");
    for (const std::string& origin : console.allowedOrigins)
        fuzzcheck::check(!origin.empty() && origin.find('\n') == std::string::npos &&
                             origin.find_first_of(" \t\r") != 0,
                         "origins are single trimmed lines");
    consoleLoginRequired(&store);

    // The stored node address and name.
    unsigned short node = 0;
    if (VantleManager::parseNodeAddress(text(store, "NodeAddress"), node))
        fuzzcheck::check(node >= 1 && node <= 65534, "a stored node address the control network can use");
    Vorn::VD* nodeManager = unit.node().getNodeManagerVD();
    try {
        nodeManager->setAttributeValue<Vorn::ZynString>(1, Vorn::ZynString(text(store, "NodeName")));
    } catch (const Vorn::VornException&) {
    }

    // The stored IP settings applied to the adapter.
    auto ethernet = std::make_shared<EthernetManager>("emac0", store, &unit.dispatcher, unit.io);
    ethernet->onTimeout();
    const std::string type = text(store, "IPType");
    fuzzcheck::check(type == "AutoIP" || type == "Fixed" || type == given[0], "IPType is a mode or as it was");
    checkAddress(store, "IPAddress", given[1]);
    checkAddress(store, "SubnetMask", given[2]);
    checkAddress(store, "Gateway", given[3]);

    // The settings a peer assigns, with a node address the agent passes on (1 to 65534).
    VantleZynbusClient client(unit.node(), store, nullptr, ethernet, std::make_unique<NoStack>());
    const unsigned short assigned = static_cast<unsigned short>(1 + (texts[9].size() * 257 + (data[0] >> 1)) % 65534);
    const unsigned char mac[6] = {};
    client.notifyNewNetworkSettings(assigned, (data[0] & 1) != 0, mac, texts[10], texts[11], texts[12], texts[13]);
    fuzzcheck::check(unit.node().getNodeAddress() == assigned, "the node takes the assigned address");
    checkAddress(store, "IPAddress", given[1]);
    checkAddress(store, "SubnetMask", given[2]);
    checkAddress(store, "Gateway", given[3]);
    ethernet->onTimeout();
    unit.io.restart();
    unit.io.poll();
    while (unit.dispatcher.runOne()) {
    }
    return 0;
}
