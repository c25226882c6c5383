#include "network/transport/UnicastRedirection.h"

#include "network/messages/AttributeMessages.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/ListMessages.h"

namespace zynbuslibrary {

namespace {

constexpr unsigned short KEEP_ALIVE_PERIOD = 10000;

ZynbusAddressImpl allNodes()
{
    return ZynbusAddressImpl(0xFFFF, 0, 0);
}

} // namespace

bytes encoded(const ZynbusMessage& message)
{
    bytes out;
    message.encode(out);
    return out;
}

unsigned int UnicastRedirection::subnetBroadcast() const
{
    return _hostRecord.getIpAddress() | ~_hostRecord.getSubnetMask();
}

void UnicastRedirection::sendMsgBuffer(const bytes& message, unsigned int ipAddress) const
{
    _socket.onSendTo(message, destination(ipAddress));
}

void UnicastRedirection::sendUdp(bytes message, unsigned int ipAddress) const
{
    _socket.onSendTo(message, ipAddress);
}

bool UnicastRedirection::sendToHost(const bytes& message, unsigned int ipAddress) const
{
    return _socket.onSendToHost(message, ipAddress);
}

void UnicastRedirection::sendAddressUsed() const
{
    _socket.onSend(encoded(AddressUsed(_host, allNodes())));
}

void UnicastRedirection::sendRequestAddress(unsigned short node) const
{
    _socket.onSend(encoded(RequestAddress(_host, allNodes(), node)));
}

void UnicastRedirection::sendDiscoInfo(unsigned short node, unsigned int ipAddress) const
{
    const bytes message =
        encoded(DiscoInfo(_host, ZynbusAddressImpl(node, 0, 0), _serialNumber, _hostRecord, KEEP_ALIVE_PERIOD));
    _socket.onSendTo(message, destination(ipAddress));
    _socket.sendToStaticRoutes(message);
}

void UnicastRedirection::sendGetNetworkInfo(unsigned short node, const BLOCK& serialNumber,
                                            unsigned int ipAddress) const
{
    _socket.onSendTo(encoded(GetNetworkInfo(_host, ZynbusAddressImpl(node, 0, 0), serialNumber)),
                     destination(ipAddress));
}

void UnicastRedirection::sendGetVDList(const ZynbusAddress& address, unsigned int ipAddress) const
{
    _socket.onSendTo(encoded(GetVDList(_host, address, STRING())), destination(ipAddress));
}

void UnicastRedirection::sendAttributeRequest(const ZynbusAddress& address, unsigned int ipAddress,
                                              unsigned short count) const
{
    ValueList ids;
    for (unsigned short id = 0; id < count; ++id)
        ids.add(BaseValueGroup(id));
    _socket.onSendTo(encoded(GetAttributes(_host, address, ids)), destination(ipAddress));
}

void UnicastRedirection::getAttributes(const ZynbusAddress& address, unsigned int ipAddress) const
{
    sendAttributeRequest(address, ipAddress, 3);
}

void UnicastRedirection::sendGetAttributes(const ZynbusAddress& address, unsigned int ipAddress) const
{
    sendAttributeRequest(address, ipAddress, 23);
}

} // namespace zynbuslibrary
