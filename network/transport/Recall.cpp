#include "network/transport/Recall.h"

#include "network/messages/VenueMessages.h"
#include "network/transport/UdpSocket.h"
#include "network/transport/ZynbusLibrary.h"

#include <boost/asio/post.hpp>

namespace zynbuslibrary {

RecallImpl::RecallImpl(UdpSocket& socket, ZynbusAddressImpl& ownAddress, DispatchUtil& dispatch)
    : _socket(socket), _ownAddress(ownAddress), _dispatch(dispatch)
{
}

void RecallImpl::sendVenueRecall(int number)
{
    sendRecall(ZynbusAddressImpl(0xFFFF, 0, 0), 5, number);
}

void RecallImpl::sendRecall(const ZynbusAddress& dst, int kind, int number)
{
    RecallMsg message(_ownAddress, dst, static_cast<unsigned char>(kind), static_cast<unsigned short>(number),
                      STRING(), 0);
    message.setFlags(static_cast<Flags>(message.getFlags() & ~FLAG_GUARANTEED));
    bytes encoded;
    message.encode(encoded);
    // The socket's queue belongs to the network thread.
    if (_dispatch.onNetworkThread())
        _socket.onSend(encoded);
    else
        boost::asio::post(_dispatch.ioService, [this, encoded] { _socket.onSend(encoded); });
}

} // namespace zynbuslibrary
