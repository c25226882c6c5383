// The parts a peer that takes `partSize` bytes at a time is sent of a long message.
#pragma once

#include "network/messages/MultiPart.h"
#include "network/messages/ZynbusMessage.h"

#include <vector>

namespace nettest {

inline std::vector<zynbuslibrary::bytes> partsOf(const zynbuslibrary::ZynbusMessage& message, unsigned int partSize)
{
    struct Parts : zynbuslibrary::MultiPartNode {
        explicit Parts(unsigned int size) : size(size) {}
        unsigned int getMaxMessageSize() const override { return size; }
        void writePart(const zynbuslibrary::bytes& part) override { parts.push_back(part); }
        void onReassembledMessage(const zynbuslibrary::bytes&) override {}
        unsigned int size;
        std::vector<zynbuslibrary::bytes> parts;
    } node(partSize);
    zynbuslibrary::MultiPartMessageHandler().sendMessage(&node, message);
    return node.parts;
}

} // namespace nettest
