#include "platform/net/Ethernet.h"

#include <arpa/inet.h>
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

bool linkActive(const std::string& adapter)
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
