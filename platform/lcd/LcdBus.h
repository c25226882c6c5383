#pragma once
// The LCD's side of the first SPI bus and its two control pins, as the LCD driver uses
// them: the SPI master calls (open, configure, write) and the A0 and reset lines. On the
// PC they lead to a simulated panel. By default that is the host panel, whose state
// outlives the process in "/lcd/panel.state" under the platform root, and whose picture
// is rewritten as "/lcd/panel.pbm" and "/lcd/panel.png" whenever what it shows changes.
// With no platform root set, the host panel keeps its state in memory only.
#include <string>

namespace platform {
namespace lcd {

class Panel;

// The SPI bus the LCD hangs on and its chip select.
extern const char* const kBusPath;   // "/dev/spi0"
constexpr unsigned kLcdDevice = 1;
// Device-word flag of a whole-frame write (the bus addresses the pages itself).
constexpr unsigned kFrameFlag = 0x4000;

// Unit paths of the host panel's files.
extern const char* const kStatePath;
extern const char* const kPbmPath;
extern const char* const kPngPath;

// Opens the bus: a handle >= 0, or -1 with errno set (ENOENT for another path, ENODEV
// with no panel connected).
int spiOpen(const char* path);
// Configures one device of the bus: 0, or -1 with errno set (bad handle, no clock).
int spiSetConfig(int handle, unsigned device, unsigned mode, unsigned clockHz);
// Writes bytes to the device in the low half of the device word: the number of bytes
// written, or -1 with errno set. Bytes for devices other than the LCD go nowhere.
int spiWrite(int handle, unsigned deviceWord, const void* data, unsigned length);

// The LCD's A0 line (false: commands follow, true: display data).
void setA0(bool data);
// The LCD's reset line (true: held in reset, false: released).
void setReset(bool active);

// The configuration last accepted for the LCD device (0, 0 before any).
struct Config {
    unsigned mode = 0;
    unsigned clockHz = 0;
};
Config lcdConfig();

// Whether the panel the bus leads to has its display switched on (its set-up has run);
// false with no panel. The simulated panel tells; the unit's LCD cannot be read back.
bool displayOn();

// Where the bus leads: a panel of the caller's (no files are written), the host panel
// (the default), or nothing (opening fails, pins and writes go nowhere). Handles opened
// before stay valid.
void connect(Panel& panel);
void connectHostPanel();
void disconnect();

}
}
