#include "network/transport/DiscoLayer.h"

#include "network/messages/ConvertInternetAddress.h"
#include "platform/net/Ethernet.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <regex>
#include <thread>

namespace zynbuslibrary {

namespace {

bool contains(const Vorn::ZynString& text, const char* part)
{
    return std::strstr(text.c_str(), part) != nullptr;
}

unsigned int toNumber(const std::string& text)
{
    unsigned int value = 0;
    util::ConvertInternetAddress::stringToULong(STRING(text.c_str()), value);
    return value;
}

std::string toText(unsigned int value)
{
    STRING text;
    util::ConvertInternetAddress::ulongToString(value, text);
    return text.c_str();
}

// The gateway guessed from an address: address AND mask, zero bytes from the low end
// replaced by 1 up to the first byte that is not 0.
std::string derivedGateway(const std::string& address, const std::string& mask)
{
    unsigned int value = toNumber(address) & toNumber(mask);
    for (int shift = 0; shift < 32; shift += 8) {
        if (((value >> shift) & 0xFF) != 0)
            break;
        value |= 1u << shift;
    }
    return toText(value);
}

} // namespace

bool isDottedQuad(const std::string& text)
{
    static const std::regex quad("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])"
                                 "(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}");
    return std::regex_match(text, quad);
}

EthernetAdaptor::EthernetAdaptor(const Vorn::ZynString& nameText, const Vorn::ZynString& gatewayText,
                                 const Vorn::ZynString& address, const Vorn::ZynString& mask,
                                 const unsigned char* mac)
    : name(nameText), gateway(gatewayText), ipAddress(address), subnetMask(mask)
{
    std::memset(macAddress, 0, sizeof macAddress);
    std::memcpy(macAddress, mac, 6);
    std::string serial;
    for (int i = 0; i < 6; ++i)
        serial += std::to_string(static_cast<unsigned int>(macAddress[i])) + " ";
    serialNumber = Vorn::ZynString(serial.c_str());
}

bool EthernetAdaptor::operator==(const EthernetAdaptor& other) const
{
    return name == other.name && gateway == other.gateway && ipAddress == other.ipAddress &&
           subnetMask == other.subnetMask && std::memcmp(macAddress, other.macAddress, sizeof macAddress) == 0;
}

bool EthernetAdaptor::setNetworkIP(const Vorn::ZynString& address, const Vorn::ZynString& mask,
                                   const Vorn::ZynString& gatewayText, bool useDhcp)
{
    if (!useDhcp && address == ipAddress && mask == subnetMask && gatewayText == gateway)
        return false;
    if (useDhcp) {
        dhcp = 1;
        std::cout << "Getting new DHCP Address" << std::endl;
        platform::runProgram("/mnt/nandfs/usr/ifwatchd_carrier_disconnect");
        platform::runProgram("/mnt/nandfs/usr/ifwatchd_carrier_connect");
        std::cout << "Waiting for new address..." << std::endl;
        return true;
    }
    // Nothing is touched unless every text is a plain dotted address.
    if (!isDottedQuad(address.c_str()) || !isDottedQuad(mask.c_str()) ||
        (gatewayText.size() != 0 && !isDottedQuad(gatewayText.c_str()))) {
        std::cout << "Invalid network settings" << std::endl;
        return false;
    }
    dhcp = 0;
    std::string failed;
    if (platform::setIpv4Address(name.c_str(), address.c_str(), mask.c_str(), failed))
        return true;
    std::cout << (failed == "mask" ? "Cannot define subnet mask for this device"
                                   : "Cannot define new IP address for this device")
              << std::endl;
    // Put the old settings back, so that the unit stays reachable.
    std::string ignored;
    platform::setIpv4Address(name.c_str(), ipAddress.c_str(), subnetMask.c_str(), ignored);
    return false;
}

std::string DiscoLayer::gatewayFromRouteText(const std::string& text)
{
    static const std::regex pattern("default\\s*([0-9]*[\\s\\S][0-9]*[\\s\\S][0-9]*[\\s\\S][0-9]*)");
    std::smatch match;
    if (std::regex_search(text, match, pattern))
        return match[1].str();
    return "0.0.0.0";
}

std::string DiscoLayer::getDefaultGateway()
{
    return gatewayFromRouteText(platform::routeTable());
}

void DiscoLayer::scanAdaptors()
{
    _adaptors.clear();
    const std::string defaultGateway = getDefaultGateway();
    std::vector<platform::InterfaceAddress> system;
    if (!platform::listInterfaceAddresses(system))
        return;
    std::vector<Entry> entries;
    for (const auto& a : system) {
        if (a.family == platform::InterfaceAddress::Other)
            continue;
        Entry e;
        e.name = a.name;
        e.link = a.family == platform::InterfaceAddress::Link;
        std::memcpy(e.mac, a.mac, 6);
        e.address = a.address;
        e.mask = a.mask;
        entries.push_back(e);
    }
    buildAdaptors(entries, defaultGateway);
}

void DiscoLayer::buildAdaptors(const std::vector<Entry>& entries, const std::string& defaultGateway)
{
    _adaptors.clear();
    std::string d = defaultGateway;
    // Each record carries the hardware address of its own interface (zero when the list
    // has no link entry for it), whichever adapter the unit was told to use.
    auto hardwareOf = [&entries](const std::string& name) {
        static const unsigned char none[6] = {};
        for (const Entry& e : entries)
            if (e.link && e.name == name)
                return e.mac;
        return none;
    };
    for (const Entry& e : entries) {
        if (e.link)
            continue;
        const unsigned char* hardware = hardwareOf(e.name);
        std::string g = d;
        if (d == "0.0.0.0")
            d = derivedGateway(e.address, e.mask);
        if (e.address.find("169.254.") != std::string::npos)
            g = "0.0.0.0";
        if (e.address.find("127.0.0.1") != std::string::npos)
            g = "127.0.0.1";
        _adaptors.emplace_back(Vorn::ZynString(e.name.c_str()), Vorn::ZynString(g.c_str()),
                               Vorn::ZynString(e.address.c_str()), Vorn::ZynString(e.mask.c_str()), hardware);
    }
}

EthernetAdaptor* DiscoLayer::getSelectedAdaptor(Vorn::ZynString selection)
{
    EthernetAdaptor* chosen = nullptr;
    for (EthernetAdaptor& r : _adaptors) {
        if (!(selection == r.name) && !(selection == r.ipAddress))
            continue;
        if (!chosen) {
            chosen = &r;
            continue;
        }
        if (contains(chosen->ipAddress, "169.254."))
            return contains(r.ipAddress, "0.0.0.0") ? chosen : &r;
        if (!contains(chosen->ipAddress, "0.0.0.0"))
            return chosen;
        if (!contains(r.ipAddress, "0.0.0.0"))
            return &r;
    }
    return chosen;
}

std::vector<Vorn::ZynString> DiscoLayer::listAdaptors()
{
    std::vector<Vorn::ZynString> names;
    for (const EthernetAdaptor& r : _adaptors) {
        names.push_back(r.name);
        std::cout << "Found an adaptor for " << r.name.c_str() << ":\n\tIP address = " << r.ipAddress.c_str()
                  << ", Subnet = " << r.subnetMask.c_str() << ", Gateway = " << r.gateway.c_str()
                  << ", Serial Number = " << r.serialNumber.c_str() << std::endl;
    }
    return names;
}

EthernetAdaptor* DiscoLayer::waitForEthernetAdaptor(const Vorn::ZynString& name)
{
    for (;;) {
        scanAdaptors();
        if (EthernetAdaptor* found = getSelectedAdaptor(name)) {
            std::cout << "Using Ethernet Adapter : '" << name.c_str() << "'" << std::endl;
            return found;
        }
        std::cout << "Waiting on Ethernet Adapter : '" << name.c_str() << "'" << std::endl;
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
}

bool DiscoLayer::isReachable(unsigned int address, unsigned int otherAddress, unsigned int mask)
{
    if (address == 0)
        return false;
    return (address & mask) == (otherAddress & mask);
}

} // namespace zynbuslibrary
