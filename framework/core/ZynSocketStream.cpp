#include "framework/core/ZynSocketStream.h"

#include <algorithm>
#include <cstring>

namespace Vorn {

ZynSocketStream::ZynSocketStream(ZynSocket& socket, unsigned int readSize, unsigned int writeSize)
    : socket(socket)
    , readSize(std::max(readSize, 1u))
    , writeSize(std::max(writeSize, 1u))
{
    readBuffer.resize(this->readSize);
    writeBuffer.resize(this->writeSize);
}

void ZynSocketStream::read(void* buffer, unsigned int length)
{
    char* out = static_cast<char*>(buffer);
    unsigned int copied = 0;
    while (copied < length) {
        if (readIndex == readFill) {
            readFill = std::min(socket.blockingRead(readBuffer.data(), readSize), readSize);
            readIndex = 0;
        }
        unsigned int n = std::min(length - copied, readFill - readIndex);
        std::memcpy(out + copied, readBuffer.data() + readIndex, n);
        readIndex += n;
        copied += n;
    }
}

void ZynSocketStream::write(void* buffer, unsigned int length)
{
    const char* in = static_cast<const char*>(buffer);
    unsigned int taken = 0;
    while (taken < length) {
        unsigned int n = std::min(length - taken, writeSize - writeFill);
        std::memcpy(writeBuffer.data() + writeFill, in + taken, n);
        writeFill += n;
        taken += n;
        if (writeFill == writeSize)
            flush();
    }
}

void ZynSocketStream::flush()
{
    if (writeFill == 0)
        return;
    socket.blockingWrite(writeBuffer.data(), writeFill);
    writeFill = 0;
}

void ZynSocketStream::readLine(std::string& line, char delimiter) { readLineUpTo(line, delimiter, maxLineLength); }

}
