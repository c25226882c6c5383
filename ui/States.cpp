#include "ui/States.h"

#include "platform/core/Paths.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

const rectangle kWholeDisplay(0, 0, 127, 63);
const char* const kFactoryResetTitle = "Factory Reset";

// Runs a platform command of the panel; a failure to run counts as a failed command.
int RunCommand(ControllerData& data, std::vector<std::string> const& argv)
{
    return data.manager ? data.manager->RunCommand(argv) : -1;
}

std::string CommandText(std::vector<std::string> const& argv)
{
    std::string text;
    for (std::string const& word : argv)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

void Report(ControllerData& data, std::string const& line)
{
    std::cout << line << std::endl;
    if (data.manager)
        data.manager->ReportEvent(line);
}

// The restart that ends every factory-reset dialogue.
void Restart(ControllerData& data)
{
    const std::vector<std::string> argv {"shutdown"};
    const int status = RunCommand(data, argv);
    if (status != 0)
        Report(data, "Factory reset: restart failed (status " + std::to_string(status) + ")");
}

}

sc::result StartUpState::react(const Controller::BootStartEvent&)
{
    return transit<BootingState>();
}

sc::result StartUpState::react(const Controller::EnterFactoryResetEvent&)
{
    return transit<FactoryResetInitiateState>();
}

sc::result StartUpState::react(const Controller::EnterMFGTestEvent&)
{
    return transit<MfgTestInitiateState>();
}

sc::result StartUpState::react(const Controller::RecoverEvent&)
{
    return transit<NormalState>();
}

BootingState::BootingState(my_context context)
    : ScreenState(context)
    , eventWindow(new EventWindow(this, "Booting...", kWholeDisplay))
{
    eventWindow->Activate();
    OnDrawEditor(eventWindow);
}

BootingState::~BootingState()
{
    eventWindow->Deactivate();
    delete eventWindow;
}

sc::result BootingState::react(const Controller::ZynEvent& event)
{
    eventWindow->AddEvent(event.text);
    return discard_event();
}

sc::result BootingState::react(const Controller::ButtonEvent&)
{
    return discard_event();
}

sc::result BootingState::react(const Controller::BootCompleteEvent&)
{
    ControllerData& data = outermost_context().data;
    std::vector<std::string>().swap(data.events);
    data.bootCompleted = true;
    return transit<NormalState>();
}

NormalState::NormalState(my_context context)
    : ScreenState(context)
{
    networkInfoWindow = new NetworkInfoWindow(this, "Info:", rectangle(0, 0, 127, 9));
    try {
        eventWindow = new EventWindow(this, "Events:", rectangle(0, 10, 127, 63));
        networkInfoWindow->Activate();
        OnDrawEditor(networkInfoWindow);
        eventWindow->Activate();
        OnDrawEditor(eventWindow);
    } catch (...) {
        // A half-built screen is taken down as on exit: the Ethernet settings keep no
        // pointer to a deleted window.
        TearDown();
        throw;
    }
}

NormalState::~NormalState()
{
    TearDown();
}

void NormalState::TearDown()
{
    if (networkInfoWindow)
        networkInfoWindow->Deactivate();
    if (eventWindow)
        eventWindow->Deactivate();
    delete eventWindow;
    delete networkInfoWindow;
    eventWindow = nullptr;
    networkInfoWindow = nullptr;
}

sc::result NormalState::react(const Controller::ZynEvent& event)
{
    eventWindow->AddEvent(event.text);
    return discard_event();
}

sc::result NormalState::react(const Controller::ButtonEvent& event)
{
    if (event.released == 0)
        eventWindow->IncrementSlider();
    return discard_event();
}

sc::result NormalState::react(const Controller::LocateEvent& event)
{
    if (event.on != 0)
        return transit<LocateState>();
    return discard_event();
}

LocateState::LocateState(my_context context)
    : MessageScreen(context, " ", " \r\r\rZYNBUS LOCATE ACTIVATED")
{
}

sc::result LocateState::react(const Controller::LocateEvent& event)
{
    if (event.on == 0)
        return transit<NormalState>();
    return discard_event();
}

FactoryResetInitiateState::FactoryResetInitiateState(my_context context)
    : MessageScreen(context, kFactoryResetTitle,
                    "Press and hold System button for 5 seconds to restore system to factory defaults")
{
}

sc::result FactoryResetInitiateState::react(const Controller::ButtonEvent& event)
{
    if (event.released == 0)
        return transit<FactoryResetState>();
    return discard_event();
}

sc::result FactoryResetInitiateState::react(const Controller::TimerTickEvent&)
{
    if (--tickCounter == 0)
        return transit<FactoryResetCancelState>();
    return discard_event();
}

FactoryResetState::FactoryResetState(my_context context)
    : MessageScreen(context, kFactoryResetTitle, "Hold for 5 seconds...")
{
}

sc::result FactoryResetState::react(const Controller::ButtonEvent& event)
{
    if (event.released == 1)
        return transit<FactoryResetCancelState>();
    return discard_event();
}

sc::result FactoryResetState::react(const Controller::TimerTickEvent&)
{
    if (--tickCounter == 0)
        OnFactoryReset();
    return discard_event();
}

void FactoryResetState::OnFactoryReset()
{
    ControllerData& data = outermost_context().data;
    std::cout << "Performing FactoryReset" << std::endl;
    static const std::vector<std::vector<std::string>> removals {
        {"rm", "-r", "/mnt/nandfs/usr/config.db"},
        {"rm", "-r", "/mnt/nandfs/usr/eventLog.db"},
        {"rm", "-r", "/mnt/nandfs/usr/settings.db"},
        {"rm", "-rf", "/mnt/nandfs/usr/presets"},
    };
    std::string failed;
    std::vector<std::string> reports;
    for (auto const& argv : removals) {
        const int status = RunCommand(data, argv);
        // A target that was already missing is reset all the same.
        std::error_code error;
        if (status != 0 && std::filesystem::exists(platform::hostPath(argv.back()), error)) {
            reports.push_back("Factory reset: \"" + CommandText(argv) + "\" failed (status " + std::to_string(status) + ")");
            failed += "\n" + argv.back().substr(argv.back().rfind('/') + 1);
        }
    }
    // Logged once every store is gone, into the event log the reset leaves.
    for (auto const& line : reports)
        Report(data, line);
    if (!failed.empty())
        Show(kFactoryResetTitle, "Factory Reset Failed:" + failed);
    if (data.manager)
        data.manager->Pause(std::chrono::seconds(1));
    Restart(data);
}

FactoryResetCancelState::FactoryResetCancelState(my_context context)
    : MessageScreen(context, kFactoryResetTitle, "Factory Reset Canceled... \nStandby for reboot")
{
}

sc::result FactoryResetCancelState::react(const Controller::TimerTickEvent&)
{
    if (--tickCounter == 0)
        Restart(outermost_context().data);
    return discard_event();
}

MfgTestInitiateState::MfgTestInitiateState(my_context context)
    : MessageScreen(context, "Manufacturing Test", "")
{
}

std::string MfgTestInitiateState::TestTitle(std::int32_t testCode)
{
    static const char* const titles[] = {"CPU Test",        "Memory Test",     "Trevane Test",     "LED Test",
                                         "LED Test",        "LED Test",        "LED Test",         "LED Test",
                                         "Audio RTA",       "Analog Input",    "Analog Input p4",  "Analog Input p8",
                                         "Analog Input m10", "Audio AESa",     "Audio AESb",       "Audio SRC"};
    if (testCode < 0 || testCode >= static_cast<std::int32_t>(sizeof titles / sizeof titles[0]))
        return "Error:";
    return titles[testCode];
}

sc::result MfgTestInitiateState::react(const Controller::TestEvent& event)
{
    Show(TestTitle(event.testCode), "");
    return discard_event();
}
