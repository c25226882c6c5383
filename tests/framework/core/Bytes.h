#pragma once
// Byte fixtures for the stream tests: "00 03 61" <-> bytes.
#include "framework/core/ZynMemoryStream.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace coretest {

inline std::vector<unsigned char> bytes(const std::string& hex)
{
    std::vector<unsigned char> out;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair)
        out.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
    return out;
}

inline std::string hex(const std::vector<unsigned char>& data)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        out += buf;
    }
    return out;
}

inline std::string hex(const Vorn::ZynMemoryStream& s) { return hex(s.getData()); }

// A memory stream holding the given bytes.
inline void fill(Vorn::ZynMemoryStream& s, const std::string& hexBytes)
{
    auto b = bytes(hexBytes);
    if (!b.empty())
        s.write(b.data(), static_cast<unsigned int>(b.size()));
}

}
