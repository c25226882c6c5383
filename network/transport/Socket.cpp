#include "network/transport/Socket.h"

namespace zynbuslibrary {

Socket::Socket(io_service& ioService) : _ioService(ioService), _alive(std::make_shared<bool>(true))
{
}

Socket::~Socket()
{
    *_alive = false;
    _datagrams.clear();
}

} // namespace zynbuslibrary
