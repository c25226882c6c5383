#pragma once
// The blocking byte transport under the socket stream.
namespace Vorn {

class ZynSocket {
public:
    virtual ~ZynSocket() = default;
    // Waits for data and copies at most `size` bytes; returns how many.
    virtual unsigned int blockingRead(signed char* buffer, unsigned int size) = 0;
    // Sends all `size` bytes or throws.
    virtual void blockingWrite(signed char* buffer, unsigned int size) = 0;
};

class BoostSocketBase : public ZynSocket {
public:
    virtual void close() = 0;
    virtual bool isOpen() = 0;
};

}
