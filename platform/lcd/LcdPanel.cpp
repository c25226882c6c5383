#include "platform/lcd/LcdPanel.h"

#include <cstdio>

namespace platform {
namespace lcd {

namespace {
const char kStateMagic[] = "LCDPANEL1";
constexpr std::size_t kMagicLength = sizeof(kStateMagic) - 1;
constexpr std::size_t kSettingsLength = 16;
}

Panel::Panel()
{
    powerUp();
}

void Panel::powerUp()
{
    displayOn_ = false;
    reverse_ = false;
    allOn_ = false;
    segmentReverse_ = false;
    commonReverse_ = false;
    bias7_ = false;
    startLine_ = 0;
    page_ = 0;
    column_ = 0;
    power_ = 0;
    ratio_ = 0;
    volume_ = 0x20;
    pendingTwoByte_ = 0;
}

void Panel::note(const char* line)
{
    traceInData_ = false;
    if (trace_)
        trace_->push_back(line);
}

void Panel::setReset(bool active)
{
    note(active ? "reset 1" : "reset 0");
    if (active)
        powerUp();
    reset_ = active;
}

void Panel::setA0(bool data)
{
    note(data ? "a0 1" : "a0 0");
    a0_ = data;
}

void Panel::receive(const std::uint8_t* bytes, std::size_t length)
{
    if (reset_)
        return;
    for (std::size_t i = 0; i < length; ++i) {
        if (a0_)
            data(bytes[i]);
        else
            command(bytes[i]);
    }
}

void Panel::receiveFrame(const std::uint8_t* bytes, std::size_t length)
{
    if (reset_)
        return;
    for (std::size_t start = 0; start < length; start += kWidth) {
        page_ = static_cast<int>(start / kWidth) % 9;
        column_ = 0;
        std::size_t run = length - start < static_cast<std::size_t>(kWidth) ? length - start : kWidth;
        receive(bytes + start, run);
    }
    if (frameObserver_)
        frameObserver_(*this);
}

void Panel::command(std::uint8_t byte)
{
    // The trace line is formatted only when someone follows the trace.
    if (trace_) {
        char text[16];
        std::snprintf(text, sizeof text, "cmd %02x", byte);
        note(text);
    } else {
        traceInData_ = false;
    }
    ++commands_;

    if (pendingTwoByte_) {
        if (pendingTwoByte_ == 0x81)
            volume_ = byte & 0x3F;
        pendingTwoByte_ = 0;
        return;
    }
    if (byte == 0x81 || byte == 0xAC || byte == 0xAD || byte == 0xF8) {
        pendingTwoByte_ = byte;
        return;
    }
    if (byte == 0xAE || byte == 0xAF)
        displayOn_ = byte == 0xAF;
    else if ((byte & 0xC0) == 0x40)
        startLine_ = byte & 0x3F;
    else if ((byte & 0xF0) == 0xB0)
        page_ = (byte & 0x0F) <= 8 ? (byte & 0x0F) : page_;
    else if ((byte & 0xF0) == 0x10)
        column_ = ((byte & 0x0F) << 4) | (column_ & 0x0F);
    else if ((byte & 0xF0) == 0x00)
        column_ = (column_ & 0xF0) | (byte & 0x0F);
    else if (byte == 0xA0 || byte == 0xA1)
        segmentReverse_ = byte == 0xA1;
    else if (byte == 0xA6 || byte == 0xA7)
        reverse_ = byte == 0xA7;
    else if (byte == 0xA4 || byte == 0xA5)
        allOn_ = byte == 0xA5;
    else if (byte == 0xA2 || byte == 0xA3)
        bias7_ = byte == 0xA3;
    else if (byte == 0xE2)
        powerUp();
    else if ((byte & 0xF0) == 0xC0)
        commonReverse_ = (byte & 0x08) != 0;
    else if ((byte & 0xF8) == 0x28)
        power_ = byte & 0x07;
    else if ((byte & 0xF8) == 0x20)
        ratio_ = byte & 0x07;
    // Anything else (no-operation, read-modify-write, test commands) changes nothing here.
}

void Panel::data(std::uint8_t byte)
{
    ++dataBytes_;
    if (trace_) {
        if (traceInData_) {
            trace_->back() = "data " + std::to_string(++traceDataRun_);
        } else {
            trace_->push_back("data 1");
            traceInData_ = true;
            traceDataRun_ = 1;
        }
    }
    // Page 8 is the controller's icon row, which this glass does not show.
    if (page_ < kPages && column_ < kColumns)
        ram_[page_ * kColumns + column_] = byte;
    if (column_ < kColumns)
        ++column_;
}

bool Panel::memory(int x, int y) const
{
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight)
        return false;
    return (ram_[(y / 8) * kColumns + x] >> (y % 8)) & 1;
}

bool Panel::shown(int x, int y) const
{
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight)
        return false;
    if (reset_ || !displayOn_)
        return false;
    if (allOn_)
        return true;
    return memory(x, (y + startLine_) % kHeight) != reverse_;
}

std::string Panel::toText() const
{
    std::string text;
    text.reserve(kHeight * (kWidth + 1));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            text += shown(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

std::string Panel::save() const
{
    std::string state(kStateMagic, kMagicLength);
    const std::uint8_t settings[kSettingsLength] = {
        static_cast<std::uint8_t>(reset_), static_cast<std::uint8_t>(a0_),
        static_cast<std::uint8_t>(displayOn_), static_cast<std::uint8_t>(reverse_),
        static_cast<std::uint8_t>(allOn_), static_cast<std::uint8_t>(segmentReverse_),
        static_cast<std::uint8_t>(commonReverse_), static_cast<std::uint8_t>(bias7_),
        static_cast<std::uint8_t>(startLine_), static_cast<std::uint8_t>(page_),
        static_cast<std::uint8_t>(column_), static_cast<std::uint8_t>(power_),
        static_cast<std::uint8_t>(ratio_), static_cast<std::uint8_t>(volume_),
        static_cast<std::uint8_t>(pendingTwoByte_), 0};
    state.append(reinterpret_cast<const char*>(settings), kSettingsLength);
    state.append(reinterpret_cast<const char*>(ram_.data()), ram_.size());
    return state;
}

bool Panel::restore(const std::string& state)
{
    if (state.size() != kMagicLength + kSettingsLength + ram_.size()
        || state.compare(0, kMagicLength, kStateMagic) != 0)
        return false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(state.data()) + kMagicLength;
    for (int i = 0; i < 8; ++i)
        if (s[i] > 1)
            return false;
    const int pending = s[14];
    // The column is the controller's 8-bit counter: the two column commands can set it
    // past the last column (writes there are dropped), so every byte value is a column.
    // The last settings byte is unused and always 0.
    if (s[8] > 63 || s[9] > 8 || s[11] > 7 || s[12] > 7 || s[13] > 0x3F
        || (pending != 0 && pending != 0x81 && pending != 0xAC && pending != 0xAD && pending != 0xF8) || s[15] != 0)
        return false;
    reset_ = s[0];
    a0_ = s[1];
    displayOn_ = s[2];
    reverse_ = s[3];
    allOn_ = s[4];
    segmentReverse_ = s[5];
    commonReverse_ = s[6];
    bias7_ = s[7];
    startLine_ = s[8];
    page_ = s[9];
    column_ = s[10];
    power_ = s[11];
    ratio_ = s[12];
    volume_ = s[13];
    pendingTwoByte_ = pending;
    const auto* memory = s + kSettingsLength;
    for (std::size_t i = 0; i < ram_.size(); ++i)
        ram_[i] = memory[i];
    return true;
}

}
}
