#include "framework/core/BoostSocket.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace Vorn {

SocketErrorException::SocketErrorException(const char* operation, const boost::system::error_code& code)
    : errorCode(code)
    , failedOperation(operation)
{
    message = std::string("Socket exception: ") + operation + ": " + code.message();
}

BoostSocket::BoostSocket(boost::asio::ip::tcp::socket* socket)
    : socket(socket)
    , handle(socket->is_open() ? static_cast<int>(socket->native_handle()) : -1)
{
    if (handle < 0)
        closed = true;
}

BoostSocket::~BoostSocket()
{
    try {
        close();
    } catch (...) {
    }
    boost::system::error_code ignored;
    socket->close(ignored);
    delete socket;
}

unsigned int BoostSocket::blockingRead(signed char* buffer, unsigned int size)
{
    if (size == 0)
        return 0;
    if (closed)
        throw SocketErrorException("receive", boost::asio::error::eof);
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
    if (closed && size != 0)
        throw SocketErrorException("write", boost::asio::error::shut_down);
    boost::system::error_code ec;
    std::size_t n = boost::asio::write(*socket, boost::asio::buffer(buffer, size), ec);
    if (ec)
        throw SocketErrorException("write", ec);
    if (n != size)
        throw SocketException();
}

void BoostSocket::close()
{
    if (closed.exchange(true))
        return;
    // The peer may have gone already: then there is nothing left to shut down.
    if (::shutdown(handle, SHUT_RDWR) != 0 && errno != ENOTCONN)
        throw SocketErrorException("shutdown", boost::system::error_code(errno, boost::system::system_category()));
}

bool BoostSocket::isOpen() { return !closed; }

bool BoostSocket::hungUp() const
{
    if (closed)
        return true;
    // No events asked for: only the hang-up and error states are reported, at once.
    pollfd entry { handle, 0, 0 };
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0;
}

}
