#pragma once
// Room auto-calibration ("AutoEq", class 1929, "TlxZQAutoEq"): one per configuration.
// Operators drive it through its state variables: "AutoCalibrationEnable" switches the
// calibration mode, "Command" (1 to 9) starts, steps, pauses, resumes and cancels the
// procedures, "Channel_n_Enable" chooses the channels. The two measuring blocks on the DSPs
// report through sensor state variables (result codes, levels, time of flight, and the 36
// PEQ results, ids 5000 to 5035), which a 500 ms timer polls while a measurement runs.
//
// The object is its own calibration statechart; every change it reacts to becomes an event
// that the statechart handles at once, inside the change. Calibration channels are
// numbered from 0; channel i owns the state variables numbered i + 1.
#include "framework/core/Dispatcher.h"
#include "framework/objects/Scene.h"
#include "framework/objects/ZynObject.h"

#include <boost/statechart/event.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state_machine.hpp>

#include <functional>
#include <vector>

class dspRouter;
class ZqAutoEq;

namespace autoeq {
struct IdleState;
}

class ZqAutoEq : public Vorn::ZynObject, public boost::statechart::state_machine<ZqAutoEq, autoeq::IdleState> {
public:
    static const Vorn::ZynString CLASS_NAME;
    static constexpr unsigned short CLASS_ID = 1929;
    static constexpr unsigned short PEQ_RESULT_FIRST_ID = 5000;
    static constexpr unsigned int PEQ_RESULT_COUNT = 36;

    // The kind of a calibration channel, by the class of its strip.
    enum ChannelType { MonoChannel = 0, BiampChannel = 1, SubChannel = 2, TalentChannel = 3 };

    struct StartPreLevelCalibrationEvent : boost::statechart::event<StartPreLevelCalibrationEvent> {};
    struct StartSystemCalibrationEvent : boost::statechart::event<StartSystemCalibrationEvent> {};
    struct StartAutoCalibrationEvent : boost::statechart::event<StartAutoCalibrationEvent> {};
    struct NextMicPositionEvent : boost::statechart::event<NextMicPositionEvent> {};
    struct CalculateAutoEqEvent : boost::statechart::event<CalculateAutoEqEvent> {};
    struct StartFinalLevelCalibrationEvent : boost::statechart::event<StartFinalLevelCalibrationEvent> {};
    struct PauseEvent : boost::statechart::event<PauseEvent> {};
    struct ResumeEvent : boost::statechart::event<ResumeEvent> {};
    struct CancelEvent : boost::statechart::event<CancelEvent> {};
    struct AutoTrimResultEvent : boost::statechart::event<AutoTrimResultEvent> {
        explicit AutoTrimResultEvent(unsigned int result) : result(result) {}
        unsigned int result;
    };
    struct AutoEqResultEvent : boost::statechart::event<AutoEqResultEvent> {
        explicit AutoEqResultEvent(unsigned int result) : result(result) {}
        unsigned int result;
    };
    struct AutoDelayTimeOfFlightMeterEvent : boost::statechart::event<AutoDelayTimeOfFlightMeterEvent> {
        explicit AutoDelayTimeOfFlightMeterEvent(float value) : value(value) {}
        float value;
    };
    struct AutoTrimLevelMeterEvent : boost::statechart::event<AutoTrimLevelMeterEvent> {
        explicit AutoTrimLevelMeterEvent(float value) : value(value) {}
        float value;
    };
    struct AutoLevelMeterEvent : boost::statechart::event<AutoLevelMeterEvent> {
        explicit AutoLevelMeterEvent(float value) : value(value) {}
        float value;
    };
    struct PeqResultEvent : boost::statechart::event<PeqResultEvent> {
        PeqResultEvent(unsigned int index, float value) : index(index), value(value) {}
        unsigned int index;
        float value;
    };

    class SensorTimer : public Vorn::DispatchTimer {
    public:
        SensorTimer(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher, unsigned int periodMs,
                    ZqAutoEq* owner);
        void onTimeout() override;

    private:
        ZqAutoEq* owner;
    };

    explicit ZqAutoEq(unsigned short classId);
    ZqAutoEq(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
             const Vorn::ZynObjectStructureBase& structure);
    ~ZqAutoEq() override;

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    using Vorn::ZynObject::startSensorRead;
    void startSensorRead(Vorn::SVBase& sv) override;

    // Binds the object to configuration 1 to 6: its strips, bass manager and I/O manager,
    // the channel enables and the PEQ results of the auto-EQ block. Any other number
    // changes nothing and leaves an unbound object deaf to every change.
    void setConfiguration(unsigned char n);
    // Starts (or replaces) the 500 ms result poller.
    void setDispatcher(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher);
    void onTimeout();
    // Asks the auto-EQ block for its 36 PEQ results.
    void getAutoEqResults();

    // Calibration channels of the configuration (0 while unbound).
    unsigned int getNumChannels() const;
    ChannelType getChannelType(unsigned int channel);

    bool isConfigured() const { return configured != 0; }
    unsigned char getConfiguration() const { return configuration; }
    const std::vector<Vorn::ZynObject*>& getChannelStrips() const { return channelStrips; }
    const std::vector<unsigned short>& getChannelEnableIds() const { return channelEnableIds; }
    const std::vector<unsigned short>& getPeqResultIds() const { return peqResultIds; }
    bool isMeasuring() const { return measuring != 0; }
    void setMeasuring(bool on) { measuring = on; }
    unsigned int getCurrentChannel() const { return currentChannel; }
    void setCurrentChannel(unsigned int channel) { currentChannel = channel; }

    // Sees every event before the statechart does (diagnostics and tests).
    void setEventObserver(std::function<void(const boost::statechart::event_base&)> observer);

private:
    template <class Event>
    void post(const Event& event);
    void onCommand();
    unsigned short ownId(const Vorn::ZynString& name) const;

    dspRouter* router;
    unsigned char configuration = 0;
    Vorn::ZynObject* bassManager = nullptr;
    Vorn::ZynObject* ioManager = nullptr;
    Vorn::Scene calibrationScene;
    std::vector<Vorn::ZynObject*> channelStrips;
    unsigned short autoCalibrationEnableId = 0;
    unsigned short levelCurrentChannelMeterId = 0;
    unsigned short timeOfFlightMeterId = 0;
    std::vector<unsigned short> channelEnableIds;
    std::vector<unsigned short> peqResultIds;
    SensorTimer* sensorTimer = nullptr;
    unsigned int currentChannel = 0;
    unsigned int trimRetries = 0;
    int configured = 0;
    int autoEqDone = 0;
    int finalLevelDone = 0;
    int measuring = 0;
    int savedMutes[24] = {};
    int savedSolos[24] = {};
    int autoEqMode = 0;
    float savedMasterGain = -20.0f;
    float calibratedMasterGain = -20.0f;

    // Ids of the state variables the changes are told apart by (set by init).
    unsigned short commandId = 0;
    unsigned short levelResultMeterId = 0;
    unsigned short autoEqResultMeterId = 0;
    unsigned short levelAdjustAmountMeterId = 0;
    unsigned short autoLevelRmsMeterId = 0;
    unsigned short applySettingsId = 0;
    std::function<void(const boost::statechart::event_base&)> eventObserver;
};

namespace autoeq {

// Waiting for a command; the procedures start from here.
struct IdleState : boost::statechart::simple_state<IdleState, ZqAutoEq> {};

}
