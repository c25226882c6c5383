#include "drivers/Hal.h"

#include "platform/pins/Pio.h"

#include <cstdio>
#include <mutex>

namespace pio = platform::pio;

namespace {

// The count and the pin change together, so concurrent requests leave the pin as the
// final count says.
std::mutex muteMutex;
int muteRequests = 0;

bool validPort(PORT port)
{
    return port >= PORT_A && port <= PORT_D;
}

}

namespace {

// Reads the pins of `mask`; false in `ok` when the window cannot be mapped.
bool readPins(PORT port, unsigned mask, bool& ok)
{
    ok = false;
    if (!validPort(port)) {
        std::perror("PIO Map Failed");
        return false;
    }
    pio::Window window = pio::map(pio::windowAddress(port), pio::kWindowSize);
    if (!window) {
        std::perror("PIO Map Failed");
        return false;
    }
    std::uint32_t status = window.read(pio::kPinData);
    pio::unmap(window);
    ok = true;
    return (status & mask) == mask;
}

// A button reads pressed only when its pin was read low: a failed read is "released",
// so that it can never start a factory reset or the manufacturing test.
bool buttonPressed(PORT port, unsigned mask)
{
    bool ok = false;
    bool high = readPins(port, mask, ok);
    return ok && !high;
}

}

bool HalGetPin(PORT port, unsigned mask)
{
    bool ok = false;
    return readPins(port, mask, ok);
}

void HalSetPin(PORT port, unsigned mask, bool level)
{
    if (!validPort(port)) {
        std::perror("PIO Map Failed");
        return;
    }
    pio::Window window = pio::map(pio::windowAddress(port), pio::kWindowSize);
    if (!window) {
        std::perror("PIO Map Failed");
        return;
    }
    window.write(level ? pio::kSetOutput : pio::kClearOutput, mask);
    pio::unmap(window);
}

bool HalGetResetButton() { return buttonPressed(PORT_C, 0x10); }
bool HalGetSystemButton() { return buttonPressed(PORT_A, 0x10000); }
bool HalGetFpgaConfigDone() { return HalGetPin(PORT_C, 0x10000000); }
bool HalGetFpgaStatus() { return HalGetPin(PORT_C, 0x1000000); }
bool HalGetFpgaInitDone() { return HalGetPin(PORT_C, 0x40); }
bool HalGetDsp1Int() { return HalGetPin(PORT_A, 0x4); }
bool HalGetDsp2Int() { return HalGetPin(PORT_A, 0x8); }
bool HalGetDsp3Int() { return HalGetPin(PORT_A, 0x1000000); }
bool HalGetDsp4Int() { return HalGetPin(PORT_A, 0x8000); }

bool HalGetDspResetOut(unsigned n)
{
    if (n > 3)
        return false;
    return HalGetPin(PORT_C, 1u << (16 + n));
}

int HalGetHwVersion()
{
    pio::Window window = pio::map(pio::windowAddress(PORT_C), pio::kWindowSize);
    if (!window) {
        std::perror("mmap failed");
        return 0;
    }
    std::uint32_t status = window.read(pio::kPinData);
    pio::unmap(window);
    return 6 + ((status & 0x20000000) ? 1 : 0);
}

void HalSetDspReset(bool level) { HalSetPin(PORT_A, 0x80000, level); }
void HalSetLcdReset(bool reset) { HalSetPin(PORT_A, 0x2000000, !reset); }
void HalSetLcdA0CmdData(bool level) { HalSetPin(PORT_A, 0x20000, level); }
void HalSetMCUReset(bool reset) { HalSetPin(PORT_A, 0x10, !reset); }
void HalSetAdcReset(bool reset) { HalSetPin(PORT_C, 0x80, !reset); }
void HalSetDacReset(bool reset) { HalSetPin(PORT_C, 0x100, !reset); }
void HalSetAdcRtaReset(bool reset) { HalSetPin(PORT_C, 0x200, !reset); }
void HalSetAesReset(bool reset) { HalSetPin(PORT_C, 0x1000, !reset); }
void HalSetSrcReset(bool reset) { HalSetPin(PORT_C, 0x4000, !reset); }

void HalSetAnalogMute(bool mute)
{
    std::lock_guard<std::mutex> lock(muteMutex);
    if (mute)
        ++muteRequests;
    else if (muteRequests > 0)
        --muteRequests;   // a release without a request must not cancel the next request
    HalSetPin(PORT_C, 0x2000, muteRequests <= 0);
}

int HalAnalogMuteCount()
{
    std::lock_guard<std::mutex> lock(muteMutex);
    return muteRequests;
}

void HalSetAnalogInputSensitivity(HalInputLevel level)
{
    switch (level) {
    case 0:
        HalSetPin(PORT_C, 0x400 | 0x800, false);
        break;
    case 1:
        HalSetPin(PORT_C, 0x400, true);
        HalSetPin(PORT_C, 0x800, false);
        break;
    case 2:
        HalSetPin(PORT_C, 0x400, false);
        HalSetPin(PORT_C, 0x800, true);
        break;
    default:
        break;
    }
}

void HalSetFpgaConfig(bool level) { HalSetPin(PORT_C, 0x2000000, level); }
void HalSetFpgaConfigClk(bool level) { HalSetPin(PORT_C, 0x4000000, level); }
void HalSetFpgaData0(bool level) { HalSetPin(PORT_C, 0x8000000, level); }
