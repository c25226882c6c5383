#include "network/messages/NetworkInfo.h"

#include "network/messages/ValueCodec.h"

#include <cstring>

namespace zynbuslibrary {

NetworkInfo::NetworkInfo(bool on, unsigned int ip, unsigned int mask, unsigned int gateway)
    : dhcp(on ? 1 : 0), ipAddress(ip), subnetMask(mask), ipGateway(gateway)
{
    std::memset(macAddress, 0, sizeof macAddress);
}

NetworkInfo::NetworkInfo(bool on, const unsigned char* mac, unsigned int ip, unsigned int mask,
                         unsigned int gateway)
    : dhcp(on ? 1 : 0), ipAddress(ip), subnetMask(mask), ipGateway(gateway)
{
    std::memcpy(macAddress, mac, sizeof macAddress);
}

void NetworkInfo::setMacAddress(const unsigned char* mac)
{
    std::memcpy(macAddress, mac, sizeof macAddress);
}

void NetworkInfo::reset()
{
    std::memset(static_cast<void*>(this), 0, sizeof(NetworkInfo));
}

void NetworkInfo::encode(bytes& buffer) const
{
    buffer.insert(buffer.end(), macAddress, macAddress + 6);
    buffer.push_back(dhcp);
    putU32(buffer, ipAddress);
    putU32(buffer, subnetMask);
    putU32(buffer, ipGateway);
}

void NetworkInfo::decode(const bytes& buffer, unsigned int& position)
{
    NetworkInfo record;
    ValueDecoder::decode(buffer, position, record);
    unsigned int ip = record.ipAddress, mask = record.subnetMask, gateway = record.ipGateway;
    ByteOrder::toggle(ip);
    ByteOrder::toggle(mask);
    ByteOrder::toggle(gateway);
    record.ipAddress = ip;
    record.subnetMask = mask;
    record.ipGateway = gateway;
    *this = record;
}

bool NetworkInfo::operator==(const NetworkInfo& o) const
{
    return std::memcmp(macAddress, o.macAddress, 6) == 0 && dhcp == o.dhcp && ipAddress == o.ipAddress &&
           subnetMask == o.subnetMask && ipGateway == o.ipGateway;
}

} // namespace zynbuslibrary
