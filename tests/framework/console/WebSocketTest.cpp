// The websocket handshakes and framings as texts and streams.
#include "framework/console/WebSocket.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynMemoryStream.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::websocket;

namespace {

Headers parse(const std::vector<std::string>& lines)
{
    Headers headers;
    for (const std::string& line : lines)
        if (addHeaderLine(line, headers))
            break;
    return headers;
}

void fill(ZynMemoryStream& stream, const std::string& bytes)
{
    std::string copy = bytes;
    if (!copy.empty())
        stream.write(&copy[0], static_cast<unsigned int>(copy.size()));
}

}

TEST(WebSocket, HeaderLines)
{
    const Headers headers = parse({ "Host: example.com\r\n", "X:nospace\r\n", "Bare\r\n", "a\n", "Empty:\r\n",
                                    "Host: other\r\n", "\r\n", "After: x\r\n" });
    EXPECT_EQ("other", header(headers, "Host"));
    EXPECT_EQ("ospace", header(headers, "X"));
    EXPECT_EQ("", header(headers, "Empty"));
    EXPECT_EQ(1u, headers.count("Empty"));
    EXPECT_EQ(0u, headers.count("Bare"));
    EXPECT_EQ(0u, headers.count("After"));
    EXPECT_EQ("", header(headers, "Missing"));
}

TEST(WebSocket, NewerHandshakeOfTheStandard)
{
    EXPECT_EQ("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", acceptValue("dGhlIHNhbXBsZSBub25jZQ=="));
    EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: websocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
              newHandshakeResponse("HTTP/1.1", "dGhlIHNhbXBsZSBub25jZQ=="));
}

TEST(WebSocket, OlderHandshakeOfTheDraft)
{
    const Headers headers = parse({ "Host: example.com\r\n", "Sec-WebSocket-Key2: 12998 5 Y3 1  .P00\r\n",
                                    "Sec-WebSocket-Key1: 4 @1  46546xW%0l 1 5\r\n",
                                    "Origin: http://example.com\r\n", "\r\n" });
    const unsigned char body[8] = { '^', 'n', ':', 'd', 's', '[', '4', 'U' };
    std::string response;
    ASSERT_TRUE(oldHandshakeResponse("HTTP/1.1", "/demo", headers, body, response));
    EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Origin: http://example.com\r\nSec-WebSocket-Location: "
              "ws://example.com/demo\r\nSec-WebSocket-Protocol: console\r\n\r\n8jKS'y:G*Co,Wxa-",
              response);
    // A key without a space has no quotient and is refused.
    uint32_t number = 0;
    EXPECT_FALSE(keyNumber("123", number));
    EXPECT_FALSE(keyNumber("", number));
    EXPECT_TRUE(keyNumber("1 2 3", number));
    EXPECT_EQ(61u, number);
    Headers noSpace = headers;
    noSpace["Sec-WebSocket-Key1"] = "155712099";
    EXPECT_FALSE(oldHandshakeResponse("HTTP/1.1", "/demo", noSpace, body, response));
}

TEST(WebSocket, OriginAllowList)
{
    Headers headers = parse({ "Host: 10.0.0.5:19273\r\n", "\r\n" });
    EXPECT_TRUE(originAllowed(headers, {}));
    headers["Origin"] = "http://10.0.0.5";
    EXPECT_TRUE(originAllowed(headers, {}));
    headers["Origin"] = "http://10.0.0.5:8080";
    EXPECT_TRUE(originAllowed(headers, {}));
    headers["Origin"] = "http://evil.example";
    EXPECT_FALSE(originAllowed(headers, {}));
    headers["Origin"] = "null";
    EXPECT_FALSE(originAllowed(headers, {}));
    headers["Origin"] = "http://desk.example";
    EXPECT_TRUE(originAllowed(headers, { "http://other", "http://desk.example" }));
    EXPECT_FALSE(originAllowed(headers, { "http://other" }));
}

TEST(WebSocket, FramesToThePeer)
{
    const struct {
        size_t length;
        std::string head;
    } cases[] = {
        { 125, std::string("\x81\x7D", 2) },
        { 126, std::string("\x81\x7E\x00\x7E", 4) },
        { 65535, std::string("\x81\x7E\xFF\xFF", 4) },
        { 65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10) },
    };
    for (const auto& c : cases) {
        const std::string frame = newFrame(std::string(c.length, 'x'));
        EXPECT_EQ(c.head, frame.substr(0, c.head.size())) << c.length;
        EXPECT_EQ(c.head.size() + c.length, frame.size());
    }
    EXPECT_EQ(std::string("\x00ok\xFF", 4), oldFrame("ok"));
}

TEST(WebSocket, FramesFromThePeer)
{
    // A masked "a\nb", an unmasked empty frame, a 126-byte frame, then a close frame.
    std::string bytes = std::string("\x81\x83\x01\x02\x03\x04", 6);
    bytes += static_cast<char>('a' ^ 1);
    bytes += static_cast<char>('\n' ^ 2);
    bytes += static_cast<char>('b' ^ 3);
    bytes += std::string("\x81\x00", 2);
    bytes += std::string("\x01\x7E\x00\x7E", 4) + std::string(126, 'y');
    // A Close with the status 1000 (masked), and a ping.
    bytes += std::string("\x88\x82\x01\x02\x03\x04", 6) + static_cast<char>(0x03 ^ 1) + static_cast<char>(0xE8 ^ 2);
    bytes += std::string("\x89\x00", 2);
    ZynMemoryStream in;
    fill(in, bytes);
    std::string payload;
    ASSERT_EQ(NewFrame::text, readNewFrame(in, payload, 1000));
    std::vector<std::string> lines;
    splitLines(payload, lines);
    EXPECT_EQ((std::vector<std::string> { "a\n", "b" }), lines);
    ASSERT_EQ(NewFrame::text, readNewFrame(in, payload, 1000));
    EXPECT_EQ("", payload);
    ASSERT_EQ(NewFrame::text, readNewFrame(in, payload, 1000));
    EXPECT_EQ(std::string(126, 'y'), payload);
    ASSERT_EQ(NewFrame::close, readNewFrame(in, payload, 1000));
    EXPECT_EQ(std::string("\x03\xE8", 2), payload);
    // The answer echoes the status; a Close without one is answered without one.
    EXPECT_EQ(std::string("\x88\x02\x03\xE8", 4), closeFrame(payload));
    EXPECT_EQ(std::string("\x88\x00", 2), closeFrame(""));
    EXPECT_EQ(NewFrame::other, readNewFrame(in, payload, 1000));

    ZynMemoryStream big;
    fill(big, std::string("\x81\x7F\x00\x00\x00\x01\x00\x00\x00\x00", 10));
    EXPECT_THROW(readNewFrame(big, payload, 1000), ZynStreamReadException);
    ZynMemoryStream cut;
    fill(cut, std::string("\x81\x05" "ab", 4));
    EXPECT_THROW(readNewFrame(cut, payload, 1000), VornException);

    ZynMemoryStream old;
    fill(old, std::string("x\x00one\ntwo\xFF\xFF", 11));
    EXPECT_EQ(OldFrame::text, readOldFrame(old, payload, 100));
    EXPECT_EQ("one\ntwo", payload);
    EXPECT_EQ(OldFrame::close, readOldFrame(old, payload, 100));
    ZynMemoryStream longOld;
    fill(longOld, std::string("\x00", 1) + std::string(200, 'z'));
    EXPECT_THROW(readOldFrame(longOld, payload, 100), ZynStreamReadException);
}
