#pragma once
// The states of the front-panel controller: the start-up state (no screen), the booting
// and normal screens, the locate screen and the three screens of factory reset. Every
// screen state is the host of its windows.
#include "ui/Controller.h"
#include "ui/Windows.h"

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>

namespace sc = boost::statechart;

struct BootingState;
struct NormalState;
struct LocateState;
struct FactoryResetInitiateState;
struct FactoryResetState;
struct FactoryResetCancelState;
struct MfgTestInitiateState;

struct StartUpState : Controller::State<Controller::StartUpStateType, StartUpState> {
    using reactions = boost::mpl::list<sc::custom_reaction<Controller::BootStartEvent>,
                                       sc::custom_reaction<Controller::EnterFactoryResetEvent>,
                                       sc::custom_reaction<Controller::EnterMFGTestEvent>,
                                       sc::custom_reaction<Controller::RecoverEvent>>;

    explicit StartUpState(my_context context)
        : State(context)
    {
    }

    sc::result react(const Controller::BootStartEvent&);
    sc::result react(const Controller::EnterFactoryResetEvent&);
    sc::result react(const Controller::EnterMFGTestEvent&);
    sc::result react(const Controller::RecoverEvent&);
};

// A screen: a state that hosts its windows, with the common host rules.
template <class T>
struct ScreenState : Controller::State<Controller::ScreenStateType, T>, IEditor::IEditorHost {
    using base_type = Controller::State<Controller::ScreenStateType, T>;
    explicit ScreenState(typename base_type::my_context context)
        : base_type(context)
    {
    }

    void OnEditorCreated(IEditor* editor) override
    {
        editor->Activate();
        OnDrawEditor(editor);
    }
    void OnDrawEditor(IEditor* editor) override
    {
        if (editor)
            editor->Draw();
    }
    Variables& GetVariables() override { return variables; }
    ControllerData& GetControllerData() override { return this->outermost_context().data; }

    Variables variables;
};

struct BootingState : ScreenState<BootingState> {
    using reactions = boost::mpl::list<sc::custom_reaction<Controller::ZynEvent>,
                                       sc::custom_reaction<Controller::ButtonEvent>,
                                       sc::custom_reaction<Controller::BootCompleteEvent>>;

    explicit BootingState(my_context context);
    ~BootingState() override;

    sc::result react(const Controller::ZynEvent& event);
    sc::result react(const Controller::ButtonEvent&);
    sc::result react(const Controller::BootCompleteEvent&);

    EventWindow* eventWindow;
};

struct NormalState : ScreenState<NormalState> {
    using reactions = boost::mpl::list<sc::custom_reaction<Controller::ZynEvent>,
                                       sc::custom_reaction<Controller::ButtonEvent>,
                                       sc::custom_reaction<Controller::LocateEvent>>;

    explicit NormalState(my_context context);
    ~NormalState() override;

    sc::result react(const Controller::ZynEvent& event);
    sc::result react(const Controller::ButtonEvent& event);
    sc::result react(const Controller::LocateEvent& event);

    NetworkInfoWindow* networkInfoWindow = nullptr;
    EventWindow* eventWindow = nullptr;

private:
    void TearDown();
};

// A screen of one message box over the whole LCD.
template <class T>
struct MessageScreen : ScreenState<T> {
    using base_type = ScreenState<T>;
    MessageScreen(typename base_type::my_context context, std::string const& title, std::string const& message)
        : base_type(context)
    {
        Show(title, message);
    }
    ~MessageScreen() override { Drop(); }

    // Replaces the message box by a new one and draws it.
    void Show(std::string const& title, std::string const& message)
    {
        Drop();
        messageBox = new GenericMessageBox(this, title, message);
        messageBox->Activate();
        this->OnDrawEditor(messageBox);
    }

    GenericMessageBox* messageBox = nullptr;

private:
    void Drop()
    {
        if (!messageBox)
            return;
        messageBox->Deactivate();
        delete messageBox;
        messageBox = nullptr;
    }
};

struct LocateState : MessageScreen<LocateState> {
    using reactions = sc::custom_reaction<Controller::LocateEvent>;

    explicit LocateState(my_context context);
    sc::result react(const Controller::LocateEvent& event);
};

struct FactoryResetInitiateState : MessageScreen<FactoryResetInitiateState> {
    static constexpr int kTicks = 30;
    using reactions = boost::mpl::list<sc::custom_reaction<Controller::ButtonEvent>,
                                       sc::custom_reaction<Controller::TimerTickEvent>>;

    explicit FactoryResetInitiateState(my_context context);
    sc::result react(const Controller::ButtonEvent& event);
    sc::result react(const Controller::TimerTickEvent&);

    int tickCounter = kTicks;
};

struct FactoryResetState : MessageScreen<FactoryResetState> {
    static constexpr int kTicks = 5;
    using reactions = boost::mpl::list<sc::custom_reaction<Controller::ButtonEvent>,
                                       sc::custom_reaction<Controller::TimerTickEvent>>;

    explicit FactoryResetState(my_context context);
    sc::result react(const Controller::ButtonEvent& event);
    sc::result react(const Controller::TimerTickEvent&);
    // Removes the three stores and the preset folder, then restarts the unit. A removal
    // that leaves its target in place is shown on the LCD and logged.
    void OnFactoryReset();

    int tickCounter = kTicks;
};

struct FactoryResetCancelState : MessageScreen<FactoryResetCancelState> {
    static constexpr int kTicks = 5;
    using reactions = sc::custom_reaction<Controller::TimerTickEvent>;

    explicit FactoryResetCancelState(my_context context);
    sc::result react(const Controller::TimerTickEvent&);

    int tickCounter = kTicks;
};

// The screen of the manufacturing test: "Manufacturing Test", then the title of each test
// as the test commands start it.
struct MfgTestInitiateState : MessageScreen<MfgTestInitiateState> {
    using reactions = sc::custom_reaction<Controller::TestEvent>;

    explicit MfgTestInitiateState(my_context context);
    sc::result react(const Controller::TestEvent& event);

    // The title of a test code ("Error:" for an unknown one).
    static std::string TestTitle(std::int32_t testCode);
};
