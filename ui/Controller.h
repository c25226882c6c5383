#pragma once
// The front-panel controller: the state machine that decides what the LCD shows and what
// the System button does. The application drives it synchronously on one thread: one
// start-up event chosen from the buttons held at power-up, the boot-complete event, the
// 50 ms tick (onTimeout), every event line (OnEventReceived) and every change of locate.
// Each state but the start-up state is one screen: entering it builds and draws its
// windows, leaving it deletes them.
//
// An exception thrown by a screen or a reaction does not end the panel: the controller
// reports it, starts the machine again and, once the boot had completed, returns to the
// normal screen.
#include "ui/Editor.h"
#include "ui/ModelDriver.h"
#include "ui/PanelManager.h"

#include <boost/statechart/event.hpp>
#include <boost/statechart/exception_translator.hpp>
#include <boost/statechart/null_exception_translator.hpp>
#include <boost/statechart/state.hpp>
#include <boost/statechart/state_machine.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Controller;
struct StartUpState;

// What every screen of the controller shares.
struct ControllerData {
    ControllerData(Controller* controller, IPanelManager* manager)
        : controller(controller)
        , manager(manager)
    {
    }
    ~ControllerData() { delete modelDriver; }
    ControllerData(const ControllerData&) = delete;
    ControllerData& operator=(const ControllerData&) = delete;

    // The application's Ethernet settings (none without an application).
    IEthernetSettings& GetEthernetManager();
    // Created on first use over the device's node.
    ModelDriver* GetModelDriver();

    // The event lines that every event window shows and extends, oldest first.
    std::vector<std::string> events;
    Controller* controller;
    IPanelManager* manager;
    ModelDriver* modelDriver = nullptr;
    // Set once the boot has completed: the normal screen is then the safe screen.
    bool bootCompleted = false;
};

class Controller
    : public boost::statechart::state_machine<Controller, StartUpState, std::allocator<boost::statechart::none>,
                                              boost::statechart::null_exception_translator> {
public:
    using Data = ControllerData;

    enum StateTypes : std::int32_t { StartUpStateType = 0, ScreenStateType = 1 };

    // Ticks of 50 ms to one second.
    static constexpr int kTicksPerSecond = 20;

    struct BootStartEvent : boost::statechart::event<BootStartEvent> {};
    struct BootCompleteEvent : boost::statechart::event<BootCompleteEvent> {};
    struct EnterFactoryResetEvent : boost::statechart::event<EnterFactoryResetEvent> {};
    struct EnterMFGTestEvent : boost::statechart::event<EnterMFGTestEvent> {};
    struct LocateEvent : boost::statechart::event<LocateEvent> {
        explicit LocateEvent(std::int32_t on) : on(on) {}
        std::int32_t on;
    };
    struct TestEvent : boost::statechart::event<TestEvent> {
        explicit TestEvent(std::int32_t testCode) : testCode(testCode) {}
        std::int32_t testCode;
    };
    struct ButtonEvent : boost::statechart::event<ButtonEvent> {
        explicit ButtonEvent(std::int32_t released) : released(released) {}
        std::int32_t released;
    };
    struct TimerTickEvent : boost::statechart::event<TimerTickEvent> {};
    struct ZynEvent : boost::statechart::event<ZynEvent> {
        explicit ZynEvent(std::string text) : text(std::move(text)) {}
        std::string text;
    };
    // Taken by the start-up state after a fault once the boot had completed.
    struct RecoverEvent : boost::statechart::event<RecoverEvent> {};

    // Every state of the controller: enters the library state, then records its type.
    template <StateTypes S, class T>
    struct State : boost::statechart::state<T, Controller> {
        using base_type = boost::statechart::state<T, Controller>;
        explicit State(typename base_type::my_context context)
            : base_type(context)
        {
            this->outermost_context().OnEnteringState(S);
        }
    };

    // Samples the System button as the reference level. The manager then calls initiate.
    explicit Controller(IPanelManager* manager);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // The 50 ms tick: every 20th call a one-second tick event, then a button event for a
    // change of the System button's level.
    void onTimeout();
    void OnEventReceived(std::string text);
    void OnEnteringState(StateTypes type) { stateType = type; }

    // Processes one event at once. A fault is reported and the machine restarted in a
    // safe state; the caller sees no exception.
    void Process(const boost::statechart::event_base& event);

    StateTypes GetStateType() const { return stateType; }
    EditorStack& GetEditorStack() { return *editorStack; }

    Data data;

private:
    void Recover(std::string const& what);

    EditorStack* editorStack;
    StateTypes stateType = StartUpStateType;
    std::int32_t buttonReleased = 1;
    int tickCounter = kTicksPerSecond;
};
