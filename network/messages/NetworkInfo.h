// The 19-byte network record of one node.
#pragma once

#include "network/messages/Types.h"

namespace zynbuslibrary {

#pragma pack(push, 1)
class NetworkInfo {
public:
    // The reset record: all 19 bytes 0.
    NetworkInfo() { reset(); }
    NetworkInfo(bool dhcp, unsigned int ipAddress, unsigned int subnetMask, unsigned int ipGateway);
    NetworkInfo(bool dhcp, const unsigned char* macAddress, unsigned int ipAddress, unsigned int subnetMask,
                unsigned int ipGateway);

    const unsigned char* getMacAddress() const { return macAddress; }
    bool isDhcp() const { return dhcp != 0; }
    unsigned char getDhcpByte() const { return dhcp; }
    unsigned int getIpAddress() const { return ipAddress; }
    unsigned int getSubnetMask() const { return subnetMask; }
    unsigned int getIpGateway() const { return ipGateway; }

    void setMacAddress(const unsigned char* mac);
    void setDhcp(bool on) { dhcp = on ? 1 : 0; }
    void setIpAddress(unsigned int v) { ipAddress = v; }
    void setSubnetMask(unsigned int v) { subnetMask = v; }
    void setIpGateway(unsigned int v) { ipGateway = v; }

    // All 19 bytes to 0.
    void reset();

    static unsigned int getObjectSize() { return 19; }
    void encode(bytes& buffer) const;
    // Reads one record at the position; on a short buffer throws and changes nothing.
    void decode(const bytes& buffer, unsigned int& position);

    bool operator==(const NetworkInfo& o) const;
    bool operator!=(const NetworkInfo& o) const { return !(*this == o); }

private:
    unsigned char macAddress[6];
    unsigned char dhcp;
    unsigned int ipAddress;
    unsigned int subnetMask;
    unsigned int ipGateway;
};
#pragma pack(pop)

static_assert(sizeof(NetworkInfo) == 19, "the network record is packed");

} // namespace zynbuslibrary
