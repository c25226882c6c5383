#pragma once
// The calibration statechart of ZqAutoEq: the idle state and the four procedures
// (pre-level trim, system delay and latency, auto-EQ over several microphone positions,
// final level). Every state reaches the object as its outermost context; a reaction runs
// to completion inside the change that raised its event. The procedures drive the two
// measuring blocks through the object's "LevelCommand" and "AutoEqCommand" and get their
// answers back as result and meter events.
#include "app/products/ZqAutoEq.h"

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/state.hpp>

#include <list>
#include <string>

namespace autoeq {

namespace sc = boost::statechart;

// What both measuring blocks report.
enum MeasurementResult : unsigned int {
    None = 0,
    NoRtaMic = 1,
    InputClip = 2,
    TooNoisy = 3,
    NoiseIncrease = 4,
    NoSignal = 5,
    LowSignal = 6,
    Done = 7,
    ReadyForNextMeasurement = 8,
    ReadyForNextMic = 9,
    ReadyToCalculate = 10,
    ResultsReady = 11,
};
const char* resultText(unsigned int result);

// What the states send to the blocks ("LevelCommand" and "AutoEqCommand").
enum BlockCommand : unsigned int { Idle = 0, Measure = 1, Continue = 2, Stop = 3, Reset = 4, Calculate = 5 };

// Per-channel results of the auto-EQ and final level procedures (Channel_n_AutoEqResult).
enum ChannelResult : unsigned int { NotMeasured = 0, Measured = 7, EqCalculated = 8 };
// Per-channel results of the pre-level trim (Channel_n_LevelResult).
enum TrimResult : unsigned int { NotTrimmed = 0, TrimNoSignal = 5, TrimLowSignal = 6, Trimmed = 7 };

struct IdleState : sc::state<IdleState, ZqAutoEq> {
    using reactions = boost::mpl::list<sc::custom_reaction<ZqAutoEq::StartSystemCalibrationEvent>,
                                       sc::custom_reaction<ZqAutoEq::StartPreLevelCalibrationEvent>,
                                       sc::custom_reaction<ZqAutoEq::StartAutoCalibrationEvent>,
                                       sc::custom_reaction<ZqAutoEq::StartFinalLevelCalibrationEvent>,
                                       sc::custom_reaction<ZqAutoEq::CancelEvent>>;
    explicit IdleState(my_context context);
    sc::result react(const ZqAutoEq::StartSystemCalibrationEvent&);
    sc::result react(const ZqAutoEq::StartPreLevelCalibrationEvent&);
    sc::result react(const ZqAutoEq::StartAutoCalibrationEvent&);
    sc::result react(const ZqAutoEq::StartFinalLevelCalibrationEvent&);
    sc::result react(const ZqAutoEq::CancelEvent&);
};

struct AutoTrimState : sc::state<AutoTrimState, ZqAutoEq> {
    using reactions = boost::mpl::list<sc::custom_reaction<ZqAutoEq::AutoTrimResultEvent>,
                                       sc::custom_reaction<ZqAutoEq::AutoTrimComplete>,
                                       sc::custom_reaction<ZqAutoEq::PauseEvent>,
                                       sc::custom_reaction<ZqAutoEq::ResumeEvent>,
                                       sc::custom_reaction<ZqAutoEq::CancelEvent>,
                                       sc::custom_reaction<ZqAutoEq::AutoTrimLevelMeterEvent>>;
    explicit AutoTrimState(my_context context);
    sc::result react(const ZqAutoEq::AutoTrimResultEvent&);
    sc::result react(const ZqAutoEq::AutoTrimComplete&);
    sc::result react(const ZqAutoEq::PauseEvent&);
    sc::result react(const ZqAutoEq::ResumeEvent&);
    sc::result react(const ZqAutoEq::CancelEvent&);
    sc::result react(const ZqAutoEq::AutoTrimLevelMeterEvent&);

    void startMeasurement();
    void pause();
    void sendCommand(BlockCommand command);
    void setResult(unsigned int channel, unsigned int result);
    ZqAutoEq& object() { return outermost_context(); }

    int paused = 0;
    int awaitingAdjustment = 0;
    int cancelled = 0;
    std::list<unsigned int> channelsToMeasure;
};

struct SystemDelayState : sc::state<SystemDelayState, ZqAutoEq> {
    using reactions = boost::mpl::list<sc::custom_reaction<ZqAutoEq::AutoEqResultEvent>,
                                       sc::custom_reaction<ZqAutoEq::AutoEqComplete>,
                                       sc::custom_reaction<ZqAutoEq::PauseEvent>,
                                       sc::custom_reaction<ZqAutoEq::ResumeEvent>,
                                       sc::custom_reaction<ZqAutoEq::CancelEvent>>;
    explicit SystemDelayState(my_context context);
    sc::result react(const ZqAutoEq::AutoEqResultEvent&);
    sc::result react(const ZqAutoEq::AutoEqComplete&);
    sc::result react(const ZqAutoEq::PauseEvent&);
    sc::result react(const ZqAutoEq::ResumeEvent&);
    sc::result react(const ZqAutoEq::CancelEvent&);

    void startMeasurement();
    void pause();
    ZqAutoEq& object() { return outermost_context(); }

    int cancelled = 0;
    int clipped = 0;
    int paused = 0;
};

struct SystemUpdateLatencyState : sc::state<SystemUpdateLatencyState, ZqAutoEq> {
    using reactions = boost::mpl::list<sc::custom_reaction<ZqAutoEq::AutoDelayTimeOfFlightMeterEvent>,
                                       sc::custom_reaction<ZqAutoEq::CancelEvent>>;
    explicit SystemUpdateLatencyState(my_context context);
    sc::result react(const ZqAutoEq::AutoDelayTimeOfFlightMeterEvent&);
    sc::result react(const ZqAutoEq::CancelEvent&);
    ZqAutoEq& object() { return outermost_context(); }
};

struct AutoEqState : sc::state<AutoEqState, ZqAutoEq> {
    using reactions = boost::mpl::list<sc::custom_reaction<ZqAutoEq::AutoEqResultEvent>,
                                       sc::custom_reaction<ZqAutoEq::AutoEqComplete>,
                                       sc::custom_reaction<ZqAutoEq::NextMicPositionEvent>,
                                       sc::custom_reaction<ZqAutoEq::CalculateAutoEqEvent>,
                                       sc::custom_reaction<ZqAutoEq::CancelEvent>,
                                       sc::custom_reaction<ZqAutoEq::PauseEvent>,
                                       sc::custom_reaction<ZqAutoEq::ResumeEvent>,
                                       sc::custom_reaction<ZqAutoEq::PeqResultEvent>>;
    explicit AutoEqState(my_context context);
    sc::result react(const ZqAutoEq::AutoEqResultEvent&);
    sc::result react(const ZqAutoEq::AutoEqComplete&);
    sc::result react(const ZqAutoEq::NextMicPositionEvent&);
    sc::result react(const ZqAutoEq::CalculateAutoEqEvent&);
    sc::result react(const ZqAutoEq::CancelEvent&);
    sc::result react(const ZqAutoEq::PauseEvent&);
    sc::result react(const ZqAutoEq::ResumeEvent&);
    sc::result react(const ZqAutoEq::PeqResultEvent&);

    void startMeasurement();
    void startCalculateAutoEq();
    void getAutoEqResults();
    void pause();
    void sendCommand(BlockCommand command);
    void setResult(unsigned int channel, unsigned int result);
    ZqAutoEq& object() { return outermost_context(); }

    int paused = 0;
    int cancelled = 0;
    unsigned int peqResultCount = 0;
    unsigned int channelsCompleted = 0;
    int calculating = 0;
};

struct FinalLevelState : sc::state<FinalLevelState, ZqAutoEq> {
    using reactions = boost::mpl::list<sc::custom_reaction<ZqAutoEq::AutoEqResultEvent>,
                                       sc::custom_reaction<ZqAutoEq::AutoEqComplete>,
                                       sc::custom_reaction<ZqAutoEq::CancelEvent>,
                                       sc::custom_reaction<ZqAutoEq::AutoLevelMeterEvent>,
                                       sc::custom_reaction<ZqAutoEq::AutoDelayTimeOfFlightMeterEvent>,
                                       sc::custom_reaction<ZqAutoEq::PauseEvent>,
                                       sc::custom_reaction<ZqAutoEq::ResumeEvent>>;
    explicit FinalLevelState(my_context context);
    sc::result react(const ZqAutoEq::AutoEqResultEvent&);
    sc::result react(const ZqAutoEq::AutoEqComplete&);
    sc::result react(const ZqAutoEq::CancelEvent&);
    sc::result react(const ZqAutoEq::AutoLevelMeterEvent&);
    sc::result react(const ZqAutoEq::AutoDelayTimeOfFlightMeterEvent&);
    sc::result react(const ZqAutoEq::PauseEvent&);
    sc::result react(const ZqAutoEq::ResumeEvent&);

    void startMeasurement();
    void nextChannel();
    void pause();
    void sendCommand(BlockCommand command);
    void setResult(unsigned int channel, unsigned int result);
    ZqAutoEq& object() { return outermost_context(); }

    int paused = 0;
    int awaitingLevel = 0;
    int awaitingDelay = 0;
    int cancelled = 0;
    std::list<unsigned int> channelsToMeasure;
};

}
