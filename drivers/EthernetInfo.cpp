#include "drivers/EthernetInfo.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

void ethernet_netmask(char* text)
{
    static const char placeholder[16] = "xxx.xxx.xxx.xxx";
    std::memcpy(text, placeholder, sizeof placeholder);
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_RUNNING) == 0)
            continue;
        char mask[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask);
        if (!in || !::inet_ntop(AF_INET, &in->sin_addr, mask, sizeof mask))
            break;
        std::memcpy(text, mask, std::strlen(mask) + 1);
    }
    ::freeifaddrs(list);
}
