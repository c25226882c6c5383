#pragma once
// The controller's four parallel I/O (PIO) controllers, A to D.
//
// On the unit a driver maps a controller's register window from device memory and
// reads and writes its registers. Here the window is a handle on an in-memory register
// file with the registers' side effects: the set and clear output registers drive pins,
// the pin data status register reads every level, the interrupt status register
// records input changes and clears on read, and the interrupt enable, disable and
// additional-mode registers select which changes raise the shared interrupt line of
// controllers A and B (platform/interrupt).
//
// At power-up every pin reads high: the front-panel buttons are released, the DSP
// interrupt lines idle, the hardware version strap reads 7. Simulated peers and tests
// drive input pins with setInput() and watch output pins with an observer.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {
namespace pio {

enum Controller { A = 0, B = 1, C = 2, D = 3 };

constexpr std::uint64_t kBaseAddress = 0xFFFFF400;
constexpr std::uint64_t kStride = 0x200;
constexpr std::size_t kWindowSize = 280;

// Register offsets within a window.
constexpr unsigned kSetOutput = 0x30;
constexpr unsigned kClearOutput = 0x34;
constexpr unsigned kOutputStatus = 0x38;
constexpr unsigned kPinData = 0x3C;
constexpr unsigned kInterruptEnable = 0x40;
constexpr unsigned kInterruptDisable = 0x44;
constexpr unsigned kInterruptMask = 0x48;
constexpr unsigned kInterruptStatus = 0x4C;
constexpr unsigned kAdditionalModesEnable = 0xB0;
constexpr unsigned kAdditionalModesDisable = 0xB4;
constexpr unsigned kAdditionalModesMask = 0xB8;
constexpr unsigned kEdgeSelect = 0xC0;
constexpr unsigned kLevelSelect = 0xC4;
constexpr unsigned kEdgeLevelStatus = 0xC8;
constexpr unsigned kFallingLowSelect = 0xD0;
constexpr unsigned kRisingHighSelect = 0xD4;
constexpr unsigned kFallRiseStatus = 0xD8;

// The physical address of a controller's window.
constexpr std::uint64_t windowAddress(int controller)
{
    return kBaseAddress + kStride * static_cast<std::uint64_t>(controller);
}

// A mapped register window. Invalid when the mapping failed.
class Window {
public:
    Window() = default;
    bool valid() const { return controller_ >= 0; }
    explicit operator bool() const { return valid(); }
    int controller() const { return controller_; }

    // Register access; nothing happens (and 0 is read) through an invalid window.
    std::uint32_t read(unsigned offset) const;
    void write(unsigned offset, std::uint32_t value) const;

private:
    friend Window map(std::uint64_t, std::size_t);
    explicit Window(int controller) : controller_(controller) {}
    int controller_ = -1;
};

// Maps `length` bytes of device memory at `physical`. Only the four windows map; any
// other address, a length beyond a window, or a failure made by setMapFailure() gives
// an invalid window with errno set.
Window map(std::uint64_t physical, std::size_t length);
// Releases a mapping; the window becomes invalid.
void unmap(Window& window);

// --- Simulated hardware and test control ---
// Drives the pins of `mask` on a controller to `level`, as an outside circuit would.
void setInput(int controller, std::uint32_t mask, bool level);
// A glitch on the pins of `mask`: each changes level and back at once, so both edges
// are seen by the interrupt logic while the level read afterwards is unchanged.
void glitch(int controller, std::uint32_t mask);
// A signal from a device that keeps its line low between signals: a falling edge on the
// pins of `mask` (pins still high are driven low, low ones glitch), unless an event of
// those pins is still pending; then nothing changes and false is returned.
bool signalUnlessPending(int controller, std::uint32_t mask);
// The present levels of a controller's pins.
std::uint32_t levels(int controller);
// The interrupt events recorded and not yet read (without clearing them).
std::uint32_t pendingEvents(int controller);
// Convenience for the front-panel buttons (true: held down).
void pressResetButton(bool pressed);
void pressSystemButton(bool pressed);
// Every register back to its power-up state (all pins high, no interrupts).
void reset();
// Makes every later map() fail (or succeed again).
void setMapFailure(bool fail);
// Number of successful map() calls so far.
unsigned long mapCount();

// Called after pins changed level, outside the register file's lock: the controller,
// the pins that changed and the new levels. Returns an id for removeObserver().
using Observer = std::function<void(int controller, std::uint32_t changed, std::uint32_t levels)>;
int addObserver(Observer observer);
// Once this returns, the observer is not running and is not called again. Not to be
// called from inside an observer.
void removeObserver(int id);

}
}
