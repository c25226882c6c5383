#include "sim/panel/PanelSim.h"

#include <cstdio>

#include <chrono>
#include <thread>

namespace sim {

namespace {

std::uint16_t checksum(const std::uint8_t* data, std::size_t length)
{
    std::uint16_t sum = 0x00FF;
    for (std::size_t i = 0; i < length; ++i)
        sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(data[i]));
    return sum;
}

// Total frame length of a request the panel knows; 0 for an unknown one.
std::size_t requestLength(std::uint8_t command)
{
    switch (command) {
    case 0x86:
        return 6;
    case 0xBF:
        return 2;
    default:
        return 0;
    }
}

}

PanelSim::~PanelSim()
{
    stop();
}

void PanelSim::start(const std::string& unitDevice)
{
    _peer.open(unitDevice);
    _peer.start([this](const unsigned char* data, std::size_t length) { receive(data, length); });
}

void PanelSim::stop()
{
    _peer.close();
}

void PanelSim::setAnswer(Answer answer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _answer = answer;
}

void PanelSim::setVersion(std::uint8_t version)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _version = version;
}

void PanelSim::sendRaw(const std::vector<std::uint8_t>& bytes)
{
    _peer.send(bytes.data(), bytes.size());
}

void PanelSim::receive(const unsigned char* data, std::size_t length)
{
    std::vector<std::uint8_t> reply;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (std::size_t i = 0; i < length; ++i) {
            _frame.push_back(data[i]);
            if (_frame.size() == 1) {
                if (requestLength(_frame[0]) == 0) {
                    ++_bad;
                    _frame.clear();
                }
                continue;
            }
            if (_frame.size() == 2 && _frame[1] != (_frame[0] ^ 0xFF)) {
                ++_bad;
                _frame.erase(_frame.begin());
                if (requestLength(_frame[0]) == 0)
                    _frame.clear();
                continue;
            }
            if (_frame.size() < requestLength(_frame[0]))
                continue;
            std::size_t n = _frame.size() - 4;
            if (_frame.size() > 2
                && checksum(&_frame[2], n) != static_cast<std::uint16_t>(_frame[2 + n] << 8 | _frame[3 + n])) {
                ++_bad;
                _frame.clear();
                continue;
            }
            _frames.add(_frame);
            ++_framesTaken;
            if (_frame[0] == 0x86) {
                _leds[_frame[2]] = _frame[3];
                if (_echo) {
                    char line[40];
                    std::snprintf(line, sizeof line, "Panel LED %u code 0x%02X", static_cast<unsigned>(_frame[2]),
                                  static_cast<unsigned>(_frame[3]));
                    if (_echoSink) {
                        _echoSink(_frame[2], line);
                    } else {
                        std::printf("%s\n", line);
                        std::fflush(stdout);
                    }
                }
            } else if (_frame[0] == 0xBF) {
                ++_requests;
                if (_answer == Answer::Version) {
                    std::uint8_t body[2] = {_version, 0};
                    std::uint16_t sum = checksum(body, 2);
                    reply.insert(reply.end(), {0xFF, 0x00, _version, 0x00, static_cast<std::uint8_t>(sum >> 8),
                                               static_cast<std::uint8_t>(sum)});
                } else if (_answer == Answer::Alive) {
                    reply.insert(reply.end(), {0xC0, 0x3F});
                }
            }
            _frame.clear();
        }
    }
    if (!reply.empty())
        _peer.send(reply.data(), reply.size());
}

void PanelSim::setEcho(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _echo = on;
}

void PanelSim::setEchoSink(EchoSink sink)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _echoSink = std::move(sink);
}

int PanelSim::ledCode(std::uint8_t led) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _leds.find(led);
    return it == _leds.end() ? -1 : it->second;
}

std::vector<std::vector<std::uint8_t>> PanelSim::frames() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _frames.items();
}

void PanelSim::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _frames.setOn(on);
}

int PanelSim::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

int PanelSim::badFrames() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _bad;
}

bool PanelSim::waitForFrames(std::size_t count, int timeoutMs) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_framesTaken >= count)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}
