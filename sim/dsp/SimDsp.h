#pragma once
// The far end of one DSP's byte port: takes the frames the module browser writes, has the
// module framework answer them, and sends each answer from its own thread in runs of at
// most 128 bytes. Records the requests it takes (the newest kRecordLimit, or none once told
// not to) and can be told to misbehave.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/Record.h"
#include "sim/dsp/ModuleFramework.h"
#include "sim/dsp/Wire.h"

namespace simdsp {

// One request as it arrived.
struct RecordedRequest {
    std::vector<uint8_t> frame;    // every byte of the transfer
    std::vector<uint8_t> address;  // destination address bytes
    uint8_t type = 0;
    uint16_t serial = 0;
    uint32_t size = 0;
    std::vector<uint8_t> payload;
    bool wellFormed = false;  // address, header and payload add up to the transfer

    // The first NUL-terminated text of the payload.
    std::string Text() const;
};

// What to do instead of answering one request normally.
struct Fault {
    enum Kind {
        kNone,         // the normal answer (keeps later faults for later requests)
        kSilence,      // no answer at all
        kFailure,      // a failure response carrying `reason`
        kWrongType,    // an answer of type `type` with `payload`, the request's serial number
                       // (also any custom answer)
        kWrongSerial,  // the right answer with the serial number plus one
        kLate,         // the right answer after `delayMs`
        kJunk,         // `bytes` in front of the right answer, in the same run
        kBadHeader,    // a header of type 0xAC instead of the answer
        kSplit,        // the right answer cut into runs of the sizes in `runs`
        kHoldForNext,  // the right answer held back and sent in one run with the next answer
    };

    Kind kind = kSilence;
    std::string reason = "Injected failure";
    uint8_t type = 0x9D;
    std::vector<uint8_t> payload;
    int delayMs = 0;
    std::vector<uint8_t> bytes;
    std::vector<size_t> runs;

    static Fault None()
    {
        Fault f;
        f.kind = kNone;
        return f;
    }
    static Fault Silence() { return Fault{}; }
    static Fault Failure(std::string why)
    {
        Fault f;
        f.kind = kFailure;
        f.reason = std::move(why);
        return f;
    }
    static Fault WrongType(uint8_t replyType, std::vector<uint8_t> replyPayload = {})
    {
        Fault f;
        f.kind = kWrongType;
        f.type = replyType;
        f.payload = std::move(replyPayload);
        return f;
    }
    // An answer of any type and payload, in place of the framework's.
    static Fault Custom(uint8_t replyType, std::vector<uint8_t> replyPayload)
    {
        return WrongType(replyType, std::move(replyPayload));
    }
    static Fault WrongSerial()
    {
        Fault f;
        f.kind = kWrongSerial;
        return f;
    }
    static Fault Late(int milliseconds)
    {
        Fault f;
        f.kind = kLate;
        f.delayMs = milliseconds;
        return f;
    }
    static Fault Junk(std::vector<uint8_t> junk)
    {
        Fault f;
        f.kind = kJunk;
        f.bytes = std::move(junk);
        return f;
    }
    static Fault BadHeader()
    {
        Fault f;
        f.kind = kBadHeader;
        return f;
    }
    static Fault Split(std::vector<size_t> sizes)
    {
        Fault f;
        f.kind = kSplit;
        f.runs = std::move(sizes);
        return f;
    }
    static Fault HoldForNext()
    {
        Fault f;
        f.kind = kHoldForNext;
        return f;
    }
};

class SimDsp {
public:
    static constexpr size_t kMaxRun = 128;
    using ReplySink = std::function<void(const char* data, size_t length)>;

    SimDsp();
    ~SimDsp();
    SimDsp(const SimDsp&) = delete;
    SimDsp& operator=(const SimDsp&) = delete;

    // Where the reply runs go; called on the thread that handles the request. Once this returns, the sink it
    // replaced is no longer running or called.
    void SetReplySink(ReplySink sink);
    // One transfer from the browser: one frame. Handled in order: on the caller's thread
    // when nothing else is waiting, no fault is injected and no step follows each request,
    // else on the reply thread.
    void Receive(const char* frame, size_t length);
    // Sends bytes of the caller's own as one or more runs, in turn with the answers.
    void SendRaw(const std::vector<uint8_t>& bytes);
    // Stops and joins the reply thread; later frames are ignored.
    void Stop();

    ModuleFramework& Framework() { return _framework; }
    // Runs on the reply thread after every request answered: the DSP's own processing
    // between two requests (a measuring module's progress, say).
    void SetAfterRequest(std::function<void()> step);

    // Each injected fault applies to one of the next requests, in the order injected.
    void InjectFault(const Fault& fault);
    // The requests recorded since the last ClearRequests (the newest kRecordLimit).
    std::vector<RecordedRequest> Requests() const;
    // The requests taken since the last ClearRequests, recorded or not.
    size_t RequestCount() const;
    void ClearRequests();
    // Waits until at least `count` requests were taken; false after `timeoutMs`.
    bool WaitForRequests(size_t count, int timeoutMs) const;
    // On by default; a long-running unit turns it off so that nothing grows.
    void SetRecording(bool on);
    static constexpr size_t kRecordLimit = 16384;

private:
    // One frame as it arrived, read in place.
    struct Frame {
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        size_t addressLength = 0;
        uint8_t type = 0;
        uint16_t serial = 0;
        uint32_t size = 0;
        const uint8_t* payload = nullptr;
        size_t payloadLength = 0;
        bool wellFormed = false;

        Frame(const uint8_t* frame, size_t frameLength);
        RecordedRequest Recorded() const;
    };

    // What a frame takes as its handling starts: its fault, if one waits, and whether an
    // answer is held back.
    struct Taken {
        std::optional<Fault> fault;
        bool nothingHeld = false;
    };

    void Run();
    // Counts and records a frame and takes its fault; caller holds the mutex.
    Taken Take(const Frame& frame);
    // The step after each request, when there is one: run with `lock` (on the mutex)
    // released meanwhile.
    void RunStep(std::unique_lock<std::mutex>& lock);
    // The normal answer, built in place; `fault` (null for none) changes it. With nothing
    // held back it goes straight to the sink.
    void Answer(const Frame& frame, const Fault* fault, bool nothingHeld);
    void Emit(std::vector<uint8_t> bytes, const std::vector<size_t>& runs);
    // Hands bytes to the sink in runs: of the sizes in `runs`, then of at most kMaxRun.
    void Deliver(const uint8_t* bytes, size_t length, const std::vector<size_t>& runs);
    bool SleepFor(int milliseconds);

    ModuleFramework _framework;
    mutable std::mutex _mutex;
    // Request counts and stopping, for those who wait on them.
    mutable std::condition_variable _changed;
    // Threads waiting on _changed: a request taken with none wakes no one.
    mutable int _watchers = 0;
    // Frames for the reply thread, and stopping: signalled only when it has work, so that a
    // frame answered on its writer's thread wakes no one.
    std::condition_variable _work;
    std::deque<std::vector<uint8_t>> _frames;
    std::deque<Fault> _faults;
    sim::Record<RecordedRequest, kRecordLimit> _requests;
    size_t _taken = 0;
    std::vector<uint8_t> _held;
    // The answer being built: used by the one frame being handled at a time.
    ByteWriter _answer;
    std::mutex _sinkMutex;  // held while a run is delivered, so replacing the sink waits for it
    ReplySink _sink;
    std::function<void()> _afterRequest;
    bool _stopping = false;
    // A frame is being handled, on the reply thread or on a caller's.
    bool _handling = false;
    std::thread _thread;
};

}
