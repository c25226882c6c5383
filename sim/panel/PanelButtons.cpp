#include "sim/panel/PanelButtons.h"

#include "platform/pins/Pio.h"

#include <algorithm>

namespace sim {

PanelButtons::PanelButtons(std::string unitPath)
    : file(std::move(unitPath), [](std::vector<std::string> const& words) {
        auto named = [&](const char* button) { return std::find(words.begin(), words.end(), button) != words.end(); };
        platform::pio::pressResetButton(named("reset"));
        platform::pio::pressSystemButton(named("system"));
    })
{
}

}
