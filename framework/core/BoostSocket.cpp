#include "framework/core/BoostSocket.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

namespace Vorn {

SocketErrorException::SocketErrorException(const char* operation, const boost::system::error_code& code)
    : errorCode(code)
    , failedOperation(operation)
{
    message = std::string("Socket exception: ") + operation + ": " + code.message();
}

BoostSocket::BoostSocket(boost::asio::ip::tcp::socket* socket)
    : socket(socket)
{
}

BoostSocket::~BoostSocket()
{
    try {
        close();
    } catch (...) {
    }
    delete socket;
}

unsigned int BoostSocket::blockingRead(signed char* buffer, unsigned int size)
{
    if (size == 0)
        return 0;
    boost::system::error_code ec;
    std::size_t n = socket->receive(boost::asio::buffer(buffer, size), 0, ec);
    if (ec)
        throw SocketErrorException("receive", ec);
    if (n == 0)
        throw SocketErrorException("receive", boost::asio::error::eof);
    return static_cast<unsigned int>(n);
}

void BoostSocket::blockingWrite(signed char* buffer, unsigned int size)
{
    boost::system::error_code ec;
    std::size_t n = boost::asio::write(*socket, boost::asio::buffer(buffer, size), ec);
    if (ec)
        throw SocketErrorException("write", ec);
    if (n != size)
        throw SocketException();
}

void BoostSocket::close()
{
    if (!socket->is_open())
        return;
    boost::system::error_code shutdownError;
    boost::system::error_code closeError;
    socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, shutdownError);
    socket->close(closeError);
    // The socket is closed even when the shutdown failed.
    if (shutdownError)
        throw SocketErrorException("shutdown", shutdownError);
    if (closeError)
        throw SocketErrorException("close", closeError);
}

bool BoostSocket::isOpen() { return socket->is_open(); }

}
