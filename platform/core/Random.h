#pragma once
// Numbers that must differ between units and between starts of one unit: a node address
// drawn when none is stored, the host session number of the control network.
#include <cstddef>
#include <cstdint>

namespace platform {

// 64 random bits from the system's random device, mixed with `mix` (the unit's hardware
// address, say), the process and the time: two units started at once, or one unit
// started again within the same second, draw different numbers. Leaves the C library's
// shared generator (std::rand) as it is.
std::uint64_t uniqueRandom(const unsigned char* mix = nullptr, std::size_t size = 0);

} // namespace platform
