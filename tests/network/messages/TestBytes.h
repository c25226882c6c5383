// Helpers for the wire-format tests: hex fixtures and messages wrapped in headers.
#pragma once

#include "network/messages/ZynbusMessage.h"

#include <cstdio>
#include <string>

namespace zbtest {

using zynbuslibrary::bytes;

// "00 01 ff" -> {0x00, 0x01, 0xFF}; blanks and '|' separate.
inline bytes hex(const std::string& text)
{
    bytes out;
    int nibble = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0)
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<unsigned char>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

inline std::string toHex(const bytes& b)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// The payload bytes of an encoded message.
inline bytes payloadOf(const zynbuslibrary::ZynbusMessage& message)
{
    bytes all;
    message.encode(all);
    return bytes(all.begin() + message.getHeader().getHeaderLength(), all.end());
}

// A received message: a header with the id and flags (optionally a session number), then
// the payload.
inline bytes received(unsigned short id, unsigned short flags, const bytes& payload, bool session = false)
{
    zynbuslibrary::MessageHeader header(id, zynbuslibrary::ZynbusAddressImpl(0x0102, 3, 0x40506),
                                        zynbuslibrary::ZynbusAddressImpl(0x0A0B, 1, 2));
    if (session) {
        header.setSessionNumber(0x7777);
        flags |= zynbuslibrary::FLAG_SESSION;
    }
    header.setFlags(flags);
    header.setMessageLength(header.getHeaderLength() + static_cast<unsigned int>(payload.size()));
    bytes out;
    header.encode(out);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

} // namespace zbtest
