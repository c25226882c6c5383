#include "platform/lcd/LcdBus.h"

#include "platform/core/DeviceNodes.h"
#include "platform/core/Paths.h"
#include "platform/lcd/LcdPanel.h"
#include "platform/lcd/PanelImage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace platform {
namespace lcd {

const char* const kBusPath = "/dev/spi0";
const char* const kStatePath = "/lcd/panel.state";
const char* const kPbmPath = "/lcd/panel.pbm";
const char* const kPngPath = "/lcd/panel.png";

namespace {

constexpr int kHandle = 3;   // the one handle this bus hands out

enum class Target { Host, Caller, None };

struct Bus {
    std::mutex mutex;
    Target target = Target::Host;
    Panel* callerPanel = nullptr;
    std::unique_ptr<Panel> hostPanel;
    std::string savedState;
    std::string savedPicture;
    Config config;
    bool opened = false;
};

Bus& bus()
{
    static Bus instance;
    return instance;
}

// The panel the bus leads to; loads the host panel on first use. Called under the mutex.
Panel* target(Bus& b)
{
    switch (b.target) {
    case Target::Caller:
        return b.callerPanel;
    case Target::None:
        return nullptr;
    case Target::Host:
        break;
    }
    if (!b.hostPanel) {
        b.hostPanel = std::make_unique<Panel>();
        std::ifstream in;
        if (!platform::root().empty())
            in.open(platform::hostPath(kStatePath), std::ios::binary);
        if (in) {
            std::stringstream contents;
            contents << in.rdbuf();
            if (b.hostPanel->restore(contents.str()))
                b.savedState = contents.str();
        }
    }
    return b.hostPanel.get();
}

// Writes the host panel's files when its state or picture changed. Called under the mutex.
void publish(Bus& b)
{
    // Without a platform root the unit's own paths would be written on the host itself:
    // the panel then lives in memory only.
    // Nor does a process beside another one that holds the root's files (ownsRootDevices).
    if (b.target != Target::Host || !b.hostPanel || platform::root().empty() || !platform::ownsRootDevices())
        return;
    const std::string state = b.hostPanel->save();
    if (state == b.savedState)
        return;
    writeFileAtomically(platform::hostPath(kStatePath), state);
    b.savedState = state;
    const Image image = shownImage(*b.hostPanel);
    const std::string picture(image.pixels.begin(), image.pixels.end());
    if (picture == b.savedPicture)
        return;
    writeFileAtomically(platform::hostPath(kPbmPath), encodePbm(image));
    writeFileAtomically(platform::hostPath(kPngPath), encodePng(image));
    b.savedPicture = picture;
}

}

int spiOpen(const char* path)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!path || std::strcmp(path, kBusPath) != 0) {
        errno = ENOENT;
        return -1;
    }
    if (!target(b)) {
        errno = ENODEV;
        return -1;
    }
    b.opened = true;
    return kHandle;
}

int spiSetConfig(int handle, unsigned device, unsigned mode, unsigned clockHz)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (handle != kHandle || !b.opened) {
        errno = EBADF;
        return -1;
    }
    if (clockHz == 0 || device > 3) {
        errno = EINVAL;
        return -1;
    }
    if (device == kLcdDevice) {
        b.config.mode = mode;
        b.config.clockHz = clockHz;
    }
    return 0;
}

int spiWrite(int handle, unsigned deviceWord, const void* data, unsigned length)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (handle != kHandle || !b.opened) {
        errno = EBADF;
        return -1;
    }
    if ((deviceWord & 0xFFFF & ~kFrameFlag) != kLcdDevice)
        return static_cast<int>(length);
    Panel* panel = target(b);
    if (panel && data) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        if (deviceWord & kFrameFlag)
            panel->receiveFrame(bytes, length);
        else
            panel->receive(bytes, length);
        publish(b);
    }
    return static_cast<int>(length);
}

void setA0(bool data)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (Panel* panel = target(b)) {
        panel->setA0(data);
        publish(b);
    }
}

void setReset(bool active)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (Panel* panel = target(b)) {
        panel->setReset(active);
        publish(b);
    }
}

Config lcdConfig()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.config;
}

bool displayOn()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    const Panel* panel = target(b);
    return panel && panel->displayOn();
}

void connect(Panel& panel)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.target = Target::Caller;
    b.callerPanel = &panel;
}

void connectHostPanel()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.target = Target::Host;
    b.callerPanel = nullptr;
    // Read the state again on next use: the platform root may have changed meanwhile.
    b.hostPanel.reset();
    b.savedState.clear();
    b.savedPicture.clear();
}

void disconnect()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.target = Target::None;
    b.callerPanel = nullptr;
}

}
}
