#include "sim/dsp/SimDsp.h"

#include <chrono>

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
        _handling = true;
        lock.unlock();
        Handle(std::vector<uint8_t>(bytes, bytes + length));
        lock.lock();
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
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _taken >= count; });
}

void SimDsp::SetRecording(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.setOn(on);
}

bool SimDsp::SleepFor(int milliseconds)
{
    std::unique_lock<std::mutex> lock(_mutex);
    return !_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return _stopping; });
}

void SimDsp::Run()
{
    for (;;) {
        std::vector<uint8_t> frame;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _work.wait(lock, [&] { return _stopping || (!_frames.empty() && !_handling); });
            if (_stopping)
                return;
            frame = std::move(_frames.front());
            _frames.pop_front();
            _handling = true;
        }
        Handle(frame);
        std::lock_guard<std::mutex> lock(_mutex);
        _handling = false;
    }
}

void SimDsp::Handle(const std::vector<uint8_t>& frame)
{
    RecordedRequest request;
    request.frame = frame;
    size_t i = 0;
    while (i < frame.size() && !(frame[i] & 0x80))
        ++i;
    request.address.assign(frame.begin(), frame.begin() + static_cast<long>(i));
    if (frame.size() - i >= 7) {
        ByteReader header(frame.data() + i, 7);
        request.type = header.u8();
        request.size = header.u32();
        request.serial = header.u16();
        i += 7;
        request.payload.assign(frame.begin() + static_cast<long>(i), frame.end());
        request.wellFormed = request.payload.size() == request.size;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_taken;
        if (_requests.on())
            _requests.add(request);
        _changed.notify_all();
    }
    // A frame that does not add up is ignored, as the DSP's framework would.
    if (request.wellFormed)
        Answer(request);
    std::function<void()> step;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        step = _afterRequest;
    }
    if (step)
        step();
}

void SimDsp::SetAfterRequest(std::function<void()> step)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _afterRequest = std::move(step);
}

void SimDsp::Answer(const RecordedRequest& request)
{
    Fault fault;
    bool faulty = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_faults.empty()) {
            fault = _faults.front();
            _faults.pop_front();
            faulty = true;
        }
    }

    Reply reply = _framework.Handle(request.address, request.type, request.payload.data(), request.payload.size());
    uint16_t serial = request.serial;
    std::vector<size_t> runs;
    std::vector<uint8_t> prefix;
    if (faulty) {
        switch (fault.kind) {
        case Fault::kNone:
            break;
        case Fault::kSilence:
            return;
        case Fault::kFailure: {
            ByteWriter w;
            w.text(fault.reason);
            reply = Reply{0x9E, w.bytes};
            break;
        }
        case Fault::kWrongType:
            reply = Reply{fault.type, fault.payload};
            break;
        case Fault::kWrongSerial:
            serial = static_cast<uint16_t>(serial + 1);
            break;
        case Fault::kLate:
            if (!SleepFor(fault.delayMs))
                return;
            break;
        case Fault::kJunk:
            prefix = fault.bytes;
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
            runs = fault.runs;
            break;
        case Fault::kHoldForNext:
            break;
        }
    }

    ByteWriter message;
    message.bytes = prefix;
    message.u8(reply.type);
    message.u32(static_cast<uint32_t>(reply.payload.size()));
    message.u16(serial);
    message.bytes.insert(message.bytes.end(), reply.payload.begin(), reply.payload.end());

    if (faulty && fault.kind == Fault::kHoldForNext) {
        std::lock_guard<std::mutex> lock(_mutex);
        _held.insert(_held.end(), message.bytes.begin(), message.bytes.end());
        return;
    }
    Emit(std::move(message.bytes), runs);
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
    std::lock_guard<std::mutex> sinkLock(_sinkMutex);
    if (!_sink)
        return;
    ReplySink& sink = _sink;
    size_t offset = 0;
    size_t run = 0;
    while (offset < bytes.size()) {
        size_t n = run < runs.size() ? runs[run++] : kMaxRun;
        if (n == 0 || n > kMaxRun)
            n = kMaxRun;
        if (n > bytes.size() - offset)
            n = bytes.size() - offset;
        sink(reinterpret_cast<const char*>(bytes.data() + offset), n);
        offset += n;
    }
}

}
