#include "network/transport/WriteBuffers.h"

namespace zynbuslibrary {

WriteBuffers::~WriteBuffers()
{
    cleanup();
}

void WriteBuffers::push_back(const bytes& data)
{
    _buffers.push_back(std::make_shared<WriteBuffer>(data));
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
    _buffers.remove_if([](const std::shared_ptr<WriteBuffer>& b) { return b->isSent(); });
}

} // namespace zynbuslibrary
