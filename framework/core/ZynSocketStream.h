#pragma once
// A buffered stream over a blocking byte transport. The read side and the write side
// share no field: one thread may read while another writes.
#include "framework/core/ZynSocket.h"
#include "framework/core/ZynStream.h"

#include <vector>

namespace Vorn {

class ZynSocketStream : public ZynStream {
public:
    // The longest line readLine accepts, delimiter included.
    static constexpr size_t maxLineLength = 64 * 1024;

    // Sizes of 0 are taken as 1. The socket is not owned.
    ZynSocketStream(ZynSocket& socket, unsigned int readSize, unsigned int writeSize);
    // Bytes still waiting to be sent are dropped.
    ~ZynSocketStream() override = default;

    // Delivers exactly `length` bytes, refilling from the socket as often as needed; the
    // socket's failure passes unchanged.
    void read(void* buffer, unsigned int length) override;
    // Buffers the bytes; a full buffer is sent at once.
    void write(void* buffer, unsigned int length) override;
    // Sends what is buffered, if anything.
    void flush() override;
    // A line longer than maxLineLength throws ZynStreamReadException.
    void readLine(std::string& line, char delimiter) override;

private:
    ZynSocket& socket;
    std::vector<signed char> readBuffer;
    std::vector<signed char> writeBuffer;
    unsigned int readFill = 0;
    unsigned int readSize;
    unsigned int writeSize;
    unsigned int readIndex = 0;
    unsigned int writeFill = 0;
};

}
