#include "network/messages/ConvertInternetAddress.h"

#include <sstream>
#include <string>
#include <vector>

namespace zynbuslibrary {
namespace util {

void ConvertInternetAddress::stringToULong(const STRING& text, unsigned int& value)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '.') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);

    unsigned int result = 0;
    for (int i = 0; i < 4; ++i) {
        std::istringstream in(parts.at(i));
        unsigned short number = 0;
        in >> number;
        result = (result << 8) | (number & 0xFFu);
    }
    value = result;
}

void ConvertInternetAddress::ulongToString(const unsigned int& value, STRING& text)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((value >> shift) & 0xFFu);
        if (shift)
            out += '.';
    }
    text = STRING(out);
}

} // namespace util
} // namespace zynbuslibrary
