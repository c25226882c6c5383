// The front-panel controller and its screens, driven as the application drives it: the
// start-up events, the 50 ms tick, event lines, locate changes and the System button on
// its pin.
#include "platform/pins/Pio.h"
#include "tests/support/TempRoot.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Controller.h"
#include "ui/States.h"

#include <gtest/gtest.h>

namespace pio = platform::pio;

namespace {

class PanelController : public ::testing::Test {
protected:
    void SetUp() override
    {
        pio::reset();
        uitest::ClearLcd();
    }
    void TearDown() override { pio::reset(); }

    void Start()
    {
        controller.reset(new Controller(&manager));
        controller->initiate();
    }
    void Boot()
    {
        Start();
        controller->Process(Controller::BootStartEvent());
        controller->Process(Controller::BootCompleteEvent());
    }
    // One-second ticks of the panel (20 calls of the 50 ms tick each).
    void Seconds(int n)
    {
        for (int i = 0; i < n * Controller::kTicksPerSecond; ++i)
            controller->onTimeout();
    }
    // The System button changes, seen by the next 50 ms tick.
    void SystemButton(bool down)
    {
        pio::pressSystemButton(down);
        controller->onTimeout();
    }
    template <class S>
    bool In() const
    {
        return controller->state_cast<const S*>() != nullptr;
    }
    EventWindow& Events()
    {
        if (auto* normal = controller->state_cast<const NormalState*>())
            return *normal->eventWindow;
        return *controller->state_cast<const BootingState&>().eventWindow;
    }

    uitest::FakeManager manager;
    std::unique_ptr<Controller> controller;
};

}

TEST_F(PanelController, BootingScreenListsTheBootThenTheNormalScreenStartsEmpty)
{
    Start();
    EXPECT_EQ(controller->GetStateType(), Controller::StartUpStateType);
    controller->OnEventReceived("before the boot");
    controller->Process(Controller::BootStartEvent());
    EXPECT_EQ(controller->GetStateType(), Controller::ScreenStateType);
    controller->OnEventReceived("Starting Vorn...");
    controller->OnEventReceived("Adding Control Laws...");
    controller->Process(Controller::LocateEvent(1));   // dropped while booting
    SystemButton(true);
    SystemButton(false);
    EXPECT_EQ(controller->data.events, (std::vector<std::string>{"STARTING VORN...", "ADDING CONTROL LAWS..."}));
    uitest::ExpectLcd("booting.txt");

    controller->Process(Controller::BootCompleteEvent());
    ASSERT_TRUE(In<NormalState>());
    EXPECT_TRUE(controller->data.events.empty());
    manager.ethernet.Change("192.168.1.20");
    controller->OnEventReceived("VX: 2:10:4001 System Boot");
    controller->OnEventReceived("VX: 1:20:1 Preset recalled");
    uitest::ExpectLcd("normal.txt");
}

TEST_F(PanelController, SystemButtonPressStepsTheEventList)
{
    Boot();
    for (const char* line : {"one", "two", "three"})
        controller->OnEventReceived(line);
    SystemButton(true);
    EXPECT_EQ(Events().View().GetSelectedIndex(), 1);
    Seconds(2);   // held: no further step
    SystemButton(false);
    EXPECT_EQ(Events().View().GetSelectedIndex(), 1);
    SystemButton(true);
    SystemButton(false);
    SystemButton(true);   // past the oldest line: back to the newest
    EXPECT_EQ(Events().View().GetSelectedIndex(), 0);
    controller->Process(Controller::LocateEvent(0));   // locate off while normal: nothing
    EXPECT_TRUE(In<NormalState>());
}

TEST_F(PanelController, ButtonHeldAtCreationIsTheReferenceLevel)
{
    pio::pressSystemButton(true);
    Boot();
    controller->OnEventReceived("one");
    controller->OnEventReceived("two");
    controller->onTimeout();
    EXPECT_EQ(Events().View().GetSelectedIndex(), 0);
    SystemButton(false);
    EXPECT_EQ(Events().View().GetSelectedIndex(), 0);
    SystemButton(true);
    EXPECT_EQ(Events().View().GetSelectedIndex(), 1);
}

TEST_F(PanelController, LocateShowsItsMessageAndReturnsToTheEventsKept)
{
    Boot();
    controller->OnEventReceived("kept line");
    controller->Process(Controller::LocateEvent(1));
    ASSERT_TRUE(In<LocateState>());
    uitest::ExpectLcd("locate.txt");
    controller->Process(Controller::LocateEvent(7));
    controller->OnEventReceived("lost line");
    SystemButton(true);
    EXPECT_TRUE(In<LocateState>());
    uitest::ExpectLcd("locate.txt");
    controller->Process(Controller::LocateEvent(0));
    ASSERT_TRUE(In<NormalState>());
    EXPECT_EQ(controller->data.events, (std::vector<std::string>{"KEPT LINE"}));
}

TEST_F(PanelController, FactoryResetHeldFiveSecondsRemovesTheStoresAndRestarts)
{
    testsupport::TempRoot root;
    Start();
    controller->Process(Controller::EnterFactoryResetEvent());
    ASSERT_TRUE(In<FactoryResetInitiateState>());
    controller->OnEventReceived("ignored");
    controller->Process(Controller::LocateEvent(1));
    uitest::ExpectLcd("factoryreset_prompt.txt");
    SystemButton(true);
    ASSERT_TRUE(In<FactoryResetState>());
    uitest::ExpectLcd("factoryreset_hold.txt");
    Seconds(4);
    EXPECT_TRUE(manager.commands.empty());
    Seconds(1);
    EXPECT_EQ(manager.commands, (std::vector<std::string>{"rm -r /mnt/nandfs/usr/config.db",
                                                          "rm -r /mnt/nandfs/usr/eventLog.db",
                                                          "rm -r /mnt/nandfs/usr/settings.db",
                                                          "rm -rf /mnt/nandfs/usr/presets", "shutdown"}));
    EXPECT_EQ(manager.pauses, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)}));
    EXPECT_TRUE(manager.events.empty());
    uitest::ExpectLcd("factoryreset_hold.txt");
    // Released afterwards: the cancellation screen, and a restart once more.
    SystemButton(false);
    ASSERT_TRUE(In<FactoryResetCancelState>());
    Seconds(5);
    EXPECT_EQ(manager.commands.back(), "shutdown");
    EXPECT_EQ(manager.commands.size(), 6u);
}

TEST_F(PanelController, FactoryResetCancelsWithoutAPressOrWhenReleasedEarly)
{
    pio::pressSystemButton(true);   // held already: not a press
    Start();
    controller->Process(Controller::EnterFactoryResetEvent());
    Seconds(29);
    EXPECT_TRUE(In<FactoryResetInitiateState>());
    Seconds(1);
    ASSERT_TRUE(In<FactoryResetCancelState>());
    uitest::ExpectLcd("factoryreset_cancel.txt");
    SystemButton(false);
    SystemButton(true);
    Seconds(4);
    EXPECT_TRUE(manager.commands.empty());
    Seconds(1);
    EXPECT_EQ(manager.commands, (std::vector<std::string>{"shutdown"}));
    Seconds(10);
    EXPECT_EQ(manager.commands.size(), 1u);
}

TEST_F(PanelController, FactoryResetReportsAStoreItCouldNotRemove)
{
    testsupport::TempRoot root;
    root.write("/mnt/nandfs/usr/settings.db", "store");
    manager.status = 1;
    Start();
    controller->Process(Controller::EnterFactoryResetEvent());
    SystemButton(true);
    Seconds(5);
    // The missing stores count as removed; the one left in place is reported after every
    // removal, so that the report survives the removal of the event log.
    EXPECT_EQ(manager.journal, (std::vector<std::string>{
                                   "run rm -r /mnt/nandfs/usr/config.db",
                                   "run rm -r /mnt/nandfs/usr/eventLog.db",
                                   "run rm -r /mnt/nandfs/usr/settings.db",
                                   "run rm -rf /mnt/nandfs/usr/presets",
                                   "event Factory reset: \"rm -r /mnt/nandfs/usr/settings.db\" failed (status 1)",
                                   "run shutdown",
                                   "event Factory reset: restart failed (status 1)"}));
    uitest::ExpectLcd("factoryreset_failed.txt");
    EXPECT_EQ(manager.commands.back(), "shutdown");
}

TEST_F(PanelController, AFaultingScreenIsReportedAndTheNormalScreenRestored)
{
    Start();
    controller->Process(Controller::BootStartEvent());
    manager.ethernet.failNextAdd = true;
    controller->Process(Controller::BootCompleteEvent());
    EXPECT_EQ(manager.events, (std::vector<std::string>{"Front panel fault: no Ethernet settings"}));
    ASSERT_TRUE(In<NormalState>());
    EXPECT_EQ(manager.ethernet.listeners.size(), 1u);
    controller->OnEventReceived("after the fault");
    EXPECT_EQ(Events().View().GetSelectedString(), "AFTER THE FAULT");

    // Before the boot completed the safe state is the start-up state.
    manager.events.clear();
    Start();
    manager.ethernet.failNextAdd = true;
    controller->Process(Controller::RecoverEvent());
    EXPECT_EQ(manager.events.size(), 1u);
    EXPECT_EQ(controller->GetStateType(), Controller::StartUpStateType);
    controller->Process(Controller::BootStartEvent());
    EXPECT_TRUE(In<BootingState>());
}

TEST_F(PanelController, ManufacturingTestShowsEachTestTitle)
{
    Start();
    controller->Process(Controller::EnterMFGTestEvent());
    ASSERT_TRUE(In<MfgTestInitiateState>());
    uitest::ExpectLcd("mfgtest.txt");
    struct Case {
        int code;
        const char* title;
    } const cases[] = {{0, "CPU Test"}, {4, "LED Test"}, {7, "LED Test"}, {15, "Audio SRC"}, {16, "Error:"}, {-1, "Error:"}};
    for (Case const& c : cases)
        EXPECT_EQ(MfgTestInitiateState::TestTitle(c.code), c.title) << c.code;
    controller->Process(Controller::TestEvent(13));
    controller->Process(Controller::TestEvent(8));
    uitest::ExpectLcd("mfgtest_rta.txt");
    // Buttons, ticks, lines and locate change nothing.
    SystemButton(true);
    Seconds(1);
    controller->OnEventReceived("ignored");
    controller->Process(Controller::LocateEvent(1));
    EXPECT_TRUE(In<MfgTestInitiateState>());
    uitest::ExpectLcd("mfgtest_rta.txt");
}
