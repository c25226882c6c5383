// Dotted IPv4 text to and from the host-order number kept in network records.
#pragma once

#include "network/messages/Types.h"

namespace zynbuslibrary {
namespace util {

class ConvertInternetAddress {
public:
    // a.b.c.d -> a<<24 | b<<16 | c<<8 | d. Empty parts are dropped; fewer than four parts
    // throw std::out_of_range and leave `value` unchanged; parts after the fourth are ignored.
    static void stringToULong(const STRING& text, unsigned int& value);
    static void ulongToString(const unsigned int& value, STRING& text);
};

} // namespace util
} // namespace zynbuslibrary
