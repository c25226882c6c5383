// The library's window on the unit's own network interfaces: one record per IPv4 address
// of every interface, selection of the unit's adaptor, the default gateway, and changing
// the unit's own address.
#pragma once

#include "framework/core/ZynString.h"

#include <string>
#include <vector>

namespace zynbuslibrary {

class EthernetAdaptor {
public:
    EthernetAdaptor(const Vorn::ZynString& name, const Vorn::ZynString& gateway, const Vorn::ZynString& ipAddress,
                    const Vorn::ZynString& subnetMask, const unsigned char* macAddress);

    const char* getIpAddress() const { return ipAddress.c_str(); }
    // Name, gateway, address, mask and hardware address; not the serial number or DHCP.
    bool operator==(const EthernetAdaptor& other) const;
    bool operator!=(const EthernetAdaptor& other) const { return !(*this == other); }

    // Applies new settings to the unit's interface: DHCP through the carrier scripts, or a
    // static address and mask. True when a change was started or made. The texts are
    // checked first; a static change that fails half-way puts the old address back.
    bool setNetworkIP(const Vorn::ZynString& ipAddress, const Vorn::ZynString& subnetMask,
                      const Vorn::ZynString& gateway, bool dhcp);

    Vorn::ZynString name;
    Vorn::ZynString gateway;
    Vorn::ZynString ipAddress;
    Vorn::ZynString subnetMask;
    // The hardware address bytes in decimal, each followed by a space.
    Vorn::ZynString serialNumber;
    unsigned char macAddress[8];
    int dhcp = 0;
};

class DiscoLayer {
public:
    void scanAdaptors();
    // The default gateway of the route table as dotted text; "0.0.0.0" when there is none.
    std::string getDefaultGateway();
    // The record chosen for a name or address text, or null. Does not scan.
    EthernetAdaptor* getSelectedAdaptor(Vorn::ZynString selection);
    std::vector<Vorn::ZynString> listAdaptors();
    // Scans every 3 s until the named adaptor is there.
    EthernetAdaptor* waitForEthernetAdaptor(const Vorn::ZynString& name);
    static bool isReachable(unsigned int address, unsigned int otherAddress, unsigned int mask);

    // Builds the list from interface entries (the scan's second half; tests feed it).
    struct Entry {
        std::string name;
        bool link = false;
        unsigned char mac[6] = {};
        std::string address;
        std::string mask;
    };
    void buildAdaptors(const std::vector<Entry>& entries, const std::string& defaultGateway);
    // The gateway in a route listing, or "0.0.0.0".
    static std::string gatewayFromRouteText(const std::string& text);

    const std::vector<EthernetAdaptor>& getAdaptors() const { return _adaptors; }

private:
    std::vector<EthernetAdaptor> _adaptors;
};

// True for exactly four dot-separated decimal numbers of 0 to 255.
bool isDottedQuad(const std::string& text);

} // namespace zynbuslibrary
