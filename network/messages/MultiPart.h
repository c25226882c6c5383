// Cutting long messages into parts and putting received parts back together.
#pragma once

#include "framework/core/PeriodicTrace.h"
#include "network/messages/ZynbusMessage.h"

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zynbuslibrary {

// What the multi-part handler needs of the peer node that owns it.
class MultiPartNode {
public:
    virtual ~MultiPartNode() = default;
    // The largest message the peer accepts (from its DiscoInfo).
    virtual unsigned int getMaxMessageSize() const = 0;
    // Queues one part on the node's current connection.
    virtual void writePart(const bytes& part) = 0;
    // Hands a reassembled message to the node's current session state as a data message.
    virtual void onReassembledMessage(const bytes& message) = 0;
};

class MultiPartException : public std::exception {
public:
    MultiPartException(unsigned int key, const std::string& text) : _key(key), _text(text) {}
    const char* what() const noexcept override { return _text.c_str(); }
    unsigned int getKey() const { return _key; }

private:
    unsigned int _key;
    std::string _text;
};

extern const char* const MULTIPART_SEQUENCE_ERROR;
extern const char* const MULTIPART_DATA_TOO_LARGE;
extern const char* const MULTIPART_INCOMPLETE;
extern const char* const MULTIPART_BAD_HEADER;
extern const char* const MULTIPART_TOO_LARGE;
extern const char* const MULTIPART_MEMORY_FULL;

// One message being reassembled. Its buffer grows with the parts that arrive, not with the
// size the first part announces; every unfinished sequence of the process together holds at
// most MAX_HELD_BYTES.
class MultiPartMessageSequence {
public:
    using Clock = std::chrono::steady_clock;

    // What all sequences of the process may hold at once; a part that would take more is
    // refused and its sequence dropped.
    static constexpr std::size_t MAX_HELD_BYTES = 16 * 1024 * 1024;

    // Opens a sequence from its first part; refuses a part whose header does not describe its
    // bytes, a message larger than `maxSize` and a first part larger than its message.
    MultiPartMessageSequence(const MessageHeader& header, const bytes& part, std::size_t maxSize,
                             Clock::time_point now);
    ~MultiPartMessageSequence();
    MultiPartMessageSequence(const MultiPartMessageSequence&) = delete;
    MultiPartMessageSequence& operator=(const MultiPartMessageSequence&) = delete;

    // Appends a later part's data; true when the message is complete. A part without data
    // leaves the time of the last activity as it was.
    bool addDataToMessage(const MessageHeader& header, const bytes& part, Clock::time_point now);
    const bytes& getfinalBuffer() const;
    // Bytes the sequence holds.
    std::size_t getBufferSize() const { return _held; }
    bool isComplete() const { return _buffer.size() == _total; }
    // Bytes all sequences of the process hold.
    static std::size_t getHeldBytesOfAll();

    unsigned int getKey() const { return _key; }
    unsigned short getStartSequenceNumber() const { return _start; }
    Clock::time_point getLastActivity() const { return _lastActivity; }

    static unsigned int keyOf(const MessageHeader& header);
    // Offset of the 6-byte multi-part field in a part; throws when the header length byte or
    // the message length disagrees with the part's bytes.
    static std::size_t multipartFieldOffset(const MessageHeader& header, const bytes& part);

private:
    // Makes room for `size` bytes in the buffer within the process's bound.
    void reserve(std::size_t size);

    bytes _buffer;
    // Size of the reassembled message.
    std::size_t _total = 0;
    // Bytes counted against the process's bound.
    std::size_t _held = 0;
    unsigned int _key;
    unsigned short _start;
    Clock::time_point _lastActivity;
};

class MultiPartMessageHandler {
public:
    using Clock = std::chrono::steady_clock;

    // Largest message that is put back together, and how many may be open at once: one peer
    // holds at most 8 MiB, half of what all may hold.
    static constexpr std::size_t MAX_REASSEMBLED_SIZE = 1024 * 1024;
    static constexpr std::size_t MAX_OPEN_SEQUENCES = 8;
    static constexpr std::chrono::seconds SEQUENCE_TIMEOUT{30};
    // How often a refused part is named in the trace: once per kind of refusal in this
    // period, with the count of the refusals in between.
    static constexpr std::chrono::seconds TRACE_PERIOD{60};

    MultiPartMessageHandler();
    ~MultiPartMessageHandler();
    MultiPartMessageHandler(const MultiPartMessageHandler&) = delete;
    MultiPartMessageHandler& operator=(const MultiPartMessageHandler&) = delete;

    // Cuts the message into parts no longer than the peer's maximum and writes each. A
    // maximum that leaves no room for data after the part header is refused with the library
    // exception and nothing is written.
    void sendMessage(MultiPartNode* node, const ZynbusMessage& message);

    // Takes one received part (multi-part flag set). Failures of a part are traced and drop
    // its sequence; they never leave this call. When all sequences of the process together
    // have no room for the part, the handler that holds the most gives up its sequence with
    // the oldest part, as long as it holds more than this one; otherwise the part is refused.
    void handleMessage(MultiPartNode* node, const MessageHeader& header, const bytes& part);

    std::size_t getOpenSequenceCount() const;
    // Bytes the open sequences hold.
    std::size_t getHeldBytes() const;
    // Releases the sequences that have had no part for longer than the timeout.
    void expireStale();
    // Releases every open sequence: the connection they came on has ended.
    void clear();
    // Replaces the time source.
    void setClock(std::function<Clock::time_point()> clock) { _clock = std::move(clock); }
    // The trace of refused parts, for all handlers together.
    static Vorn::PeriodicTrace& refusalTrace();

private:
    // The callers below hold the lock of all handlers.
    void expireStale(Clock::time_point now);
    void makeRoom();
    std::size_t heldBytes() const;
    // Frees room for this handler's part: another handler that holds more gives up its
    // sequence with the oldest part. False when none holds more.
    bool makeWay();
    // Runs a step that may need room, making way while the memory is full.
    template <class Step>
    void withRoom(Step step);

    std::map<unsigned int, std::shared_ptr<MultiPartMessageSequence>> _sequences;
    std::function<Clock::time_point()> _clock;
};

} // namespace zynbuslibrary
