// The simulated LCD's two inputs from outside: the state file it reads back at start
// (restore) and the bytes and pin changes clocked into it. The first byte chooses how
// the rest is used.
#include "platform/lcd/LcdPanel.h"
#include "platform/lcd/PanelImage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    platform::lcd::Panel panel;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1) {
        // A state file, then the panel is drawn.
        const std::string state(reinterpret_cast<const char*>(data), size);
        if (panel.restore(state) && panel.save() != state)
            __builtin_trap();
    } else {
        // A byte stream: 0xFF 0xFE toggles A0, 0xFF 0xFD pulses reset, 0xFF 0xFC is a
        // frame write of what follows; anything else is clocked in.
        std::size_t i = 0;
        while (i < size) {
            if (data[i] == 0xFF && i + 1 < size) {
                const uint8_t op = data[i + 1];
                i += 2;
                if (op == 0xFE) {
                    panel.setA0(!panel.a0());
                } else if (op == 0xFD) {
                    panel.setReset(true);
                    panel.setReset(false);
                } else if (op == 0xFC) {
                    panel.receiveFrame(data + i, size - i);
                    i = size;
                }
                continue;
            }
            panel.receive(data + i, 1);
            ++i;
        }
        platform::lcd::Panel copy;
        if (!copy.restore(panel.save()))
            __builtin_trap();
    }
    const std::string text = panel.toText();
    if (text.size() != 64 * 129)
        __builtin_trap();
    platform::lcd::encodePng(platform::lcd::shownImage(panel));
    return 0;
}
