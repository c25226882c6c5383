#include "ui/Controller.h"

#include "drivers/Hal.h"
#include "ui/States.h"

#include <cstdio>
#include <exception>

IEthernetSettings& ControllerData::GetEthernetManager()
{
    static NoEthernetSettings none;
    return manager ? manager->GetEthernetManager() : none;
}

ModelDriver* ControllerData::GetModelDriver()
{
    if (!modelDriver)
        modelDriver = new ModelDriver(manager ? manager->GetNode() : nullptr);
    return modelDriver;
}

Controller::Controller(IPanelManager* manager)
    : data(this, manager)
    , editorStack(new EditorStack(data))
{
    buttonReleased = HalGetSystemButton() ? 0 : 1;
}

Controller::~Controller()
{
    delete editorStack;
    editorStack = nullptr;
    // The active screen goes before the shared data it shows.
    terminate();
}

void Controller::onTimeout()
{
    if (--tickCounter == 0) {
        tickCounter = kTicksPerSecond;
        Process(TimerTickEvent());
    }
    const bool pressed = HalGetSystemButton();
    if (!pressed && buttonReleased == 0) {
        buttonReleased = 1;
        Process(ButtonEvent(1));
    } else if (pressed && buttonReleased == 1) {
        buttonReleased = 0;
        Process(ButtonEvent(0));
    }
}

void Controller::OnEventReceived(std::string text)
{
    Process(ZynEvent(std::move(text)));
}

void Controller::Process(const boost::statechart::event_base& event)
{
    try {
        process_event(event);
    } catch (std::exception const& e) {
        Recover(e.what());
    } catch (...) {
        Recover("unknown exception");
    }
}

void Controller::Recover(std::string const& what)
{
    const std::string line = "Front panel fault: " + what;
    std::fprintf(stderr, "%s\n", line.c_str());
    try {
        // The library has ended the machine; start it again in the start-up state, and
        // go back to the normal screen when the unit had finished booting. The report
        // comes last: the event log hands its line back to the panel.
        if (terminated())
            initiate();
        if (data.bootCompleted)
            process_event(RecoverEvent());
    } catch (std::exception const& e) {
        std::fprintf(stderr, "Front panel fault while recovering: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Front panel fault while recovering\n");
    }
    if (data.manager)
        data.manager->ReportEvent(line);
}
