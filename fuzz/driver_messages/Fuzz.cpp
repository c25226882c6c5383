// Received bytes of the front panel's and the digital board's serial links, through the
// drivers themselves: each driver's protocol assembles the frames and hands every valid
// one to the driver's message handler. The first byte chooses the size of the runs the
// bytes arrive in; the rest goes to both drivers, and once more to the front-panel
// driver's own raw-byte listener.
#include "drivers/FrontPanelDriver.h"
#include "drivers/VantleDigBoardDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// A serial port whose received bytes the target delivers.
class Port : public IPort {
public:
    void Write(const char*, unsigned long) override {}
    void SetListener(IPortListener* l) override { listener = l; }
    void deliver(const std::uint8_t* data, std::size_t size, std::size_t run)
    {
        for (std::size_t at = 0; at < size && listener;) {
            const std::size_t n = run == 0 ? size - at : std::min(run, size - at);
            listener->OnDataReceived(reinterpret_cast<const char*>(data + at), n);
            at += n;
        }
    }
    IPortListener* listener = nullptr;
};

struct Drivers {
    std::shared_ptr<Port> panelPort = std::make_shared<Port>();
    std::shared_ptr<Port> boardPort = std::make_shared<Port>();
    FrontPanelDriver panel {panelPort};
    VantleDigBoardDriver board {boardPort};
};

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Drivers* drivers = new Drivers;
    if (size == 0)
        return 0;
    const std::size_t run = data[0] % 8;
    drivers->panelPort->deliver(data + 1, size - 1, run);
    drivers->boardPort->deliver(data + 1, size - 1, run);
    drivers->panel.OnDataReceived(reinterpret_cast<const char*>(data + 1), size - 1);
    return 0;
}
