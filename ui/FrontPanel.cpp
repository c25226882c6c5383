#include "ui/FrontPanel.h"

#include "app/manager/VantleManager.h"
#include "app/manager/VantleZynEventLog.h"
#include "framework/storage/VornStorage.h"
#include "platform/core/Paths.h"
#include "platform/process/Commands.h"
#include "ui/MfgTest.h"
#include "ui/States.h"

#include <algorithm>
#include <iostream>
#include <thread>

PanelEthernetSettings::PanelEthernetSettings(VantleManager& manager)
    : manager(manager)
{
}

PanelEthernetSettings::~PanelEthernetSettings()
{
    if (attached)
        attached->RemoveListener(this);
}

void PanelEthernetSettings::AddListener(IEthernetSettings::IListener* listener)
{
    listeners.push_back(listener);
}

void PanelEthernetSettings::RemoveListener(IEthernetSettings::IListener* listener)
{
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end())
        listeners.erase(found);
}

bool PanelEthernetSettings::GetCurrentIpAddress(std::string& text)
{
    std::shared_ptr<EthernetManager> ethernet = manager.getEthernetManager();
    const zynbuslibrary::EthernetAdaptor* record = ethernet ? ethernet->GetCurrentAdaptor() : nullptr;
    if (!record)
        return false;
    text = record->ipAddress.c_str();
    return true;
}

void PanelEthernetSettings::attach()
{
    if (attached)
        return;
    attached = manager.getEthernetManager();
    if (!attached)
        return;
    attached->AddListener(this);
    OnEthernetSettingsChanged();
}

void PanelEthernetSettings::OnEthernetSettingsChanging()
{
    const std::list<IEthernetSettings::IListener*> told(listeners);
    for (IEthernetSettings::IListener* listener : told)
        listener->OnEthernetSettingsChanging();
}

void PanelEthernetSettings::OnEthernetSettingsChanged()
{
    const std::list<IEthernetSettings::IListener*> told(listeners);
    for (IEthernetSettings::IListener* listener : told)
        listener->OnEthernetSettingsChanged();
}

FrontPanel::FrontPanel(VantleManager& manager)
    : manager(manager)
    , ethernet(manager)
    , controller(this)
{
    controller.initiate();
}

FrontPanel::~FrontPanel() {}

void FrontPanel::bootStart()
{
    controller.Process(Controller::BootStartEvent());
}

void FrontPanel::bootComplete()
{
    controller.Process(Controller::BootCompleteEvent());
}

void FrontPanel::enterFactoryReset()
{
    controller.Process(Controller::EnterFactoryResetEvent());
}

void FrontPanel::enterMfgTest()
{
    controller.Process(Controller::EnterMFGTestEvent());
}

void FrontPanel::onEventReceived(const std::string& text)
{
    controller.OnEventReceived(text);
}

void FrontPanel::onTimeout()
{
    ethernet.attach();
    controller.onTimeout();
}

void FrontPanel::onLocate(bool on)
{
    controller.Process(Controller::LocateEvent(on ? 1 : 0));
}

Vorn::Node* FrontPanel::GetNode()
{
    return manager.getNode();
}

int FrontPanel::RunCommand(std::vector<std::string> const& argv)
{
    if (argv == std::vector<std::string> {"shutdown"}) {
        platform::rebootUnit();
        return 0;
    }
    std::vector<std::string> mapped;
    for (std::string const& word : argv)
        mapped.push_back(!word.empty() && word[0] == '/' ? platform::hostPath(word) : word);
    return platform::runCommand(mapped);
}

void FrontPanel::ReportEvent(std::string const& text)
{
    try {
        if (VantleZynEventLog* log = manager.getEventLog()) {
            log->reportApplicationEvent(kPanelEventId, VantleZynEventLog::Priority0, text.c_str(), nullptr);
            return;
        }
        VornStorage::SQLiteDataBlockProvider store(VantleManager::kEventLogPath);
        VantleZynEventLog log(store);
        log.reportApplicationEvent(kPanelEventId, VantleZynEventLog::Priority0, text.c_str(), nullptr);
    } catch (std::exception const& e) {
        std::cerr << "Front panel: event not logged (" << e.what() << "): " << text << std::endl;
    }
}

void FrontPanel::Pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

void InstallFrontPanel(BootHooks& hooks)
{
    hooks.frontPanel = [](VantleManager& manager) -> std::shared_ptr<FrontPanelController> {
        return std::make_shared<FrontPanel>(manager);
    };
    hooks.manufacturingTest = [](std::shared_ptr<FrontPanelController> panel,
                                 std::shared_ptr<VantleDigBoardDriver> board) {
        auto frontPanel = std::dynamic_pointer_cast<FrontPanel>(panel);
        if (!frontPanel)
            return;
        // The controller lives as long as the panel that holds it.
        std::shared_ptr<Controller> controller(frontPanel, &frontPanel->GetController());
        MfgTest test(controller, board, frontPanel->GetManager().getAdapterName());
    };
}
