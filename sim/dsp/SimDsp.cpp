#include "sim/dsp/SimDsp.h"

#include <chrono>
#include <optional>

#include "sim/dsp/Wire.h"

namespace simdsp {

std::string RecordedRequest::Text() const
{
    std::string text;
    for (uint8_t b : payload) {
        if (b == 0)
            break;
        text += static_cast<char>(b);
    }
    return text;
}

SimDsp::SimDsp() : _thread([this] { Run(); }) {}

SimDsp::~SimDsp()
{
    Stop();
}

void SimDsp::SetReplySink(ReplySink sink)
{
    std::lock_guard<std::mutex> lock(_sinkMutex);
    _sink = std::move(sink);
}

void SimDsp::Receive(const char* frame, size_t length)
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (_stopping)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
    // With nothing before it, no fault waiting and no step after each request, the frame is
    // answered on the caller's thread: the order is the same and no thread is woken.
    if (_frames.empty() && !_handling && _faults.empty() && !_afterRequest) {
        const Frame parsed(bytes, length);
        const Taken taken = Take(parsed);
        _handling = true;
        lock.unlock();
        if (parsed.wellFormed)
            Answer(parsed, nullptr, taken.nothingHeld);
        lock.lock();
        // A step set meanwhile follows this request, as on the reply thread.
        RunStep(lock);
        _handling = false;
        // Frames that came meanwhile are the reply thread's.
        if (!_frames.empty())
            _work.notify_one();
        return;
    }
    _frames.emplace_back(bytes, bytes + length);
    _work.notify_one();
}

void SimDsp::SendRaw(const std::vector<uint8_t>& bytes)
{
    Emit(bytes, {});
}

void SimDsp::Stop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
        _changed.notify_all();
        _work.notify_all();
    }
    if (_thread.joinable())
        _thread.join();
}

void SimDsp::InjectFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _faults.push_back(fault);
}

std::vector<RecordedRequest> SimDsp::Requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests.items();
}

size_t SimDsp::RequestCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _taken;
}

void SimDsp::ClearRequests()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.clear();
    _taken = 0;
}

bool SimDsp::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    ++_watchers;
    const bool reached =
        _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _taken >= count; });
    --_watchers;
    return reached;
}

void SimDsp::SetRecording(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.setOn(on);
}

bool SimDsp::SleepFor(int milliseconds)
{
    std::unique_lock<std::mutex> lock(_mutex);
    ++_watchers;
    const bool stopping =
        _changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return _stopping; });
    --_watchers;
    return !stopping;
}

void SimDsp::Run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _work.wait(lock, [&] { return _stopping || (!_frames.empty() && !_handling); });
        if (_stopping)
            return;
        const std::vector<uint8_t> bytes = std::move(_frames.front());
        _frames.pop_front();
        const Frame frame(bytes.data(), bytes.size());
        Taken taken = Take(frame);
        _handling = true;
        lock.unlock();
        if (frame.wellFormed)
            Answer(frame, taken.fault ? &*taken.fault : nullptr, taken.nothingHeld);
        lock.lock();
        RunStep(lock);
        _handling = false;
    }
}

SimDsp::Frame::Frame(const uint8_t* frame, size_t frameLength) : bytes(frame), length(frameLength)
{
    // The address runs up to the first byte with its top bit set: the request type.
    while (addressLength < length && !(bytes[addressLength] & 0x80))
        ++addressLength;
    if (length - addressLength >= 7) {
        ByteReader header(bytes + addressLength, 7);
        type = header.u8();
        size = header.u32();
        serial = header.u16();
        payload = bytes + addressLength + 7;
        payloadLength = length - addressLength - 7;
        wellFormed = payloadLength == size;
    }
}

RecordedRequest SimDsp::Frame::Recorded() const
{
    RecordedRequest request;
    request.frame.assign(bytes, bytes + length);
    request.address.assign(bytes, bytes + addressLength);
    request.type = type;
    request.serial = serial;
    request.size = size;
    if (payload)
        request.payload.assign(payload, payload + payloadLength);
    request.wellFormed = wellFormed;
    return request;
}

SimDsp::Taken SimDsp::Take(const Frame& frame)
{
    Taken taken;
    ++_taken;
    if (_requests.on())
        _requests.add(frame.Recorded());
    if (_watchers > 0)
        _changed.notify_all();
    // A frame that does not add up is ignored, as the DSP's framework would: only an answer
    // takes a fault.
    if (frame.wellFormed && !_faults.empty()) {
        taken.fault = std::move(_faults.front());
        _faults.pop_front();
    }
    // Only an answer holds bytes back, and answers are made one at a time: what is held now
    // is what this answer finds.
    taken.nothingHeld = _held.empty();
    return taken;
}

void SimDsp::RunStep(std::unique_lock<std::mutex>& lock)
{
    if (!_afterRequest)
        return;
    std::function<void()> step = _afterRequest;
    lock.unlock();
    step();
    lock.lock();
}

void SimDsp::SetAfterRequest(std::function<void()> step)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _afterRequest = std::move(step);
}

void SimDsp::Answer(const Frame& frame, const Fault* fault, bool nothingHeld)
{
    // The answer's header goes in front of its payload once the payload's size is known.
    constexpr size_t kHeader = 7;
    ByteWriter& out = _answer;
    out.bytes.assign(kHeader, 0);
    uint8_t type = _framework.Handle(frame.bytes, frame.addressLength, frame.type, frame.payload,
                                     frame.payloadLength, out);
    uint16_t serial = frame.serial;
    std::vector<size_t> runs;
    std::vector<uint8_t> prefix;
    if (fault) {
        switch (fault->kind) {
        case Fault::kNone:
            break;
        case Fault::kSilence:
            return;
        case Fault::kFailure:
            out.bytes.resize(kHeader);
            out.text(fault->reason);
            type = 0x9E;
            break;
        case Fault::kWrongType:
            out.bytes.resize(kHeader);
            out.bytes.insert(out.bytes.end(), fault->payload.begin(), fault->payload.end());
            type = fault->type;
            break;
        case Fault::kWrongSerial:
            serial = static_cast<uint16_t>(serial + 1);
            break;
        case Fault::kLate:
            if (!SleepFor(fault->delayMs))
                return;
            break;
        case Fault::kJunk:
            prefix = fault->bytes;
            break;
        case Fault::kBadHeader: {
            ByteWriter w;
            w.u8(0xAC);
            w.u32(0);
            w.u16(serial);
            Emit(w.bytes, {});
            return;
        }
        case Fault::kSplit:
            runs = fault->runs;
            break;
        case Fault::kHoldForNext:
            break;
        }
    }

    const uint32_t size = static_cast<uint32_t>(out.bytes.size() - kHeader);
    uint8_t* header = out.bytes.data();
    header[0] = type;
    for (int i = 0; i < 4; ++i)
        header[1 + i] = static_cast<uint8_t>(size >> (8 * i));
    header[5] = static_cast<uint8_t>(serial);
    header[6] = static_cast<uint8_t>(serial >> 8);

    if (!fault && nothingHeld) {
        Deliver(out.bytes.data(), out.bytes.size(), runs);
        return;
    }
    std::vector<uint8_t> message = std::move(prefix);
    message.insert(message.end(), out.bytes.begin(), out.bytes.end());
    if (fault && fault->kind == Fault::kHoldForNext) {
        std::lock_guard<std::mutex> lock(_mutex);
        _held.insert(_held.end(), message.begin(), message.end());
        return;
    }
    Emit(std::move(message), runs);
}

void SimDsp::Emit(std::vector<uint8_t> bytes, const std::vector<size_t>& runs)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_held.empty()) {
            bytes.insert(bytes.begin(), _held.begin(), _held.end());
            _held.clear();
        }
    }
    Deliver(bytes.data(), bytes.size(), runs);
}

void SimDsp::Deliver(const uint8_t* bytes, size_t length, const std::vector<size_t>& runs)
{
    std::lock_guard<std::mutex> sinkLock(_sinkMutex);
    if (!_sink)
        return;
    ReplySink& sink = _sink;
    size_t offset = 0;
    size_t run = 0;
    while (offset < length) {
        size_t n = run < runs.size() ? runs[run++] : kMaxRun;
        if (n == 0 || n > kMaxRun)
            n = kMaxRun;
        if (n > length - offset)
            n = length - offset;
        sink(reinterpret_cast<const char*>(bytes + offset), n);
        offset += n;
    }
}

}
