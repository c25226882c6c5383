#pragma once
// The front panel's 128 x 64 one-bit LCD as the panel itself sees its wires: the reset
// line, the A0 line and the bytes clocked in over its SPI chip select. A0 low makes a byte
// a controller command, A0 high makes it display data written at the current page and
// column. The panel keeps its display memory and its settings and tells what the glass
// shows, so that a picture of the screen can be written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace platform {
namespace lcd {

class Panel {
public:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 64;
    static constexpr int kPages = 8;
    static constexpr int kColumns = 132;   // columns of display memory (the counter itself is 8 bits)

    Panel();

    // The reset line: true holds the controller in reset (its settings return to their
    // power-up values; the display memory keeps its contents), false releases it.
    void setReset(bool active);
    // The A0 line: false for commands, true for display data.
    void setA0(bool data);
    // Bytes clocked in while the panel is selected. Ignored while reset is held.
    void receive(const std::uint8_t* bytes, std::size_t length);
    // A whole-frame transfer: the bus moves the address to page k, column 0 before each
    // 128-byte run k, the bytes themselves still going by the A0 level.
    void receiveFrame(const std::uint8_t* bytes, std::size_t length);

    // What the glass shows at (x, y): display off shows nothing, "all points on" shows
    // every pixel, otherwise the display memory from the start line on, inverted in
    // reverse mode.
    bool shown(int x, int y) const;
    // The display memory bit of row y (page y / 8, bit y % 8) at column x.
    bool memory(int x, int y) const;

    bool displayOn() const { return displayOn_; }
    bool reversed() const { return reverse_; }
    bool allPointsOn() const { return allOn_; }
    bool inReset() const { return reset_; }
    bool a0() const { return a0_; }
    int contrast() const { return volume_; }
    int startLine() const { return startLine_; }
    int page() const { return page_; }
    int column() const { return column_; }
    // Number of whole or partial reset pulses, commands and data bytes taken so far.
    unsigned commandCount() const { return commands_; }
    unsigned dataCount() const { return dataBytes_; }

    // When set, every pin change and every byte taken is appended as one line of text
    // ("reset 1", "a0 0", "cmd a2", "data 1024"; runs of data bytes are one line).
    void setTrace(std::vector<std::string>* trace) { trace_ = trace; }

    // Called after every whole-frame transfer, with the panel as it then is (a viewer
    // or a test can follow each frame this way).
    void setFrameObserver(std::function<void(Panel const&)> observer) { frameObserver_ = std::move(observer); }

    // The shown image as 64 text rows of 128 characters, '#' set and '.' clear.
    std::string toText() const;
    // The panel's whole state (settings and display memory) as bytes, and back.
    // restore() returns false, leaving the panel unchanged, for bytes that are not a
    // state this class wrote.
    std::string save() const;
    bool restore(const std::string& state);

private:
    void command(std::uint8_t byte);
    void data(std::uint8_t byte);
    void powerUp();
    void note(const char* line);

    std::array<std::uint8_t, kPages * kColumns> ram_ {};
    bool reset_ = false;
    bool a0_ = false;
    bool displayOn_ = false;
    bool reverse_ = false;
    bool allOn_ = false;
    bool segmentReverse_ = false;
    bool commonReverse_ = false;
    bool bias7_ = false;
    int startLine_ = 0;
    int page_ = 0;
    int column_ = 0;
    int power_ = 0;
    int ratio_ = 0;
    int volume_ = 0x20;
    int pendingTwoByte_ = 0;   // the first byte of a two-byte command waiting for its value
    unsigned commands_ = 0;
    unsigned dataBytes_ = 0;
    std::vector<std::string>* trace_ = nullptr;
    std::function<void(Panel const&)> frameObserver_;
    bool traceInData_ = false;
    unsigned traceDataRun_ = 0;
};

}
}
