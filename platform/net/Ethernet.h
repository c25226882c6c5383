#pragma once
// Ethernet addresses of the unit's network adapters.
//
// The by-name queries serve any program that needs one adapter's addresses; the two
// ethernet_* helpers keep the unit's fixed conventions (adapter "emac0", the IPv4
// text buffer of 16 bytes with its "xxx.xxx.xxx.xxx" placeholder).
#include <string>
#include <vector>

namespace platform {

// The unit's Ethernet adapter.
extern const char* const defaultEthernetAdapter; // "emac0"

// Copies the 6-byte hardware address of `adapter` to `mac`. Returns false, leaving `mac`
// untouched, when the interface list cannot be read or holds no link-level address of
// that adapter.
bool macAddress(const std::string& adapter, unsigned char mac[6]);

// The first IPv4 address of `adapter` as dotted text. Returns false, leaving `address`
// untouched, when the adapter is missing or has no IPv4 address.
bool ipv4Address(const std::string& adapter, std::string& address);

// Whether `adapter` reports an active link (carrier present). False for a missing
// adapter and for one that cannot report its link, such as the loopback.
bool linkActive(const std::string& adapter);

// One entry of the system's list of interface addresses, in the order the system gives.
struct InterfaceAddress {
    enum Family { Link, IPv4, Other };
    std::string name;
    Family family = Other;
    unsigned char mac[6] = {};      // Link: the hardware address
    std::string address;            // IPv4: dotted address
    std::string mask;               // IPv4: dotted mask
};

// The interface addresses; false (and an empty list) when the system cannot list them.
bool listInterfaceAddresses(std::vector<InterfaceAddress>& list);

// The IPv4 route table as text, one route a line: destination ("default" for the
// default route), gateway, mask and interface, separated by blanks. Empty when it cannot
// be read.
std::string routeTable();

// Replaces the IPv4 address and mask of an interface. `error` receives the step that
// failed: "address" or "mask".
bool setIpv4Address(const std::string& adapter, const std::string& address, const std::string& mask,
                    std::string& error);

// Runs a program of the unit (its unit path is mapped below the root) without a shell and
// waits for it; false when it cannot be started.
bool runProgram(const std::string& unitPath);

}

// The hardware address of "emac0": 1 with the 6 bytes in `mac`, 0 (mac untouched) when
// it cannot be read.
int ethernet_macaddr(unsigned char* mac);

// `text` is a 16-byte buffer. It first receives "xxx.xxx.xxx.xxx"; then the address text
// of every adapter that is up and running with an IPv4 address is written over its start
// (the last one wins). Returns 1 when at least one such adapter has an active link, else
// 0 (the address text may have been written all the same).
int ethernet_ipaddr(char* text);
