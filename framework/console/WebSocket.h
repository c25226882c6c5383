#pragma once
// The websocket side of the console: the two opening handshakes (RFC 6455 and the older
// draft 76 with subprotocol "console") and the two framings, as functions over texts and
// streams.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vorn {

class ZynStream;

namespace websocket {

using Headers = std::map<std::string, std::string>;

// Reads one header line (carriage return and line feed included) into the map. True when
// the line is the empty line that ends the headers. The name is the text before the first
// ':' or blank, the value the text from the second character after it.
bool addHeaderLine(const std::string& line, Headers& headers);

// The header's value, or the empty text.
std::string header(const Headers& headers, const std::string& name);

// Whether a browser page may open the console: a request without an Origin header is no
// browser's and passes; otherwise its origin must be on the allow-list, or, with an empty
// list, name the host the request was sent to (the Host header).
bool originAllowed(const Headers& headers, const std::vector<std::string>& allowList);

// The accept value of a newer handshake's key: base64 of the SHA-1 of key and identifier.
std::string acceptValue(const std::string& key);
// Whether the client offers the subprotocol among those of its "Sec-WebSocket-Protocol"
// header (names separated by commas).
bool offersSubprotocol(const Headers& headers, const std::string& subprotocol);
// The newer handshake's response; a non-empty subprotocol is named as the one chosen.
std::string newHandshakeResponse(const std::string& version, const std::string& key,
                                 const std::string& subprotocol = std::string());

// The older handshake's number of one key: its digits divided by its spaces. False for a
// key without a space, which has no quotient.
bool keyNumber(const std::string& key, uint32_t& number);
// What the older handshake prints of its keys: "Key1 = %d num spaces = %d" and the same for
// "Key2", each line ended by carriage return and line feed, the digits as a signed number.
std::string oldKeyLines(const Headers& headers);
// The older handshake's response, its 16 digest bytes included; false when a key has no
// quotient.
bool oldHandshakeResponse(const std::string& version, const std::string& resource, const Headers& headers,
                          const unsigned char body[8], std::string& response);

// One text as a frame to the peer.
std::string newFrame(const std::string& text);
std::string oldFrame(const std::string& text);

enum class NewFrame { text, close, other };
// Reads one frame of the newer framing, with its unmasked payload: a text frame, the peer's
// Close (its payload the status it gave, to be sent back in the Close that answers it), or
// any other frame, which ends the exchange. A payload longer than maxPayload throws
// ZynStreamReadException.
NewFrame readNewFrame(ZynStream& in, std::string& payload, uint64_t maxPayload);
// The Close frame that answers the peer's: its status echoed (a Close's payload is 125
// bytes at most).
std::string closeFrame(const std::string& payload);

enum class OldFrame { text, close };
// Reads up to the next frame of the older framing, skipping stray bytes: a text frame's
// bytes, or the peer's closing byte. A text longer than maxPayload throws
// ZynStreamReadException.
OldFrame readOldFrame(ZynStream& in, std::string& payload, uint64_t maxPayload);

// Cuts a payload after every line feed; a last piece without one is a line too.
void splitLines(const std::string& payload, std::vector<std::string>& lines);

}

}
