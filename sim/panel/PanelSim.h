#pragma once
// A simulated front-panel controller on the far side of "/dev/ser3".
//
// It takes the panel's frames (LED set 0x86 with an LED number and code, the request
// 0xBF), keeps the last code of every LED and answers the request with its version
// reply, an alive reply, or nothing. Frames with a bad inverse or checksum are counted
// and dropped. Tests can also send any bytes of their own.
#include "platform/serial/PtyPeer.h"
#include "sim/Record.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class PanelSim {
public:
    enum class Answer { Version, Alive, Silent };

    PanelSim() = default;
    ~PanelSim();
    PanelSim(const PanelSim&) = delete;
    PanelSim& operator=(const PanelSim&) = delete;

    void start(const std::string& unitDevice = "/dev/ser3");
    void stop();

    void setAnswer(Answer answer);
    // Prints one line for every LED frame: "Panel LED <n> code 0x<code>".
    void setEcho(bool on);
    // Where the echoed lines go, with their LED; none: printed on the standard output.
    using EchoSink = std::function<void(unsigned int led, const std::string& line)>;
    void setEchoSink(EchoSink sink);
    void setVersion(std::uint8_t version);
    // Sends bytes to the unit as they stand.
    void sendRaw(const std::vector<std::uint8_t>& bytes);

    // The last code set for an LED (-1 when never set).
    int ledCode(std::uint8_t led) const;
    // The valid frames received, bytes as they came (the newest kFrameLimit).
    std::vector<std::vector<std::uint8_t>> frames() const;
    // On by default; a long-running unit turns it off so that nothing grows. Counting
    // and waiting go on either way.
    void setRecording(bool on);
    static constexpr std::size_t kFrameLimit = 16384;
    int requests() const;
    int badFrames() const;
    // Waits until `count` valid frames have come; false after `timeoutMs`.
    bool waitForFrames(std::size_t count, int timeoutMs) const;

private:
    void receive(const unsigned char* data, std::size_t length);
    void frameDone();

    platform::PtyPeer _peer;
    mutable std::mutex _mutex;
    Answer _answer = Answer::Version;
    std::uint8_t _version = 1;
    std::vector<std::uint8_t> _frame;
    std::map<std::uint8_t, std::uint8_t> _leds;
    Record<std::vector<std::uint8_t>, kFrameLimit> _frames;
    std::size_t _framesTaken = 0;
    int _requests = 0;
    int _bad = 0;
    bool _echo = false;
    EchoSink _echoSink;
};

}
