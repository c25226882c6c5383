#pragma once
// The front panel of `model`: the controller as the device manager drives it through its
// boot hook, with the manager's services behind it (the device's node, the event log, the
// platform's command runner, the Ethernet manager of the -eth adapter). Until the
// device manager has started its Ethernet manager, the network line shows no adaptor.
#include "app/manager/BootHooks.h"
#include "app/manager/EthernetManager.h"
#include "ui/Controller.h"
#include "ui/PanelManager.h"

#include <list>
#include <memory>

class VantleManager;

// The device manager's Ethernet manager as the panel's windows follow it. The windows'
// listeners are kept here and reach the Ethernet manager through one listener of this
// object, registered once the device manager has created it (attach()).
class PanelEthernetSettings : public IEthernetSettings, public EthernetManager::IListener {
public:
    explicit PanelEthernetSettings(VantleManager& manager);
    ~PanelEthernetSettings() override;

    void AddListener(IEthernetSettings::IListener* listener) override;
    void RemoveListener(IEthernetSettings::IListener* listener) override;
    bool GetCurrentIpAddress(std::string& text) override;

    // Registers with the Ethernet manager when it exists and this has not yet; tells the
    // listeners that the settings changed when it does.
    void attach();

    void OnEthernetSettingsChanging() override;
    void OnEthernetSettingsChanged() override;

private:
    VantleManager& manager;
    std::shared_ptr<EthernetManager> attached;
    std::list<IEthernetSettings::IListener*> listeners;
};

class FrontPanel : public FrontPanelController, public IPanelManager {
public:
    // Event id of the panel's own event-log entries (a failed factory reset, a fault).
    static constexpr unsigned short kPanelEventId = 0x8020;

    // Creates the controller and starts it in its start-up state.
    explicit FrontPanel(VantleManager& manager);
    ~FrontPanel() override;

    void bootStart() override;
    void bootComplete() override;
    void enterFactoryReset() override;
    void enterMfgTest() override;
    void onEventReceived(const std::string& text) override;
    void onTimeout() override;
    void onLocate(bool on) override;

    IEthernetSettings& GetEthernetManager() override { return ethernet; }
    Vorn::Node* GetNode() override;
    // Unit paths in the arguments are mapped below the platform root; "shutdown"
    // restarts the unit.
    int RunCommand(std::vector<std::string> const& argv) override;
    // Into the unit's event log; in factory-reset mode, where the manager has opened no
    // stores, into the event-log store opened for the entry.
    void ReportEvent(std::string const& text) override;
    void Pause(std::chrono::milliseconds duration) override;

    Controller& GetController() { return controller; }
    VantleManager& GetManager() { return manager; }

private:
    VantleManager& manager;
    PanelEthernetSettings ethernet;
    Controller controller;
};

// Fills the device manager's hooks of the front panel and of the manufacturing test.
void InstallFrontPanel(BootHooks& hooks);
