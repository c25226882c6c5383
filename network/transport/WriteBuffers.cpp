#include "network/transport/WriteBuffers.h"

namespace zynbuslibrary {

WriteBuffers::~WriteBuffers()
{
    cleanup();
}

void WriteBuffers::push_back(const bytes& data)
{
    _buffers.push_back(std::make_shared<WriteBuffer>(data));
    _byteCount += data.size();
}

std::shared_ptr<WriteBuffer> WriteBuffers::getUnhandledBuffer() const
{
    for (const auto& buffer : _buffers)
        if (!buffer->isHandled())
            return buffer;
    return {};
}

void WriteBuffers::cleanup()
{
    _buffers.remove_if([this](const std::shared_ptr<WriteBuffer>& b) {
        if (!b->isSent())
            return false;
        _byteCount -= b->getBuffer().size();
        return true;
    });
}

} // namespace zynbuslibrary
