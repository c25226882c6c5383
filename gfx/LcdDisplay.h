#pragma once
// The front panel's 128 x 64 LCD: the page frame buffer plus the panel behind it on
// the first SPI bus. It owns the two frame buffers, resets and sets up the panel, sets
// its contrast and flushes by sending the whole frame.
#include "gfx/DisplayFormat.h"

class Display : public CDisplayFormat {
public:
    static constexpr unsigned kSpiMode = 0x1108;
    static constexpr unsigned kSpiClockHz = 10000000;
    static constexpr unsigned kCommandDevice = 0x0001;
    static constexpr unsigned kFrameDevice = 0x4001;

    // The one display of the process, created on first use.
    static Display* getInstance();

    Display();
    ~Display() override;
    Display(Display const&) = delete;
    Display& operator=(Display const&) = delete;

    // Opens and configures the bus; with `initialise`, resets, sets up and clears the
    // panel (also when opening failed: the writes then go nowhere).
    virtual void Start(bool initialise);
    // The panel's reset and set-up sequence, in reverse display. A program that wants
    // the panel set up differently replaces it (InitPanel does the work).
    virtual void InitLcd();
    void SetLcdContrast(unsigned char value);
    // Copies the whole draw buffer into the shadow buffer and sends it as one frame.
    void Flush(rectangle const& area) override;
    // Sends a frame of all pixels set (FillLcd) or clear (ClearLcd); the frame buffers
    // stay as they are.
    void FillLcd();
    void ClearLcd();
    void Stop() {}

    int SpiHandle() const { return spiFd; }

protected:
    // The one instance; a program whose display derives from this class sets it before
    // the first getInstance.
    static Display* _singleton;

    // Resets the panel and sends the set-up commands; the reverse-display command
    // (0xA7) only when asked.
    void InitPanel(bool reverseDisplay);
    // Counts to `iterations` in memory: the delays of the reset sequence.
    static void BusyWait(unsigned long iterations);
    // A0 low, then one bus write of the command bytes.
    void WriteCommand(unsigned char const* bytes, unsigned length);
    void SendFrame(unsigned char const* frame);

    int spiFd;
};
