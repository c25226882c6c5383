#pragma once
// Ethernet addresses of the unit's network adapters.
//
// The by-name queries serve any program that needs one adapter's addresses; the two
// ethernet_* helpers keep the unit's fixed conventions (adapter "emac0", the IPv4
// text buffer of 16 bytes with its "xxx.xxx.xxx.xxx" placeholder).
#include <string>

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

}

// The hardware address of "emac0": 1 with the 6 bytes in `mac`, 0 (mac untouched) when
// it cannot be read.
int ethernet_macaddr(unsigned char* mac);

// `text` is a 16-byte buffer. It first receives "xxx.xxx.xxx.xxx"; then the address text
// of every adapter that is up and running with an IPv4 address is written over its start
// (the last one wins). Returns 1 when at least one such adapter has an active link, else
// 0 (the address text may have been written all the same).
int ethernet_ipaddr(char* text);
