// Arbitrary bytes as what a websocket console client receives: the first byte picks the
// newer framing, the older framing, or a request (request line, header lines, eight body
// bytes) answered by either handshake. Every input must end in frames, a response, a refusal
// or a framework exception, never in a crash, a hang or a leak.
#include "framework/console/WebSocket.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynMemoryStream.h"
#include "fuzz/Check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace Vorn;

namespace {

constexpr uint64_t maxPayload = 64 * 1024;

void request(ZynMemoryStream& in)
{
    std::string line;
    in.readLine(line, '\n');
    websocket::Headers headers;
    for (;;) {
        in.readLine(line, '\n');
        if (websocket::addHeaderLine(line, headers))
            break;
    }
    websocket::originAllowed(headers, {});
    websocket::originAllowed(headers, { "http://a" });
    if (headers.count("Sec-WebSocket-Key")) {
        const bool console = websocket::offersSubprotocol(headers, "console");
        const std::string response =
            websocket::newHandshakeResponse("HTTP/1.1", headers["Sec-WebSocket-Key"], console ? "console" : "");
        fuzzcheck::check(response.find("Sec-WebSocket-Accept: ") != std::string::npos, "accept header");
        fuzzcheck::check(console == (response.find("Sec-WebSocket-Protocol: console\r\n") != std::string::npos),
                         "subprotocol answered only when offered");
        return;
    }
    unsigned char body[8];
    in.read(body, 8);
    std::string response;
    if (websocket::oldHandshakeResponse("HTTP/1.1", "/", headers, body, response))
        fuzzcheck::check(response.size() > 16, "digest bytes");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ZynMemoryStream in;
    if (size > 1)
        in.write(const_cast<uint8_t*>(data + 1), static_cast<unsigned int>(size - 1));
    std::string payload;
    try {
        switch (data[0] % 3) {
        case 0:
            while (websocket::readNewFrame(in, payload, maxPayload) != websocket::NewFrame::other) {
                fuzzcheck::check(payload.size() <= maxPayload, "payload bound");
                std::vector<std::string> lines;
                websocket::splitLines(payload, lines);
                std::string joined;
                for (const std::string& line : lines)
                    joined += line;
                fuzzcheck::check(joined == payload, "lines rejoin to the payload");
                const std::string frame = websocket::newFrame(payload);
                fuzzcheck::check(frame.size() >= payload.size() + 2, "frame head");
                const std::string close = websocket::closeFrame(payload);
                fuzzcheck::check(close.size() <= 127 && static_cast<size_t>(close[1]) + 2 == close.size(),
                                 "a Close is one short frame");
            }
            break;
        case 1:
            while (websocket::readOldFrame(in, payload, maxPayload) == websocket::OldFrame::text)
                fuzzcheck::check(websocket::oldFrame(payload).size() == payload.size() + 2, "old frame");
            break;
        default:
            request(in);
            break;
        }
    } catch (const VornException&) {
    }
    return 0;
}
