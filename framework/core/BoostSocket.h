#pragma once
// The socket transport over a connected TCP socket.
#include "framework/core/VornException.h"
#include "framework/core/ZynSocket.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace Vorn {

// A failure of the socket library: the failing operation ("receive", "write", "shutdown",
// "close") and the library's error; the peer closing the connection is the library's
// end-of-file error.
class SocketErrorException : public SocketException {
public:
    SocketErrorException(const char* operation, const boost::system::error_code& code);
    const boost::system::error_code& code() const { return errorCode; }
    const char* operation() const { return failedOperation; }

private:
    boost::system::error_code errorCode;
    const char* failedOperation;
};

class BoostSocket : public BoostSocketBase {
public:
    // Takes ownership of a connected socket.
    explicit BoostSocket(boost::asio::ip::tcp::socket* socket);
    // Closes the socket, ignoring errors, and deletes it.
    ~BoostSocket() override;

    // One receive of at most `size` bytes; 0 at once for a size of 0.
    unsigned int blockingRead(signed char* buffer, unsigned int size) override;
    void blockingWrite(signed char* buffer, unsigned int size) override;
    // Shuts the socket down both ways and closes it; a closed socket is left alone.
    void close() override;
    bool isOpen() override;

private:
    boost::asio::ip::tcp::socket* socket;
};

}
