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
// failed: "address" or "mask". Goes through the network host (below): on the PC the
// change is recorded, not made.
bool setIpv4Address(const std::string& adapter, const std::string& address, const std::string& mask,
                    std::string& error);

// Replaces the default route by one through `gateway` (the unit's "route -n flush" and
// "route -n add default"). Through the network host: on the PC it is recorded.
bool setDefaultGateway(const std::string& gateway);

// The system's TCP connection table in the form of the unit's "netstat -a": one line a
// socket, "tcp" then the queue columns, the local and the remote address each written as
// the dotted address followed by "." and the port, then the state ("LISTEN",
// "ESTABLISHED"...). On the PC it is built from /proc/net/tcp.
std::string tcpConnectionTable();

// One change the network host was asked to make: "address ADAPTER ADDRESS MASK" or
// "gateway GATEWAY".
using NetworkChange = std::string;

// The host's network as the unit's code reaches it: the interface lister, the route
// source, the link carrier, the address configurator and the connection table. The
// platform's own host reads the real PC and records the changes it is asked for (one
// line on the standard output each, and the list changes()), so that a program on the PC
// never reconfigures the machine it runs on. Tests install a fake of their own.
class NetworkHost {
public:
    virtual ~NetworkHost() = default;
    virtual bool listInterfaceAddresses(std::vector<InterfaceAddress>& list);
    virtual std::string routeTable();
    virtual bool linkActive(const std::string& adapter);
    virtual bool setIpv4Address(const std::string& adapter, const std::string& address, const std::string& mask,
                                std::string& error);
    virtual bool setDefaultGateway(const std::string& gateway);
    virtual std::string tcpConnectionTable();
    // The changes recorded so far, oldest first.
    std::vector<NetworkChange> changes() const;

protected:
    void record(const NetworkChange& change);

private:
    std::vector<NetworkChange> recorded;
};

// The host in use: the one a test installed, else the platform's own.
NetworkHost& networkHost();
// Installs a host (null puts the platform's own back). The caller keeps it alive while
// it is installed.
void setNetworkHost(NetworkHost* host);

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
