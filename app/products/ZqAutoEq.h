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

#include <exception>
#include <functional>
#include <vector>

class dspRouter;
class ZqAutoEq;

namespace autoeq {
struct IdleState;
struct AutoTrimState;
struct SystemDelayState;
struct SystemUpdateLatencyState;
struct AutoEqState;
struct FinalLevelState;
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
    // Raised inside the statechart when a procedure has no channel left.
    struct AutoTrimComplete : boost::statechart::event<AutoTrimComplete> {};
    struct AutoEqComplete : boost::statechart::event<AutoEqComplete> {};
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

    // --- Calibration mode ---
    // Saves what the procedures disturb, silences the system, routes the measurement
    // source and clears the results; a framework exception ends entry early, and the
    // object is in calibration mode all the same so that switching off restores.
    void enterAutoEqMode();
    // Puts the saved settings back. Every step runs even when an earlier one fails; the
    // preset store tracks again and the master is unmuted in any case; a failure is
    // printed and the first one reported in "Status" afterwards.
    void exitAutoEqMode();
    // The rule of "AutoCalibrationEnable": an odd value enters, 0 leaves.
    void onAutoEqModeChange(unsigned int value);
    bool isInAutoEqMode() const { return autoEqMode != 0; }

    // --- Channels and results ---
    void setChannelGain(unsigned int channel, float gain);
    float getChannelGain(unsigned int channel);
    void bumpChannelGain(unsigned int channel, float amount);
    void setChannelMute(unsigned int channel, bool mute);
    void setChannelDelay(unsigned int channel, float delay);
    void initializeEqSettings(unsigned int channel);
    float getChannelLowerFreqBound(unsigned int channel);
    void setAutoEqFrequencyBoundaries(float lowFrequency, ChannelType type);
    void updateChannelEqFromResults(unsigned int channel);
    void updateFinalDelays();
    void updateFinalGains();
    // Keeps the accepted results through leaving calibration mode, ends any running
    // procedure, and reports whether anything was applied.
    void applySettings();
    void updateSceneSv(Vorn::SVBase& sv);
    void updateChannelEqInScene(unsigned int channel);
    void updateChannelDelayInScene(unsigned int channel);
    void updateChannelGainInScene(unsigned int channel);

    bool isAutoEqDone() const { return autoEqDone != 0; }
    bool isFinalLevelDone() const { return finalLevelDone != 0; }
    float getSavedMasterGain() const { return savedMasterGain; }
    float getCalibratedMasterGain() const { return calibratedMasterGain; }
    const Vorn::Scene& getCalibrationScene() const { return calibrationScene; }
    const int* getSavedMutes() const { return savedMutes; }
    const int* getSavedSolos() const { return savedSolos; }

    // --- What the statechart's states use ---
    unsigned short ownId(const Vorn::ZynString& name) const;
    double ownValue(const Vorn::ZynString& name);
    void setOwn(const Vorn::ZynString& name, double value);
    void setStatus(const Vorn::ZynString& text);
    // Channel n's variable of a per-channel family ("Channel_<n><suffix>", n = channel + 1).
    double channelValue(unsigned int channel, const char* suffix);
    void setChannelValue(unsigned int channel, const char* suffix, double value);
    bool isChannelEnabled(unsigned int channel);
    // Asks for a sensor of this object by name; its value arrives later as a change.
    void readSensor(const Vorn::ZynString& name);
    unsigned int& trimRetryCount() { return trimRetries; }
    void setAutoEqDone(bool done) { autoEqDone = done; }
    void setFinalLevelDone(bool done) { finalLevelDone = done; }
    Vorn::ZynObject& strip(unsigned int channel);

private:
    template <class Event>
    void post(const Event& event);
    void onCommand();
    void postCancel();
    // Runs one restoring step of the exit; a failure is kept and the next step runs.
    template <class Step>
    void restoreStep(const char* what, Step step, std::exception_ptr& failure);
    Vorn::ZynObject* presetStore();
    Vorn::ZynObject* sibling(const char* name);
    void forEachMatchedStrip(const std::function<void(Vorn::ZynObject& strip, bool sub, unsigned int k)>& action);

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
    // Entries of the two arrays that the last entry filled.
    unsigned int savedStrips = 0;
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
    // Inside a statechart reaction: events raised meanwhile are queued behind it.
    bool inReaction = false;
};
