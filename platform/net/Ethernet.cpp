#include "platform/net/Ethernet.h"

#include "platform/core/Paths.h"

#include <arpa/inet.h>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <cstring>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

const char* const defaultEthernetAdapter = "emac0";

namespace {

// The interface list, freed when it goes out of scope.
class InterfaceList {
public:
    InterfaceList()
    {
        if (::getifaddrs(&list_) != 0)
            list_ = nullptr;
    }
    ~InterfaceList()
    {
        if (list_)
            ::freeifaddrs(list_);
    }
    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;

    bool ok() const { return list_ != nullptr; }
    const ifaddrs* first() const { return list_; }

private:
    ifaddrs* list_ = nullptr;
};

std::mutex& changesMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool named(const ifaddrs* a, const std::string& adapter)
{
    return a->ifa_name && adapter == a->ifa_name;
}

}

bool macAddress(const std::string& adapter, unsigned char mac[6])
{
    InterfaceList list;
    if (!list.ok())
        return false;
    for (const ifaddrs* a = list.first(); a; a = a->ifa_next) {
        if (!named(a, adapter) || !a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6)
            continue;
        std::memcpy(mac, ll->sll_addr, 6);
        return true;
    }
    return false;
}

bool ipv4Address(const std::string& adapter, std::string& address)
{
    InterfaceList list;
    if (!list.ok())
        return false;
    for (const ifaddrs* a = list.first(); a; a = a->ifa_next) {
        if (!named(a, adapter) || !a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            return false;
        address = text;
        return true;
    }
    return false;
}

bool NetworkHost::linkActive(const std::string& adapter)
{
    if (adapter.empty() || adapter.size() >= IFNAMSIZ)
        return false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ethtool_value link {};
    link.cmd = ETHTOOL_GLINK;
    ifreq request {};
    std::strncpy(request.ifr_name, adapter.c_str(), IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&link);
    bool active = ::ioctl(fd, SIOCETHTOOL, &request) == 0 && link.data != 0;
    ::close(fd);
    return active;
}

}

int ethernet_macaddr(unsigned char* mac)
{
    return platform::macAddress(platform::defaultEthernetAdapter, mac) ? 1 : 0;
}

int ethernet_ipaddr(char* text)
{
    static const char placeholder[16] = "xxx.xxx.xxx.xxx";
    std::memcpy(text, placeholder, sizeof placeholder);
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return 0;
    int found = 0;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_RUNNING) == 0)
            continue;
        char address[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, address, sizeof address))
            break;
        std::memcpy(text, address, std::strlen(address) + 1);
        if (a->ifa_name && platform::linkActive(a->ifa_name))
            found = 1;
    }
    ::freeifaddrs(list);
    return found;
}

namespace platform {

bool NetworkHost::listInterfaceAddresses(std::vector<InterfaceAddress>& list)
{
    list.clear();
    InterfaceList system;
    if (!system.ok())
        return false;
    for (const ifaddrs* a = system.first(); a; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        InterfaceAddress entry;
        entry.name = a->ifa_name ? a->ifa_name : "";
        if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            entry.family = InterfaceAddress::Link;
            std::memcpy(entry.mac, ll->sll_addr, ll->sll_halen >= 6 ? 6 : ll->sll_halen);
        } else if (a->ifa_addr->sa_family == AF_INET) {
            entry.family = InterfaceAddress::IPv4;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            entry.address = text;
            char mask[INET_ADDRSTRLEN] = "0.0.0.0";
            if (a->ifa_netmask)
                ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr, mask,
                            sizeof mask);
            entry.mask = mask;
        }
        list.push_back(entry);
    }
    return true;
}

namespace {

std::string dotted(unsigned long networkOrder)
{
    in_addr a{};
    a.s_addr = static_cast<in_addr_t>(networkOrder);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}

std::string NetworkHost::routeTable()
{
    std::ifstream in("/proc/net/route");
    std::string line;
    std::string table;
    if (!std::getline(in, line)) // column titles
        return table;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        unsigned long destination = 0, gateway = 0, flags = 0, refs = 0, use = 0, metric = 0, mask = 0;
        fields >> name >> std::hex >> destination >> gateway >> flags >> std::dec >> refs >> use >> metric >>
            std::hex >> mask;
        if (!fields)
            continue;
        table += (destination == 0 && mask == 0) ? std::string("default") : dotted(destination);
        table += "  " + dotted(gateway) + "  " + dotted(mask) + "  " + name + "\n";
    }
    return table;
}

bool NetworkHost::setIpv4Address(const std::string& adapter, const std::string& address, const std::string& mask,
                                 std::string& error)
{
    in_addr parsed {};
    if (adapter.empty() || adapter.size() >= IFNAMSIZ || ::if_nametoindex(adapter.c_str()) == 0 ||
        ::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        error = "address";
        return false;
    }
    if (::inet_pton(AF_INET, mask.c_str(), &parsed) != 1) {
        error = "mask";
        return false;
    }
    record("address " + adapter + " " + address + " " + mask);
    return true;
}

bool NetworkHost::setDefaultGateway(const std::string& gateway)
{
    in_addr parsed {};
    if (::inet_pton(AF_INET, gateway.c_str(), &parsed) != 1)
        return false;
    record("gateway " + gateway);
    return true;
}

std::string NetworkHost::tcpConnectionTable()
{
    static const char* const states[] = { "",          "ESTABLISHED", "SYN_SENT",  "SYN_RCVD", "FIN_WAIT_1",
                                          "FIN_WAIT_2", "TIME_WAIT",   "CLOSED",    "CLOSE_WAIT", "LAST_ACK",
                                          "LISTEN",     "CLOSING" };
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::string table;
    if (!std::getline(in, line)) // column titles
        return table;
    auto endpoint = [](const std::string& field) {
        const std::size_t colon = field.find(':');
        if (colon == std::string::npos)
            return std::string();
        const unsigned long address = std::strtoul(field.substr(0, colon).c_str(), nullptr, 16);
        const unsigned long port = std::strtoul(field.substr(colon + 1).c_str(), nullptr, 16);
        return dotted(address) + "." + std::to_string(port);
    };
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (!fields)
            continue;
        const unsigned long code = std::strtoul(state.c_str(), nullptr, 16);
        char text[160];
        std::snprintf(text, sizeof text, "tcp        0      0  %-22s %-22s %s\n", endpoint(local).c_str(),
                      endpoint(remote).c_str(), code < sizeof states / sizeof states[0] ? states[code] : "UNKNOWN");
        table += text;
    }
    return table;
}

std::vector<NetworkChange> NetworkHost::changes() const
{
    std::lock_guard<std::mutex> lock(changesMutex());
    return recorded;
}

void NetworkHost::record(const NetworkChange& change)
{
    std::cout << "Network change recorded, not made on this host: " << change << std::endl;
    std::lock_guard<std::mutex> lock(changesMutex());
    recorded.push_back(change);
}

namespace {

NetworkHost platformHost;
std::atomic<NetworkHost*> installedHost { nullptr };

}

NetworkHost& networkHost()
{
    NetworkHost* host = installedHost.load();
    return host ? *host : platformHost;
}

void setNetworkHost(NetworkHost* host)
{
    installedHost.store(host);
}

bool listInterfaceAddresses(std::vector<InterfaceAddress>& list)
{
    return networkHost().listInterfaceAddresses(list);
}

std::string routeTable()
{
    return networkHost().routeTable();
}

bool linkActive(const std::string& adapter)
{
    return networkHost().linkActive(adapter);
}

bool setIpv4Address(const std::string& adapter, const std::string& address, const std::string& mask,
                    std::string& error)
{
    return networkHost().setIpv4Address(adapter, address, mask, error);
}

bool setDefaultGateway(const std::string& gateway)
{
    return networkHost().setDefaultGateway(gateway);
}

std::string tcpConnectionTable()
{
    return networkHost().tcpConnectionTable();
}

bool runProgram(const std::string& unitPath)
{
    const std::string path = hostPath(unitPath);
    pid_t child = 0;
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}
