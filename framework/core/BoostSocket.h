#pragma once
// The socket transport over a connected TCP socket.
#include "framework/core/VornException.h"
#include "framework/core/ZynSocket.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>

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

// Threads: one thread may read while another writes, and any thread may call close()
// while they do. close() only shuts the connection down, which ends a blocked read with
// end of stream; the descriptor itself is released by the destructor, which the owner
// runs once no thread uses the socket any more. So the number of a closed socket cannot
// be reused by another connection or file while a reader still holds it.
class BoostSocket : public BoostSocketBase {
public:
    // Takes ownership of a connected socket.
    explicit BoostSocket(boost::asio::ip::tcp::socket* socket);
    // Shuts the socket down if that has not happened, ignoring errors, then closes and
    // deletes it.
    ~BoostSocket() override;

    // One receive of at most `size` bytes; 0 at once for a size of 0. After close(),
    // end of stream.
    unsigned int blockingRead(signed char* buffer, unsigned int size) override;
    void blockingWrite(signed char* buffer, unsigned int size) override;
    // Shuts the socket down both ways; a socket already closed is left alone.
    void close() override;
    bool isOpen() override;
    // The connection has ended both ways without a read noticing: the peer reset it, or it
    // was shut down. A peer that only shut its sending side has not hung up.
    bool hungUp() const;

private:
    boost::asio::ip::tcp::socket* socket;
    // The descriptor, read once: close() needs nothing of the socket object, which the
    // reading and writing threads use.
    const int handle;
    std::atomic<bool> closed { false };
};

}
