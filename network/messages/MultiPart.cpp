#include "network/messages/MultiPart.h"

#include "network/messages/ValueCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

namespace zynbuslibrary {

const char* const MULTIPART_SEQUENCE_ERROR = "Multipart message sequence error";
const char* const MULTIPART_DATA_TOO_LARGE = "Multipart message data larger the specified size";
const char* const MULTIPART_INCOMPLETE = "Multipart message is incomplete";
const char* const MULTIPART_BAD_HEADER = "Multipart message header does not match its bytes";
const char* const MULTIPART_TOO_LARGE = "Multipart message larger than the reassembly limit";
const char* const MULTIPART_MEMORY_FULL = "Multipart reassembly memory full";

constexpr std::size_t MultiPartMessageHandler::MAX_REASSEMBLED_SIZE;
constexpr std::size_t MultiPartMessageHandler::MAX_OPEN_SEQUENCES;
constexpr std::chrono::seconds MultiPartMessageHandler::SEQUENCE_TIMEOUT;
constexpr std::chrono::seconds MultiPartMessageHandler::TRACE_PERIOD;
constexpr std::size_t MultiPartMessageSequence::MAX_HELD_BYTES;

namespace {

constexpr std::size_t BASIC_HEADER = 25;
constexpr std::size_t MULTIPART_FIELD = 6;

// True when `seq` comes after `start` in 16-bit serial-number order (it may have wrapped).
bool follows(unsigned short seq, unsigned short start)
{
    unsigned short distance = static_cast<unsigned short>(seq - start);
    return distance != 0 && distance < 0x8000;
}

// Bytes the unfinished sequences of every handler hold together.
std::atomic<std::size_t> heldByAll{0};

// Every handler of the process, and the lock of their sequences: a handler short of room
// takes it from another.
std::mutex& handlersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<MultiPartMessageHandler*>& handlers()
{
    static std::set<MultiPartMessageHandler*> all;
    return all;
}


} // namespace

std::size_t MultiPartMessageSequence::getHeldBytesOfAll()
{
    return heldByAll.load();
}

MultiPartMessageSequence::~MultiPartMessageSequence()
{
    heldByAll -= _held;
}

void MultiPartMessageSequence::reserve(std::size_t size)
{
    if (size <= _held)
        return;
    // Doubling keeps the copies of a message that arrives in many small parts few; never
    // beyond the message's own size.
    const std::size_t target = std::min(_total, std::max(size, 2 * _held));
    const std::size_t more = target - _held;
    std::size_t before = heldByAll.load();
    do {
        if (before + more > MAX_HELD_BYTES)
            throw MultiPartException(_key, MULTIPART_MEMORY_FULL);
    } while (!heldByAll.compare_exchange_weak(before, before + more));
    try {
        _buffer.reserve(target);
    } catch (const std::bad_alloc&) {
        heldByAll -= more;
        throw MultiPartException(_key, MULTIPART_MEMORY_FULL);
    }
    _held = target;
}

unsigned int MultiPartMessageSequence::keyOf(const MessageHeader& header)
{
    unsigned int session = header.hasSessionNumber() ? header.getSessionNumber() : 0;
    return session * 65536u + header.getMultipartStartSequenceNumber();
}

std::size_t MultiPartMessageSequence::multipartFieldOffset(const MessageHeader& header, const bytes& part)
{
    const unsigned int key = keyOf(header);
    std::size_t offset = BASIC_HEADER;
    if (header.isErrorMessage()) {
        if (part.size() < BASIC_HEADER + 4)
            throw MultiPartException(key, MULTIPART_BAD_HEADER);
        std::size_t count = (static_cast<std::size_t>(part[27]) << 8) | part[28];
        if (count < 2)
            throw MultiPartException(key, MULTIPART_BAD_HEADER);
        offset += 2 + 2 + 2 * (count / 2 - 1) + 2; // code, count, characters, terminator
    }
    std::size_t expected = offset + MULTIPART_FIELD + (header.hasSessionNumber() ? 2 : 0);
    if (!header.isMultipartMessage() || header.getHeaderLength() != expected || expected > part.size() ||
        header.getMessageLength() != part.size())
        throw MultiPartException(key, MULTIPART_BAD_HEADER);
    return offset;
}

MultiPartMessageSequence::MultiPartMessageSequence(const MessageHeader& header, const bytes& part,
                                                   std::size_t maxSize, Clock::time_point now)
    : _key(keyOf(header)), _start(header.getMultipartStartSequenceNumber()), _lastActivity(now)
{
    const std::size_t fieldAt = multipartFieldOffset(header, part);
    const std::size_t headerLength = header.getHeaderLength();
    const unsigned long long newHeaderLength = headerLength - MULTIPART_FIELD;
    const unsigned long long total = newHeaderLength + header.getMultipartBytesRemaining();
    const unsigned long long data = part.size() - headerLength;
    if (total > maxSize)
        throw MultiPartException(_key, MULTIPART_TOO_LARGE);
    if (data > header.getMultipartBytesRemaining())
        throw MultiPartException(_key, MULTIPART_DATA_TOO_LARGE);

    _total = static_cast<std::size_t>(total);
    reserve(part.size() - MULTIPART_FIELD);
    // The part without its multi-part field: basic header and error part, then the session
    // number (if any) and the data.
    _buffer.assign(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(fieldAt));
    _buffer.insert(_buffer.end(), part.begin() + static_cast<std::ptrdiff_t>(fieldAt + MULTIPART_FIELD), part.end());

    // A fresh basic header: version, header length, message length, addresses, id, flags.
    bytes fresh;
    fresh.push_back(MessageHeader::VERSION);
    fresh.push_back(static_cast<unsigned char>(newHeaderLength));
    putU32(fresh, static_cast<unsigned int>(total));
    header.getSourceAddress().encode(fresh);
    header.getDestinationAddress().encode(fresh);
    putU16(fresh, header.getMessageId());
    putU16(fresh, static_cast<unsigned short>(header.getFlags() & ~FLAG_MULTIPART));
    std::memcpy(_buffer.data(), fresh.data(), fresh.size());
}

bool MultiPartMessageSequence::addDataToMessage(const MessageHeader& header, const bytes& part,
                                                Clock::time_point now)
{
    multipartFieldOffset(header, part);
    const std::size_t data = part.size() - header.getHeaderLength();
    if (data > _total - _buffer.size())
        throw MultiPartException(_key, MULTIPART_DATA_TOO_LARGE);
    if (data == 0)
        return isComplete();
    reserve(_buffer.size() + data);
    _buffer.insert(_buffer.end(), part.begin() + static_cast<std::ptrdiff_t>(header.getHeaderLength()), part.end());
    _lastActivity = now;
    return isComplete();
}

const bytes& MultiPartMessageSequence::getfinalBuffer() const
{
    if (!isComplete())
        throw MultiPartException(_key, MULTIPART_INCOMPLETE);
    return _buffer;
}

void MultiPartMessageHandler::sendMessage(MultiPartNode* node, const ZynbusMessage& message)
{
    bytes work;
    message.encode(work);
    const std::size_t messageHeaderLength = message.getHeader().getHeaderLength();
    const unsigned long long payloadLength = work.size() - messageHeaderLength;

    // The start sequence number is the one the first part's header will carry.
    bytes probe;
    message.getHeader().encode(probe);
    MessageHeader partHeader(probe);
    const unsigned short start = static_cast<unsigned short>(partHeader.getSequenceNumber() + 1);
    partHeader.setFlags(static_cast<Flags>(partHeader.getFlags() | FLAG_MULTIPART));

    const unsigned long long maxSize = node->getMaxMessageSize();
    const unsigned long long headerLength = partHeader.getHeaderLength();
    if (maxSize <= headerLength)
        throw NetworkExceptionImpl("Maximum message size leaves no room for a part");
    const unsigned long long partSize = maxSize - headerLength;

    unsigned long long remaining = payloadLength;
    std::size_t offset = messageHeaderLength;
    while (remaining != 0) {
        const unsigned long long data = std::min(remaining, partSize);
        partHeader.setMultipart(start, static_cast<unsigned int>(remaining));
        partHeader.setMessageLength(static_cast<unsigned int>(headerLength + data));
        bytes part;
        part.reserve(static_cast<std::size_t>(headerLength + data));
        partHeader.encode(part);
        part.insert(part.end(), work.begin() + static_cast<std::ptrdiff_t>(offset),
                    work.begin() + static_cast<std::ptrdiff_t>(offset + data));
        node->writePart(part);
        remaining -= data;
        offset += static_cast<std::size_t>(data);
    }
}

Vorn::PeriodicTrace& MultiPartMessageHandler::refusalTrace()
{
    // Never destroyed: peers' threads trace until the process ends.
    static Vorn::PeriodicTrace* trace = new Vorn::PeriodicTrace(TRACE_PERIOD, stdout, 1);
    return *trace;
}

MultiPartMessageHandler::MultiPartMessageHandler() : _clock(&Clock::now)
{
    std::lock_guard<std::mutex> lock(handlersMutex());
    handlers().insert(this);
}

MultiPartMessageHandler::~MultiPartMessageHandler()
{
    std::lock_guard<std::mutex> lock(handlersMutex());
    handlers().erase(this);
    _sequences.clear();
}

void MultiPartMessageHandler::expireStale(Clock::time_point now)
{
    for (auto it = _sequences.begin(); it != _sequences.end();) {
        if (now - it->second->getLastActivity() > SEQUENCE_TIMEOUT)
            it = _sequences.erase(it);
        else
            ++it;
    }
}

void MultiPartMessageHandler::expireStale()
{
    const Clock::time_point now = _clock();
    std::lock_guard<std::mutex> lock(handlersMutex());
    expireStale(now);
}

void MultiPartMessageHandler::clear()
{
    std::lock_guard<std::mutex> lock(handlersMutex());
    _sequences.clear();
}

std::size_t MultiPartMessageHandler::getOpenSequenceCount() const
{
    std::lock_guard<std::mutex> lock(handlersMutex());
    return _sequences.size();
}

std::size_t MultiPartMessageHandler::getHeldBytes() const
{
    std::lock_guard<std::mutex> lock(handlersMutex());
    return heldBytes();
}

std::size_t MultiPartMessageHandler::heldBytes() const
{
    std::size_t held = 0;
    for (const auto& open : _sequences)
        held += open.second->getBufferSize();
    return held;
}

void MultiPartMessageHandler::makeRoom()
{
    while (_sequences.size() >= MAX_OPEN_SEQUENCES) {
        auto oldest = std::min_element(_sequences.begin(), _sequences.end(), [](const auto& a, const auto& b) {
            return a.second->getLastActivity() < b.second->getLastActivity();
        });
        _sequences.erase(oldest);
    }
}

bool MultiPartMessageHandler::makeWay()
{
    MultiPartMessageHandler* most = nullptr;
    std::size_t mostHeld = heldBytes();
    for (MultiPartMessageHandler* other : handlers()) {
        if (other == this)
            continue;
        const std::size_t held = other->heldBytes();
        if (held > mostHeld) {
            most = other;
            mostHeld = held;
        }
    }
    if (!most)
        return false;
    auto oldest = std::min_element(most->_sequences.begin(), most->_sequences.end(), [](const auto& a, const auto& b) {
        return a.second->getLastActivity() < b.second->getLastActivity();
    });
    most->_sequences.erase(oldest);
    return true;
}

template <class Step>
void MultiPartMessageHandler::withRoom(Step step)
{
    for (;;) {
        try {
            step();
            return;
        } catch (const MultiPartException& e) {
            // Each turn releases a sequence of another handler: the turns end.
            if (e.what() != std::string(MULTIPART_MEMORY_FULL) || !makeWay())
                throw;
        }
    }
}

void MultiPartMessageHandler::handleMessage(MultiPartNode* node, const MessageHeader& header, const bytes& part)
{
    const Clock::time_point now = _clock();
    const unsigned int key = MultiPartMessageSequence::keyOf(header);
    bytes complete;
    {
        std::lock_guard<std::mutex> lock(handlersMutex());
        expireStale(now);
        std::string refusal;
        try {
            auto open = _sequences.find(key);
            if (open != _sequences.end()) {
                if (!follows(header.getSequenceNumber(), open->second->getStartSequenceNumber()))
                    throw MultiPartException(key, MULTIPART_SEQUENCE_ERROR);
                const std::shared_ptr<MultiPartMessageSequence> sequence = open->second;
                bool full = false;
                withRoom([&] { full = sequence->addDataToMessage(header, part, now); });
                if (!full)
                    return;
                complete = sequence->getfinalBuffer();
                _sequences.erase(key);
            } else {
                if (header.getSequenceNumber() != header.getMultipartStartSequenceNumber())
                    return; // a later part whose first part never arrived
                std::shared_ptr<MultiPartMessageSequence> sequence;
                withRoom([&] {
                    sequence = std::make_shared<MultiPartMessageSequence>(header, part, MAX_REASSEMBLED_SIZE, now);
                });
                if (!sequence->isComplete()) {
                    makeRoom();
                    _sequences[key] = sequence;
                    return;
                }
                complete = sequence->getfinalBuffer();
            }
        } catch (const MultiPartException& e) {
            refusal = e.what();
            _sequences.erase(e.getKey());
        } catch (const std::bad_alloc&) {
            refusal = MULTIPART_TOO_LARGE;
            _sequences.erase(key);
        }
        if (!refusal.empty()) {
            // A peer can send refused parts without end: the line is said once a period.
            refusalTrace().trace(refusal, refusal, now);
            return;
        }
    }
    node->onReassembledMessage(complete);
}

} // namespace zynbuslibrary
