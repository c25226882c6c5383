#pragma once
// The device manager: one object, created by main and never destroyed, whose constructor
// is the whole boot. It builds and owns everything the unit runs on: the stores, the
// event log, the device with its node, the DSP block factory and the DSP clients, the
// configurations read from the design files, the front panel, the preset store, the
// consoles and the control-network stack. Parts that other libraries supply are reached
// through the hooks of app/manager/BootHooks.h.
#include "app/manager/BootHooks.h"
#include "app/manager/VantleNode.h"
#include "app/manager/VantleZynEventLog.h"
#include "framework/config/Configuration.h"
#include "framework/core/ZynString.h"
#include "framework/storage/Storage.h"

#include <atomic>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vorn {
class DispatcherBase;
class Node;
}
namespace VornKelverstone {
class OAMultiDSP;
}
class OAKelverstoneMultiClientMgr;
namespace VornStorage {
class SQLiteDataBlockProvider;
}
class VantleZynbusDevice;
class VantleDigBoardDriver;
class EthernetManager;
class FrontPanelManager;
class NetworkActivityTimer;
class TickTimer;
class VantleZynbusClient;

class VantleManager : public Vorn::StorageListener, public VantleZynEventLog::Listener, public NodeManagerActions {
public:
    enum class StartMode { FactoryReset, ManufacturingTest, Normal };

    static const char* const kFirmwareVersion;   // "2.0.2.0"
    static const char* const kEventLogPath;      // "/mnt/nandfs/usr/eventLog.db"
    static const char* const kConfigPath;        // "/mnt/nandfs/usr/config.db"
    static const char* const kSettingsPath;      // "/mnt/nandfs/usr/settings.db"
    static const char* const kDAFolder;          // "/mnt/nandfs/usr/xml/DA"
    static const char* const kPOFolder;          // "/mnt/nandfs/usr/xml/PO"
    static const char* const kDefaultNodeName;   // "Corvelan24"
    // Event id of a configuration switch that failed (category 2, priority 0).
    static constexpr unsigned short kSwitchFailedEvent = 0xB014;
    // The design files in parse order: the main design, configurations 1 to 6, then 0.
    static std::vector<std::string> designFiles();
    // A stored "NodeAddress" text: a decimal node address the control network takes (1 to
    // 65534); false for anything else.
    static bool parseNodeAddress(const std::string& text, unsigned short& address);
    // A random odd node address from draws of `draw` (a draw with its lowest bit cleared,
    // plus one, kept to 16 bits); a draw that gives 65535, on which the control network
    // does not start, is drawn again.
    static unsigned short randomNodeAddress(const std::function<int()>& draw);

    // The boot. Returns when the unit runs, in factory-reset mode or after the
    // manufacturing test; throws when the normal boot fails.
    VantleManager(const Vorn::ZynString& adapterName, unsigned short nodeAddress, Vorn::DispatcherBase* dispatcher,
                  std::mutex* globalLock, bool noDsp, boost::asio::io_context& ioService);
    ~VantleManager() override;
    VantleManager(const VantleManager&) = delete;
    VantleManager& operator=(const VantleManager&) = delete;

    StartMode startMode() const { return mode; }
    bool bootComplete() const { return bootCompleteFlag; }
    // The main loop runs while this holds (the local console's running state).
    bool localConsoleRunning() const;
    // The control-network stack could not bind its port after the boot: the program ends
    // with status 1.
    bool stackFailed() const { return stackFailedFlag; }

    // Start-up operations of the normal boot.
    void initializeStorage();
    unsigned short initializeDeviceAndNode(unsigned short nodeAddress);
    void initializeDAAndPOXML();
    void initializeConsoles();
    void initializeZynBusStack();

    // Switches to configuration n (0 the main design, 1 to 6 the products). True when n is
    // active afterwards. A switch that fails is reported (printed and logged); the
    // configuration that was active is built again and the DSPs run it, so the
    // current number stays the old one.
    bool setActiveConfig(unsigned int n) override;
    void configurationAskedBy(const Vorn::GlobalAddress& origin) override;
    void activateConfig(unsigned int n);
    void connectDSP();
    void disconnectDSP();
    // Writes the node manager's InCurrent state variables as block "current.xml" of the
    // configuration store.
    void storeCurrentValues();
    // The configuration store's whole database was replaced (an upload that succeeded).
    void onProviderWrite() override;
    // Locate on or off: the front panel's locate screen.
    void OnLocate(bool on) override;
    // Stores the node's name for the next start.
    void setNodeName(const std::string& name) override;
    // A boot message or event line for the front panel.
    void OnEventReceived(std::string text) override;
    // Every 50 ms on the main thread (the tick timer's work).
    void onTimeout();
    // The network activity the front-panel LED manager shows.
    void setNetworkActivity(bool active);
    // Releases what the boot built (a failed boot).
    void shutdown();
    // Deletes the two console servers; the local console stays.
    void DestroyConsoles();

    // --- What the boot built ---
    VantleZynbusDevice* getDevice() const { return device; }
    Vorn::Node* getNode() const;
    VantleZynEventLog* getEventLog() const { return eventLog; }
    Vorn::DataBlockProvider* getConfigStore() const;
    Vorn::DataBlockProvider* getSettingsStore() const;
    Vorn::StorageManager& getStorageManager() { return storageManager; }
    Vorn::DispatcherBase* getDispatcher() const { return dispatcher; }
    boost::asio::io_context& getIoService() const { return ioService; }
    std::mutex* getGlobalLock() const { return globalLock; }
    const std::string& getAdapterName() const { return adapterName; }
    const std::list<Vorn::Configuration>& getConfigurations() const { return configurations; }
    unsigned int getCurrentConfig() const { return currentConfig; }
    bool isNoDsp() const { return noDsp; }
    VornKelverstone::OAMultiDSP* getDspBlockFactory() const { return dspBlocks.get(); }
    OAKelverstoneMultiClientMgr* getDspClients() const { return dspClients.get(); }
    std::shared_ptr<FrontPanelController> getFrontPanel() const { return controller; }
    Vorn::ZynObject* getPresetStore() const { return presetStore; }
    // The watcher of the -eth adapter (null before the control-network start-up).
    std::shared_ptr<EthernetManager> getEthernetManager() const { return ethernet; }
    VantleZynbusClient* getZynbusClient() const { return zynbusClient.get(); }
    FrontPanelManager* getLedManager() const { return ledManager.get(); }

private:
    void normalBoot(std::shared_ptr<VantleDigBoardDriver> board);
    void reportSwitchEvent(unsigned short eventId, VantleZynEventLog::EventPriority priority, const std::string& text,
                           VantleZynEventLog::Cause cause);
    void switchConfig(unsigned int n, unsigned int current, VantleZynEventLog::Cause cause);
    void setUpConfigurationObjects(unsigned int n);
    void restoreConfig(unsigned int previous, unsigned int failed);
    void registerProductClasses();
    void parseDesignFiles();
    // Prints and logs the boot failure being handled and shuts down what was built.
    void bootFailed();
    void reportBootFailure(const std::string& text);
    template <typename Work>
    void reportOnFailure(const char* standardMessage, const char* otherMessage, unsigned short eventId, bool printed,
                         Work work);

    // Fields in the order of the unit's device manager.
    VantleZynbusDevice* device = nullptr;
    std::unique_ptr<VornKelverstone::OAMultiDSP> dspBlocks;
    std::unique_ptr<OAKelverstoneMultiClientMgr> dspClients;
    Vorn::DispatcherBase* dispatcher;
    VornStorage::SQLiteDataBlockProvider* configStore = nullptr;
    VornStorage::SQLiteDataBlockProvider* settingsStore = nullptr;
    std::unique_ptr<VornStorage::SQLiteDataBlockProvider> eventLogStore;
    VantleZynEventLog* eventLog = nullptr;
    Vorn::StorageManager storageManager;
    std::string adapterName;
    std::mutex* globalLock;
    std::list<Vorn::Configuration> configurations;
    bool noDsp;
    unsigned int currentConfig = 0xFFFF;
    // Whose the next switch is (configurationAskedBy); the unit's own unless told.
    VantleZynEventLog::Cause switchAskedBy = VantleZynEventLog::Cause::Unit;
    boost::asio::io_context& ioService;
    Vorn::ZynObject* presetStore = nullptr;
    std::unique_ptr<FrontPanelManager> ledManager;
    std::shared_ptr<FrontPanelController> controller;
    std::unique_ptr<TickTimer> tickTimer;
    std::unique_ptr<NetworkActivityTimer> networkActivity;
    std::unique_ptr<ConsoleService> consoles;
    std::shared_ptr<EthernetManager> ethernet;
    std::unique_ptr<VantleZynbusClient> zynbusClient;
    bool bootCompleteFlag = false;
    std::atomic<bool> stackFailedFlag { false };
    unsigned short nodeAddressArgument;
    StartMode mode = StartMode::Normal;
};
