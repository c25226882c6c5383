// Sends protocol messages by UDP instead of through a peer's session: to the peer's own
// address, or to the directed broadcast of the unit's subnet when no address is given.
#pragma once

#include "network/messages/NetworkInfo.h"
#include "network/messages/ZynbusMessage.h"
#include "network/messages/ZynbusAddress.h"
#include "network/transport/UdpSocket.h"

namespace zynbuslibrary {

class UnicastRedirection {
public:
    UnicastRedirection(UdpSocket& socket, const BLOCK& serialNumber, const ZynbusAddress& host,
                       const NetworkInfo& hostRecord)
        : _socket(socket), _serialNumber(serialNumber), _host(host), _hostRecord(hostRecord)
    {
    }

    // To the address, or to the subnet's directed broadcast when it is 0.
    void sendMsgBuffer(const bytes& message, unsigned int ipAddress) const;
    // To the address as given (0 is not replaced).
    void sendUdp(bytes message, unsigned int ipAddress) const;
    // To the address alone, when a datagram there reaches that one host (UdpSocket::onSendToHost);
    // false, and nothing sent, otherwise.
    bool sendToHost(const bytes& message, unsigned int ipAddress) const;

    void sendAddressUsed() const;
    void sendRequestAddress(unsigned short node) const;
    void sendDiscoInfo(unsigned short node, unsigned int ipAddress) const;
    void sendGetNetworkInfo(unsigned short node, const BLOCK& serialNumber, unsigned int ipAddress) const;
    void sendGetVDList(const ZynbusAddress& address, unsigned int ipAddress) const;
    // Attribute ids 0, 1 and 2.
    void getAttributes(const ZynbusAddress& address, unsigned int ipAddress) const;
    // Attribute ids 0 to 22.
    void sendGetAttributes(const ZynbusAddress& address, unsigned int ipAddress) const;

    // The directed broadcast address of the unit's subnet.
    unsigned int subnetBroadcast() const;

private:
    unsigned int destination(unsigned int ipAddress) const { return ipAddress ? ipAddress : subnetBroadcast(); }
    void sendAttributeRequest(const ZynbusAddress& address, unsigned int ipAddress, unsigned short count) const;

    UdpSocket& _socket;
    const BLOCK& _serialNumber;
    const ZynbusAddress& _host;
    const NetworkInfo& _hostRecord;
};

// The encoded form of a message.
bytes encoded(const ZynbusMessage& message);

} // namespace zynbuslibrary
