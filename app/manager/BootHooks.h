#pragma once
// The seams of the boot: what VantleManager calls at its boot steps for the parts of the
// unit that live in other libraries.
//
// The device manager (app/manager) sits below the front panel (ui/) and the diagnostic
// servers (diag/), and beside product code that lands piece by piece. Each of those parts
// fills its hook here before the manager is constructed: programs/model/main.cpp fills
// the hooks of the layers above app/, a product library may register its own class
// creators. A boot step whose hook is empty prints one line saying what it skipped
// ("... not built: ... skipped") and goes on; it never reports success for work it did
// not do.
//
// Hook by boot step (normal boot unless noted):
//   before drivers    dspCommandServers     the per-DSP diagnostic command servers
//   common part       frontPanel            the front-panel state machine (events, ticks)
//   manufacturing     manufacturingTest     runs the test mode to its end
//   step 3            productClasses        one creator registration per class id
//   step 18, 27       presetStore           binds and configures the object "Presets"
//   step 19           presetImportExport    gives "PresetImportExport" the configuration store
//   step 25           consoles              the consoles on ports 19272 and 19273
// Configuration switch: presetStore.disconnect before the old configuration goes; to n
// (1 to 6), after the activation, presetStore.setCurrentConfiguration, then:
//   configuration.autoEq           "AutoEq" of virtual device n: its configuration and timer
//   configuration.signalGenerator  "SignalGenerator" of virtual device n: its configuration
//   configuration.bassManager      "BassManager" of the virtual device "Config": switched on
//   configuration.ioManager        "IOManager" of the virtual device "Config": its timer
#include "drivers/DSPDriver.h"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Vorn {
class DataBlockProvider;
class DispatcherBase;
class ZynObject;
}
class VantleDigBoardDriver;
class VantleManager;

// The front-panel controller as the device manager drives it.
class FrontPanelController {
public:
    virtual ~FrontPanelController() = default;
    virtual void bootStart() = 0;
    virtual void bootComplete() = 0;
    virtual void enterFactoryReset() = 0;
    virtual void enterMfgTest() = 0;
    // A boot message or an event-log line ("VX: ...").
    virtual void onEventReceived(const std::string& text) = 0;
    // Every 50 ms on the main thread.
    virtual void onTimeout() = 0;
    // Locate switched on or off (the locate screen).
    virtual void onLocate(bool on) = 0;
};

// A part that runs from its creation to its destruction (servers, stacks, scans).
class BootService {
public:
    virtual ~BootService() = default;
};

// The consoles: the local console and the two console servers. The main loop runs while
// the local console runs.
class ConsoleService : public BootService {
public:
    virtual bool localConsoleRunning() const = 0;
    // Deletes the local console ("delete _console").
    virtual void destroyLocal() = 0;
    // Deletes the plain-text and then the websocket console server ("delete _telnetConsole",
    // "delete _webConsole"), each if it is there.
    virtual void destroyServers() = 0;
};

struct BootHooks {
    std::function<std::shared_ptr<FrontPanelController>(VantleManager& manager)> frontPanel;
    // Enters the manufacturing test and returns when it has ended.
    std::function<void(std::shared_ptr<FrontPanelController> panel, std::shared_ptr<VantleDigBoardDriver> board)>
        manufacturingTest;
    // Installed on the DSP driver before it starts.
    DSPDriver::CommandServerFactory dspCommandServers;
    // Registers the creator of one product class (class id -> registration).
    std::map<unsigned short, std::function<void()>> productClasses;
    struct PresetStoreHooks {
        std::function<void(Vorn::ZynObject& presets, boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher)>
            bind;
        std::function<void(Vorn::ZynObject& presets, Vorn::DataBlockProvider& configStore)> configure;
        // Before the active configuration's objects are removed.
        std::function<void(Vorn::ZynObject& presets)> disconnect;
        // After configuration n (1 to 6) has been activated.
        std::function<void(Vorn::ZynObject& presets, unsigned int configuration)> setCurrentConfiguration;
        // After a switch to configuration n (1 to 6) that the unit or a logged-in user asked
        // for: the node settings, which name the configuration, are stored at once.
        std::function<void(Vorn::ZynObject& presets)> storeNodeSettings;
    } presetStore;
    std::function<void(Vorn::ZynObject& importExport, Vorn::DataBlockProvider& configStore)> presetImportExport;
    std::function<std::unique_ptr<ConsoleService>(VantleManager& manager)> consoles;
    // The device manager finds each object by its exact name (a missing one fails the
    // switch) and hands it to the hook.
    struct ConfigurationHooks {
        std::function<void(Vorn::ZynObject& autoEq, unsigned int n, boost::asio::io_context& io,
                           Vorn::DispatcherBase* dispatcher)>
            autoEq;
        std::function<void(Vorn::ZynObject& generator, unsigned int n)> signalGenerator;
        std::function<void(Vorn::ZynObject& bassManager)> bassManager;
        std::function<void(Vorn::ZynObject& ioManager, boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher)>
            ioManager;
    } configuration;
};

// The hooks of this process.
BootHooks& bootHooks();
