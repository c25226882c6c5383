#pragma once
// The unit's consoles (boot step 25): the local console, whose running state keeps the
// main loop going, and the two console servers with their UDP consoles: port 19272 (plain
// text, with the unit's block stores) and port 19273 (websocket). Every line is interpreted
// on the main dispatcher while the process-wide lock is held.
//
// Settings of the settings store: "ConsoleBindAddress" (default 0.0.0.0),
// "ConsoleAllowedOrigins" (one origin a line; empty: pages of the unit's own host only) and
// "ConsoleSecurity" (every console asks for a login first unless it is "off").
#include "app/manager/BootHooks.h"

#include <memory>

namespace Vorn {
class DataBlockProvider;
}

std::unique_ptr<ConsoleService> makeConsoles(VantleManager& manager);
// Whether the consoles ask for a login: unless "ConsoleSecurity" starts with "off".
bool consoleLoginRequired(Vorn::DataBlockProvider* settings);
