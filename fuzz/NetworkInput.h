#pragma once
// Shared by the targets that feed control-network messages to the library's sinks without
// its network thread: cutting the input into messages, and running what the sinks left on
// the dispatcher and on the library's I/O service.
#include "framework/core/Dispatcher.h"
#include "network/transport/LibraryClock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzznet {

// Each message of the input from `at` on, as its 32-bit length field (bytes 2 to 5) declares
// where it fits, else the rest of the input.
template <class Handle>
void eachMessage(const uint8_t* data, size_t size, size_t at, Handle handle)
{
    while (at < size) {
        size_t n = size - at;
        if (n >= 6) {
            const size_t declared = (size_t(data[at + 2]) << 24) | (size_t(data[at + 3]) << 16) |
                                    (size_t(data[at + 4]) << 8) | data[at + 5];
            if (declared > 0 && declared <= n)
                n = declared;
        }
        handle(std::vector<unsigned char>(data + at, data + at + n));
        at += n;
    }
}

// Runs the dispatcher's work and the I/O service's ready handlers until neither has more
// (at most a few rounds: a tick may post again).
inline void drain(Vorn::DispatcherBase& dispatcher, zynbuslibrary::io_service& io)
{
    for (int round = 0; round < 4; ++round) {
        while (dispatcher.runOne()) {
        }
        io.restart();
        if (io.poll() == 0)
            break;
    }
}

// Runs a delivery as the dispatcher would: a failure ends there.
template <class Call>
void guarded(Call call)
{
    try {
        call();
    } catch (...) {
    }
}

}
