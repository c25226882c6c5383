#include "gfx/LcdDisplay.h"

#include "platform/lcd/LcdBus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

Display* Display::_singleton = nullptr;

Display* Display::getInstance()
{
    if (!_singleton)
        _singleton = new Display();
    return _singleton;
}

// The buffers start clear, so that a first flush sends a known frame.
Display::Display()
    : CDisplayFormat(new unsigned char[kBufferSize](), new unsigned char[kBufferSize]())
    , spiFd(-1)
{
}

Display::~Display()
{
    delete[] drawBuffer;
    delete[] shadowBuffer;
    if (_singleton == this)
        _singleton = nullptr;
}

void Display::BusyWait(unsigned long iterations)
{
    volatile unsigned long counter = 0;
    while (counter < iterations)
        counter = counter + 1;
}

void Display::Start(bool initialise)
{
    errno = 0;
    spiFd = platform::lcd::spiOpen(platform::lcd::kBusPath);
    if (spiFd < 0) {
        std::fprintf(stderr, "SPI open failed, spi_fd = %d errno = %d\n", spiFd, errno);
    } else if (platform::lcd::spiSetConfig(spiFd, platform::lcd::kLcdDevice, kSpiMode, kSpiClockHz) != 0) {
        std::fprintf(stderr, "spi_setcfg failed.\n");
    }
    if (initialise) {
        InitLcd();
        ClearLcd();
    }
}

void Display::WriteCommand(unsigned char const* bytes, unsigned length)
{
    platform::lcd::spiWrite(spiFd, kCommandDevice, bytes, length);
}

void Display::InitLcd()
{
    InitPanel(true);
}

void Display::InitPanel(bool reverseDisplay)
{
    platform::lcd::setReset(true);
    BusyWait(30000);
    platform::lcd::setReset(false);
    BusyWait(3000000);

    platform::lcd::setA0(false);
    static const unsigned char single[] = {0xA2, 0xA0, 0xC8, 0x25};
    for (unsigned char c : single)
        WriteCommand(&c, 1);
    static const unsigned char volume[] = {0x81, 0x20};
    WriteCommand(volume, 2);
    const unsigned char power = 0x2F, reverse = 0xA7, on = 0xAF;
    WriteCommand(&power, 1);
    if (reverseDisplay)
        WriteCommand(&reverse, 1);
    WriteCommand(&on, 1);

    SetLcdContrast(0x1F);
}

void Display::SetLcdContrast(unsigned char value)
{
    std::printf("Setting LCD Contrast to %x\n", value);
    std::fflush(stdout);
    platform::lcd::setA0(false);
    const unsigned char bytes[] = {0x81, static_cast<unsigned char>(value & 0x3F)};
    WriteCommand(bytes, 2);
    platform::lcd::setA0(true);
}

void Display::SendFrame(unsigned char const* frame)
{
    platform::lcd::spiWrite(spiFd, kFrameDevice, frame, kBufferSize);
}

void Display::Flush(rectangle const&)
{
    std::memcpy(shadowBuffer, drawBuffer, kBufferSize);
    SendFrame(shadowBuffer);
}

void Display::FillLcd()
{
    unsigned char frame[kBufferSize];
    std::memset(frame, 0xFF, sizeof frame);
    SendFrame(frame);
}

void Display::ClearLcd()
{
    unsigned char frame[kBufferSize];
    std::memset(frame, 0x00, sizeof frame);
    SendFrame(frame);
}
