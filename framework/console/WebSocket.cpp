#include "framework/console/WebSocket.h"

#include "framework/console/Digest.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynStream.h"

#include <cctype>
#include <cstdio>

namespace Vorn::websocket {

namespace {

const char* const acceptIdentifier = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The host part of "scheme://host:port/..." or of "host:port".
std::string hostOf(std::string text)
{
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos)
        text = text.substr(scheme + 3);
    const size_t slash = text.find('/');
    if (slash != std::string::npos)
        text.resize(slash);
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        return close == std::string::npos ? text : text.substr(0, close + 1);
    }
    const size_t colon = text.find(':');
    if (colon != std::string::npos)
        text.resize(colon);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void appendBigEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}

bool addHeaderLine(const std::string& line, Headers& headers)
{
    if (line == "\r\n")
        return true;
    if (line.size() < 2)
        return false;
    const std::string text = line.substr(0, line.size() - 2);
    const size_t separator = text.find_first_of(": ");
    if (separator == std::string::npos)
        return false;
    const std::string name = text.substr(0, separator);
    headers[name] = separator + 2 <= text.size() ? text.substr(separator + 2) : std::string();
    return false;
}

std::string header(const Headers& headers, const std::string& name)
{
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

bool originAllowed(const Headers& headers, const std::vector<std::string>& allowList)
{
    auto origin = headers.find("Origin");
    if (origin == headers.end())
        return true;
    if (allowList.empty())
        return !origin->second.empty() && hostOf(origin->second) == hostOf(header(headers, "Host"));
    for (const std::string& allowed : allowList)
        if (origin->second == allowed)
            return true;
    return false;
}

std::string acceptValue(const std::string& key)
{
    SHA1 sha;
    const std::string text = key + acceptIdentifier;
    sha.Input(text.data(), static_cast<unsigned int>(text.size()));
    unsigned int words[5];
    sha.Result(words);
    unsigned char bytes[20];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            bytes[4 * i + j] = static_cast<unsigned char>(words[i] >> (24 - 8 * j));
    return base64_encode(bytes, 20);
}

bool offersSubprotocol(const Headers& headers, const std::string& subprotocol)
{
    const std::string offered = header(headers, "Sec-WebSocket-Protocol");
    size_t start = 0;
    while (start <= offered.size()) {
        size_t end = offered.find(',', start);
        if (end == std::string::npos)
            end = offered.size();
        const size_t first = offered.find_first_not_of(" \t", start);
        if (first != std::string::npos && first < end) {
            const size_t last = offered.find_last_not_of(" \t", end - 1);
            if (offered.compare(first, last - first + 1, subprotocol) == 0)
                return true;
        }
        start = end + 1;
    }
    return false;
}

std::string newHandshakeResponse(const std::string& version, const std::string& key, const std::string& subprotocol)
{
    std::string response = version
        + " 101 WebSocket Protocol Handshake\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: "
        + acceptValue(key) + "\r\n";
    if (!subprotocol.empty())
        response += "Sec-WebSocket-Protocol: " + subprotocol + "\r\n";
    return response + "\r\n";
}

namespace {

// A key's decimal digits as one number (wrapping) and its count of spaces.
void readKey(const std::string& key, uint32_t& digits, uint32_t& spaces)
{
    digits = 0;
    spaces = 0;
    for (char c : key) {
        if (c == ' ')
            ++spaces;
        else if (c >= '0' && c <= '9')
            digits = digits * 10 + static_cast<uint32_t>(c - '0');
    }
}

}

bool keyNumber(const std::string& key, uint32_t& number)
{
    uint32_t digits = 0;
    uint32_t spaces = 0;
    readKey(key, digits, spaces);
    if (spaces == 0)
        return false;
    number = digits / spaces;
    return true;
}

std::string oldKeyLines(const Headers& headers)
{
    std::string lines;
    for (const char* name : { "1", "2" }) {
        uint32_t digits = 0;
        uint32_t spaces = 0;
        readKey(header(headers, std::string("Sec-WebSocket-Key") + name), digits, spaces);
        lines += std::string("Key") + name + " = " + std::to_string(static_cast<int32_t>(digits))
            + " num spaces = " + std::to_string(static_cast<int32_t>(spaces)) + "\r\n";
    }
    return lines;
}

bool oldHandshakeResponse(const std::string& version, const std::string& resource, const Headers& headers,
                          const unsigned char body[8], std::string& response)
{
    uint32_t first = 0;
    uint32_t second = 0;
    if (!keyNumber(header(headers, "Sec-WebSocket-Key1"), first)
        || !keyNumber(header(headers, "Sec-WebSocket-Key2"), second))
        return false;
    unsigned char challenge[16];
    for (int i = 0; i < 4; ++i) {
        challenge[i] = static_cast<unsigned char>(first >> (24 - 8 * i));
        challenge[4 + i] = static_cast<unsigned char>(second >> (24 - 8 * i));
    }
    for (int i = 0; i < 8; ++i)
        challenge[8 + i] = body[i];
    MD5 digest;
    digest.update(challenge, 16);
    digest.finalize();
    response = version + " 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Origin: "
        + header(headers, "Origin") + "\r\nSec-WebSocket-Location: ws://" + header(headers, "Host") + resource
        + "\r\nSec-WebSocket-Protocol: console\r\n\r\n";
    response.append(reinterpret_cast<const char*>(digest.digest), 16);
    return true;
}

std::string newFrame(const std::string& text)
{
    std::string frame;
    frame.reserve(text.size() + 10);
    frame += static_cast<char>(0x81);
    const uint64_t size = text.size();
    if (size < 126) {
        frame += static_cast<char>(size);
    } else if (size <= 0xFFFF) {
        frame += static_cast<char>(126);
        appendBigEndian(frame, size, 2);
    } else {
        frame += static_cast<char>(127);
        appendBigEndian(frame, size, 8);
    }
    frame += text;
    return frame;
}

std::string oldFrame(const std::string& text)
{
    std::string frame;
    frame.reserve(text.size() + 2);
    frame += '\0';
    frame += text;
    frame += static_cast<char>(0xFF);
    return frame;
}

NewFrame readNewFrame(ZynStream& in, std::string& payload, uint64_t maxPayload)
{
    unsigned char head[2];
    in.read(head, 2);
    // The opcode, with the bits no extension of ours sets.
    const unsigned int opcode = head[0] & 0x7F;
    if (opcode != 1 && opcode != 8)
        return NewFrame::other;
    uint64_t length = head[1] & 0x7F;
    if (length >= 126) {
        unsigned char extended[8];
        const int bytes = length == 126 ? 2 : 8;
        in.read(extended, static_cast<unsigned int>(bytes));
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | extended[i];
    }
    unsigned char mask[4] = { 0, 0, 0, 0 };
    if (head[1] & 0x80)
        in.read(mask, 4);
    if (length > maxPayload)
        throw ZynStreamReadException();
    payload.resize(static_cast<size_t>(length));
    if (length)
        in.read(&payload[0], static_cast<unsigned int>(length));
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    return opcode == 8 ? NewFrame::close : NewFrame::text;
}

std::string closeFrame(const std::string& payload)
{
    // A status is two bytes, with an optional reason after it; one byte is no status.
    const std::string status = payload.size() >= 2 ? payload.substr(0, 125) : std::string();
    std::string frame(1, static_cast<char>(0x88));
    frame += static_cast<char>(status.size());
    return frame + status;
}

OldFrame readOldFrame(ZynStream& in, std::string& payload, uint64_t maxPayload)
{
    payload.clear();
    for (;;) {
        unsigned char byte = 0;
        in.read(&byte, 1);
        if (byte == 0xFF)
            return OldFrame::close;
        if (byte != 0x00)
            continue;
        for (;;) {
            in.read(&byte, 1);
            if (byte == 0xFF)
                return OldFrame::text;
            if (payload.size() >= maxPayload)
                throw ZynStreamReadException();
            payload += static_cast<char>(byte);
        }
    }
}

void splitLines(const std::string& payload, std::vector<std::string>& lines)
{
    size_t start = 0;
    while (start < payload.size()) {
        const size_t end = payload.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(payload.substr(start));
            return;
        }
        lines.push_back(payload.substr(start, end + 1 - start));
        start = end + 1;
    }
}

}
