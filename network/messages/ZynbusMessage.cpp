#include "network/messages/ZynbusMessage.h"

#include <cstring>

namespace zynbuslibrary {

void ZynbusMessage::encode(bytes& out) const
{
    // The payload is written first, behind room for the header, so that a payload that
    // cannot be encoded leaves `out` as it was and consumes no sequence number.
    const std::size_t start = out.size();
    const std::size_t headerLength = _header.getHeaderLength();
    out.resize(start + headerLength);
    try {
        encodePayload(out);
    } catch (...) {
        out.resize(start);
        throw;
    }
    // The header is built in a buffer the thread keeps, to spare an allocation per message.
    thread_local bytes header;
    header.clear();
    _header.encode(header);
    if (header.size() == headerLength) {
        std::memcpy(out.data() + start, header.data(), headerLength);
    } else {
        // A received header whose length byte disagrees with its parts: keep its bytes whole.
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(start),
                  out.begin() + static_cast<std::ptrdiff_t>(start + headerLength));
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), header.begin(), header.end());
    }
}

void ZynbusMessage::updateMessageLength()
{
    _header.setMessageLength(_header.getHeaderLength() + calculatePayloadLength());
}

void ZynbusMessage::setFlags(Flags flags)
{
    _header.setFlags(flags);
    updateMessageLength();
}

void ZynbusMessage::setInformationFlag(bool on)
{
    Flags flags = _header.getFlags();
    if (on)
        flags |= FLAG_INFORMATION;
    else
        flags &= static_cast<Flags>(~FLAG_INFORMATION);
    _header.setFlags(flags);
}

} // namespace zynbuslibrary
