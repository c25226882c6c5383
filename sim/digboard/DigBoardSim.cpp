#include "sim/digboard/DigBoardSim.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace sim {

namespace {
constexpr std::uint32_t kFlashModeRegister = 0x400E0A00;
constexpr std::uint32_t kFlashCommandRegister = 0x400E0A04;
constexpr std::uint32_t kFlashStatusRegister = 0x400E0A08;
constexpr std::uint32_t kResetControl = 0x400E1400;
constexpr std::uint32_t kResetMode = 0x400E1408;
constexpr std::uint32_t kBootFromFlashBit = 1u << 1;
// Longest monitor command kept; longer garbage is cut.
constexpr std::size_t kMaxLine = 256;
// Pause between the status text and the prompt of a status read.
constexpr auto kPromptPause = std::chrono::milliseconds(2);

// A hexadecimal number at the start of `text`; false when there is none.
bool hexAt(const char* text, char** end, std::uint32_t& value)
{
    if (!std::isxdigit(static_cast<unsigned char>(*text)))
        return false;
    unsigned long v = std::strtoul(text, end, 16);
    value = static_cast<std::uint32_t>(v);
    return true;
}
}

const unsigned char DigBoardSim::kUpdateGuard[7] = {0x55, 0xAA, 0x46, 0x57, 0x55, 0x50, 0x44};

DigBoardSim::DigBoardSim()
    : flash_(kFlashSize, 0xFF)
    , gpnvm_(kBootFromFlashBit)
{
    std::memset(latch_, 0, sizeof latch_);
}

DigBoardSim::~DigBoardSim()
{
    stop();
}

void DigBoardSim::start(const std::string& unitDevice)
{
    peer_.open(unitDevice);
    peer_.start([this](const unsigned char* data, std::size_t length) { receive(data, length); });
}

void DigBoardSim::stop()
{
    peer_.close();
}

void DigBoardSim::receive(const unsigned char* data, std::size_t length)
{
    // Replies in order; a pause goes between two parts (status text, then prompt).
    std::vector<std::string> parts(1);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < length && !silent_; ++i) {
            unsigned char b = data[i];
            if (mode_ == Mode::Application) {
                std::vector<unsigned char> bytes;
                applicationByte(b, bytes);
                parts.back().append(bytes.begin(), bytes.end());
            } else if (b == '#') {
                std::string text;
                text.swap(line_);
                std::string later;
                monitorCommand(text, parts.back(), later);
                if (!later.empty()) {
                    parts.push_back(later);
                    parts.emplace_back();
                }
            } else if (line_.size() < kMaxLine) {
                line_ += static_cast<char>(b);
            }
        }
    }
    bool first = true;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!first)
            std::this_thread::sleep_for(kPromptPause);
        peer_.send(part);
        first = false;
    }
}

void DigBoardSim::applicationByte(unsigned char b, std::vector<unsigned char>& reply)
{
    frame_.push_back(b);
    if (frame_.size() == 1)
        return;
    if (frame_.size() == 2) {
        if (frame_[1] != 0xFF - frame_[0]) {
            // Not a pair: the byte may start the next request.
            frame_.erase(frame_.begin());
            return;
        }
        switch (frame_[0]) {
        case 0x80:
            ++aliveQueries_;
            recordApplicationFrame();
            if (strayAlive_)
                reply = {0x3E};
            else
                reply = {0xC0, 0x3F};
            break;
        case 0xBF: {
            ++versionQueries_;
            recordApplicationFrame();
            unsigned sum = 0xFF + 0x00 + appVersion_ + 0x00 + (badVersionChecksum_ ? 1 : 0);
            reply = {0xFF, 0x00, appVersion_, 0x00, static_cast<unsigned char>(sum >> 8),
                     static_cast<unsigned char>(sum)};
            break;
        }
        case 0x8A:   // mute
        case 0x8B:   // unmute
            recordApplicationFrame();
            applicationReply(frame_[0], reply);
            break;
        case 0xBD:
            return;   // the guard sequence and the checksum follow
        default:
            if (valueCommand(frame_[0]))
                return;   // one value byte and the checksum follow
            break;
        }
        frame_.clear();
        return;
    }
    if (frame_[0] != 0xBD) {
        if (frame_.size() < 5)
            return;
        unsigned sum = (0xFF + static_cast<signed char>(frame_[2])) & 0xFFFF;
        if (frame_[3] == (sum >> 8) && frame_[4] == (sum & 0xFF)) {
            recordApplicationFrame();
            applicationReply(frame_[0], reply);
        }
        frame_.clear();
        return;
    }
    if (frame_.size() < 11)
        return;
    ++updateRequests_;
    unsigned sum = 0;
    bool guard = true;
    for (std::size_t i = 0; i < 9; ++i) {
        sum += frame_[i];
        if (i >= 2 && frame_[i] != kUpdateGuard[i - 2])
            guard = false;
    }
    bool checksum = frame_[9] == ((sum >> 8) & 0xFF) && frame_[10] == (sum & 0xFF);
    frame_.clear();
    if (!guard || !checksum || ignoreUpdate_)
        return;
    reply = {0xFD, 0x02};
    // The application clears its boot-from-flash bit and restarts into the monitor.
    gpnvm_ &= ~kBootFromFlashBit;
    mode_ = Mode::Monitor;
    terminal_ = true;
    line_.clear();
}

bool DigBoardSim::valueCommand(unsigned char command)
{
    switch (command) {
    case 0x82:   // sample rate
    case 0x83:   // AES master clock
    case 0x84:   // converter clock
    case 0x8C:   // input sensitivities
    case 0x8D:
    case 0x8E:
    case 0x8F:   // sample-rate converter
        return true;
    default:
        return false;
    }
}

void DigBoardSim::recordApplicationFrame()
{
    appFrames_.add(frame_);
    ++appFramesTaken_;
}

void DigBoardSim::applicationReply(unsigned char command, std::vector<unsigned char>& reply)
{
    if (!answerCommands_)
        return;
    unsigned char response = static_cast<unsigned char>(command + 0x40);
    reply.push_back(response);
    reply.push_back(static_cast<unsigned char>(response ^ 0xFF));
}

void DigBoardSim::monitorCommand(const std::string& text, std::string& reply, std::string& later)
{
    commands_.add(text);
    if (silentAfter_ == 0) {
        silent_ = true;
        return;
    }
    if (silentAfter_ > 0)
        --silentAfter_;

    const std::string prompt = terminal_ ? "\n\r>" : "";
    if (text.empty()) {
        reply += "\n\r>";
        return;
    }
    char letter = text[0];
    const char* args = text.c_str() + 1;
    char* end = nullptr;
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    switch (letter) {
    case 'T':
        terminal_ = true;
        reply += "\n\r>";
        return;
    case 'N':
        terminal_ = false;
        reply += "\n\r";
        return;
    case 'W':
        if (hexAt(args, &end, address) && *end == ',' && hexAt(end + 1, &end, value)) {
            writeRegister(address, value);
            if (address == kResetControl && mode_ == Mode::Application)
                return;   // the microcontroller restarted: no prompt
        }
        reply += prompt;
        return;
    case 'w':
        if (!hexAt(args, &end, address) || *end != ',') {
            reply += prompt;
            return;
        }
        value = readWord(address);
        if (terminal_) {
            char textValue[16];
            std::snprintf(textValue, sizeof textValue, "0x%08x", value);
            reply += "\n\r";
            reply += textValue;
            later += "\n\r>";
        } else {
            for (int i = 0; i < 4; ++i)
                reply += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return;
    default:
        reply += prompt;
        return;
    }
}

void DigBoardSim::writeRegister(std::uint32_t address, std::uint32_t value)
{
    if (address >= kFlashBase && address < kFlashBase + kFlashSize) {
        std::uint32_t offset = address - kFlashBase;
        if (offset % 4 != 0)
            return;
        for (int i = 0; i < 4; ++i)
            latch_[offset % kPageSize + i] = static_cast<unsigned char>(value >> (8 * i));
        return;
    }
    switch (address) {
    case kFlashCommandRegister: {
        if ((value >> 24) != 0x5A)
            return;
        unsigned command = value & 0xFF;
        unsigned argument = (value >> 8) & 0xFFFF;
        if (command == 0x01 || command == 0x03) {   // write page, erase and write page
            if (argument >= kFlashSize / kPageSize)
                return;
            std::size_t start = std::size_t(argument) * kPageSize;
            std::memcpy(&flash_[start], latch_, kPageSize);
            if (faultyByte_ && *faultyByte_ >= start && *faultyByte_ < start + kPageSize)
                flash_[*faultyByte_] = static_cast<unsigned char>(~flash_[*faultyByte_]);
            ++pageWrites_;
            busyLeft_ = busyPolls_;
        } else if (command == 0x0B && argument < 32) {   // set a non-volatile bit
            gpnvm_ |= 1u << argument;
            busyLeft_ = busyPolls_;
        } else if (command == 0x0C && argument < 32) {   // clear it
            gpnvm_ &= ~(1u << argument);
            busyLeft_ = busyPolls_;
        }
        return;
    }
    case kResetControl:
        if ((value >> 24) == 0xA5 && (value & 1))
            reset();
        return;
    case kFlashModeRegister:
    case kResetMode:
    default:
        return;
    }
}

std::uint32_t DigBoardSim::readWord(std::uint32_t address)
{
    if (address == kFlashStatusRegister) {
        ++statusPolls_;
        if (neverReady_)
            return 0;
        if (busyLeft_ > 0) {
            --busyLeft_;
            return 0;
        }
        return 1;
    }
    if (address >= kFlashBase && address + 4 <= kFlashBase + kFlashSize) {
        std::uint32_t offset = address - kFlashBase;
        return std::uint32_t(flash_[offset]) | std::uint32_t(flash_[offset + 1]) << 8
            | std::uint32_t(flash_[offset + 2]) << 16 | std::uint32_t(flash_[offset + 3]) << 24;
    }
    return 0;
}

void DigBoardSim::reset()
{
    ++resets_;
    frame_.clear();
    line_.clear();
    terminal_ = true;
    if (gpnvm_ & kBootFromFlashBit) {
        mode_ = Mode::Application;
        appVersion_ = versionAfterReset_;
    } else {
        mode_ = Mode::Monitor;
    }
}

void DigBoardSim::setAnswerCommands(bool answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answerCommands_ = answer;
}

void DigBoardSim::sendRaw(const std::vector<unsigned char>& bytes)
{
    peer_.send(bytes.data(), bytes.size());
}

std::vector<std::vector<unsigned char>> DigBoardSim::applicationFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return appFrames_.items();
}

bool DigBoardSim::waitForApplicationFrames(std::size_t count, int timeoutMs) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (appFramesTaken_ >= count)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void DigBoardSim::setMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
    if (mode == Mode::Application)
        gpnvm_ |= kBootFromFlashBit;
    else
        gpnvm_ &= ~kBootFromFlashBit;
    frame_.clear();
    line_.clear();
    terminal_ = true;
}

void DigBoardSim::setAppVersion(std::uint8_t version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    appVersion_ = version;
}

void DigBoardSim::setVersionAfterReset(std::uint8_t version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    versionAfterReset_ = version;
}

void DigBoardSim::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void DigBoardSim::setSilentAfterMonitorCommands(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silentAfter_ = count;
}

void DigBoardSim::setIgnoreUpdateRequest(bool ignore)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ignoreUpdate_ = ignore;
}

void DigBoardSim::setStrayAliveReply(bool stray)
{
    std::lock_guard<std::mutex> lock(mutex_);
    strayAlive_ = stray;
}

void DigBoardSim::setBadVersionChecksum(bool bad)
{
    std::lock_guard<std::mutex> lock(mutex_);
    badVersionChecksum_ = bad;
}

void DigBoardSim::setBusyPolls(int polls)
{
    std::lock_guard<std::mutex> lock(mutex_);
    busyPolls_ = polls;
}

void DigBoardSim::setFlashNeverReady(bool never)
{
    std::lock_guard<std::mutex> lock(mutex_);
    neverReady_ = never;
}

void DigBoardSim::setFaultyByte(std::optional<std::size_t> offset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faultyByte_ = offset;
}

void DigBoardSim::fillFlash(unsigned char value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::fill(flash_.begin(), flash_.end(), value);
}

DigBoardSim::Mode DigBoardSim::mode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

std::vector<unsigned char> DigBoardSim::flash() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_;
}

bool DigBoardSim::bootsFromFlash() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return (gpnvm_ & kBootFromFlashBit) != 0;
}

int DigBoardSim::pageWrites() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pageWrites_;
}

int DigBoardSim::aliveQueries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return aliveQueries_;
}

int DigBoardSim::versionQueries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return versionQueries_;
}

int DigBoardSim::updateRequests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return updateRequests_;
}

int DigBoardSim::statusPolls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statusPolls_;
}

int DigBoardSim::resets() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
}

std::vector<std::string> DigBoardSim::monitorCommands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_.items();
}

void DigBoardSim::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    appFrames_.setOn(on);
    commands_.setOn(on);
}

}
