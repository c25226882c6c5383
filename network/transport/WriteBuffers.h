// The queue of messages a TCP connection writes one at a time, in order.
#pragma once

#include "network/messages/Types.h"

#include <list>
#include <memory>

namespace zynbuslibrary {

class WriteBuffer {
public:
    explicit WriteBuffer(const bytes& data) : _bytes(data) {}

    void setHandled() { _handled = 1; }
    void setSent() { _sent = 1; }
    bool isHandled() const { return _handled != 0; }
    bool isSent() const { return _sent != 0; }
    const bytes& getBuffer() const { return _bytes; }

private:
    bytes _bytes;
    int _handled = 0;
    int _sent = 0;
};

class WriteBuffers {
public:
    WriteBuffers() = default;
    virtual ~WriteBuffers();

    void push_back(const bytes& data);
    // The bytes of every buffer still queued, the one being written included.
    std::size_t byteCount() const { return _byteCount; }
    // The first buffer whose write has not been started; empty when there is none.
    std::shared_ptr<WriteBuffer> getUnhandledBuffer() const;
    // Drops every buffer that was sent.
    void cleanup();
    void clear()
    {
        _buffers.clear();
        _byteCount = 0;
    }
    void printBuffers() const {}
    std::size_t size() const { return _buffers.size(); }

private:
    std::list<std::shared_ptr<WriteBuffer>> _buffers;
    std::size_t _byteCount = 0;
};

} // namespace zynbuslibrary
