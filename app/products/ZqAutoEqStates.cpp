#include "app/products/ZqAutoEqStates.h"
#include "framework/core/PeriodicTrace.h"

#include "app/products/ProductObjects.h"

#include <chrono>
#include <iostream>

namespace autoeq {

namespace {

using std::chrono::milliseconds;

const char* const kResultTexts[] = {"None",      "No RTA Mic", "Input Clip", "Too Noisy",
                                    "Noise Increase", "No Signal", "Low signal", "Done",
                                    "Ready For Next Measurement", "Ready for Next Mic",
                                    "Ready to Calculate AutoEq", "Auto Eq Results Ready"};

// Writes a command to a measuring block. The block sends a parameter to the DSP only when
// its value changes, so a command the block already holds (the next channel's Measure after
// "Ready For Next Measurement") would never reach the module: the command goes through
// Idle first.
void sendBlockCommand(ZqAutoEq& object, const char* name, BlockCommand command)
{
    if (command != Idle && object.ownValue(name) == static_cast<double>(command))
        object.setOwn(name, Idle);
    object.setOwn(name, command);
}

// The per-channel copies of the PEQ results: 36 per channel from this id on.
constexpr unsigned int kPeqCopyFirstId = 2110;

void trace(const char* state, const char* event) { std::cout << state << "::react(" << event << ")" << std::endl; }

std::string channelText(unsigned int channel) { return std::to_string(channel + 1); }

// Mutes the channel that "ChannelForSystemCalibration" names, when it is one.
void muteSystemChannel(ZqAutoEq& object)
{
    const auto channel = static_cast<unsigned int>(object.ownValue("ChannelForSystemCalibration"));
    if (channel < object.getNumChannels())
        object.setChannelMute(channel, true);
}

// What a result of the auto-EQ block does first in the auto-EQ and final level
// procedures: the measured channel is muted again and the poll stops. Returns the channel.
unsigned int takeResult(ZqAutoEq& o, const char* state, unsigned int r)
{
    const unsigned int b = o.getCurrentChannel();
    std::cout << "Ch:" << b << " " << state << "::react(AutoEqResultEvent):" << r << std::endl;
    o.setChannelMute(b, true);
    o.setMeasuring(false);
    if (r <= ResultsReady)
        std::cout << resultText(r) << std::endl;
    return b;
}

}

const char* resultText(unsigned int result)
{
    return result <= ResultsReady ? kResultTexts[result] : "Unknown";
}

// --- IdleState ---

IdleState::IdleState(my_context context)
    : my_base(context)
{
    Vorn::traceOutput("IdleState::IdleState");
    ZqAutoEq& object = outermost_context();
    object.setStatus("Ready");
    object.setOwn("AutoEqCommand", Idle);
    object.setOwn("Command", 0);
}

sc::result IdleState::react(const ZqAutoEq::StartSystemCalibrationEvent&)
{
    trace("IdleState", "StartSystemCalibrationEvent");
    return transit<SystemDelayState>();
}

sc::result IdleState::react(const ZqAutoEq::StartPreLevelCalibrationEvent&)
{
    trace("IdleState", "StartPreLevelCalibrationEvent");
    ZqAutoEq& object = outermost_context();
    bool any = false;
    for (unsigned int i = 0; i < object.getNumChannels(); ++i) {
        if (!object.isChannelEnabled(i))
            continue;
        any = true;
        object.setChannelValue(i, "_LevelResult", NotTrimmed);
        object.setChannelValue(i, "_LevelCalibration", 0.0);
        object.setChannelGain(i, -60.0f);
    }
    if (!any) {
        object.setOwn("Command", 0);
        return discard_event();
    }
    return transit<AutoTrimState>();
}

sc::result IdleState::react(const ZqAutoEq::StartAutoCalibrationEvent&)
{
    trace("IdleState", "StartAutoCalibrationEvent");
    return transit<AutoEqState>();
}

sc::result IdleState::react(const ZqAutoEq::StartFinalLevelCalibrationEvent&)
{
    trace("IdleState", "StartFinalLevelCalibrationEvent");
    ZqAutoEq& object = outermost_context();
    for (unsigned int i = 0; i < object.getNumChannels(); ++i) {
        if (!object.isChannelEnabled(i))
            continue;
        for (const char* family : {"_MeasuredDelay", "_MeasuredLevel", "_MeasuredDistance", "_Delay"})
            object.setChannelValue(i, family, 0.0);
        products::setNumber(object.strip(i), "RoomDelayTime", 0.0);
    }
    return transit<FinalLevelState>();
}

sc::result IdleState::react(const ZqAutoEq::CancelEvent&)
{
    trace("IdleState", "CancelEvent");
    return discard_event();
}

// --- AutoTrimState: pre-level trim ---

AutoTrimState::AutoTrimState(my_context context)
    : my_base(context)
{
    std::cout << "AutoTrimState::AutoTrimState" << std::endl;
    ZqAutoEq& o = object();
    o.setStatus("Starting PreLevel");
    o.setFinalLevelDone(false);
    channelsToMeasure.clear();
    for (unsigned int i = 0; i < o.getNumChannels(); ++i) {
        o.setChannelValue(i, "_LevelResult", NotTrimmed);
        if (o.isChannelEnabled(i)) {
            o.setChannelValue(i, "_LevelCalibration", 0.0);
            o.setChannelGain(i, -60.0f);
            channelsToMeasure.push_back(i);
        }
    }
    startMeasurement();
}

void AutoTrimState::sendCommand(BlockCommand command) { sendBlockCommand(object(), "LevelCommand", command); }

void AutoTrimState::setResult(unsigned int channel, unsigned int result)
{
    object().setChannelValue(channel, "_LevelResult", result);
}

void AutoTrimState::startMeasurement()
{
    std::cout << "AutoTrimState::startMeasurement" << std::endl;
    if (paused || cancelled)
        return;
    ZqAutoEq& o = object();
    o.setOwn("LevelChirpGain", -12.0);
    o.setOwn("LevelChirpGain", 0.0);
    const unsigned int count = o.getNumChannels();
    for (unsigned int i = 0; i < count; ++i)
        o.setChannelMute(i, true);
    const unsigned int ch = channelsToMeasure.empty() ? count : channelsToMeasure.front();
    std::cout << "Found a channel to measure:" << ch << std::endl;
    if (ch >= count) {
        post_event(ZqAutoEq::AutoTrimComplete());
        return;
    }
    std::cout << "Setting Current Channel <<" << ch << std::endl;
    o.setCurrentChannel(ch);
    o.setChannelMute(ch, false);
    products::pause(milliseconds(200));
    o.initializeEqSettings(ch);
    const float low = o.getChannelLowerFreqBound(ch);
    std::cout << "Setting Low Freq Boundary to " << low << std::endl;
    switch (o.getChannelType(ch)) {
    case ZqAutoEq::MonoChannel:
    case ZqAutoEq::BiampChannel:
        o.setOwn("LevelLowBoundaryFreq", low);
        o.setOwn("LevelHighBoundaryFreq", 20000.0);
        break;
    case ZqAutoEq::SubChannel:
        o.setOwn("LevelLowBoundaryFreq", low);
        o.setOwn("LevelHighBoundaryFreq", 120.0);
        break;
    default: break;
    }
    std::cout << "Measuring for channel " << ch << std::endl;
    o.setStatus("Measuring Channel " + channelText(ch));
    sendCommand(Measure);
    o.setMeasuring(true);
    o.readSensor("LevelResultMeter");
}

void AutoTrimState::pause()
{
    std::cout << "AutoTrimState::pause" << std::endl;
    paused = 1;
    object().setChannelGain(object().getCurrentChannel(), -60.0f);
}

sc::result AutoTrimState::react(const ZqAutoEq::AutoTrimResultEvent& event)
{
    if (cancelled)
        return discard_event();
    ZqAutoEq& o = object();
    const unsigned int ch = o.getCurrentChannel();
    const unsigned int r = event.result;
    std::cout << "Ch:" << ch << " AutoTrimState::react(AutoTrimResultEvent):" << r << std::endl;
    o.setChannelMute(ch, true);
    o.setMeasuring(false);
    auto error = [&] {
        sendCommand(Reset);
        o.setStatus("PreLevel Error");
        pause();
    };
    switch (r) {
    case None: std::cout << "None" << std::endl; break;
    case NoRtaMic:
    case InputClip:
    case TooNoisy:
    case NoiseIncrease:
        setResult(ch, r);
        o.setChannelGain(ch, -60.0f);
        error();
        break;
    case NoSignal:
    case LowSignal:
        if (r == LowSignal)
            std::cout << "Low signal" << std::endl;
        if (o.channelValue(ch, "_LevelCalibratedGain") > -12.0) {
            setResult(ch, r == NoSignal ? TrimNoSignal : TrimLowSignal);
            if (r == LowSignal)
                o.setChannelGain(ch, -60.0f);
            error();
        } else {
            o.bumpChannelGain(ch, 12.0f);
            sendCommand(Reset);
            startMeasurement();
        }
        break;
    case Done:
        sendCommand(Continue);
        o.setMeasuring(true);
        products::pause(milliseconds(50));
        o.readSensor("LevelResultMeter");
        break;
    case ReadyForNextMeasurement:
        o.readSensor("LevelAdjustAmountMeter");
        products::pause(milliseconds(50));
        awaitingAdjustment = 1;
        break;
    default: std::cout << "Unknown result in AutoTrimState::react(ResultEvent)" << std::endl; break;
    }
    return discard_event();
}

sc::result AutoTrimState::react(const ZqAutoEq::AutoTrimLevelMeterEvent& event)
{
    if (!awaitingAdjustment)
        return discard_event();
    awaitingAdjustment = 0;
    trace("AutoTrimState", "AutoTrimLevelMeterEvent");
    ZqAutoEq& o = object();
    o.setStatus("PreLevel Calculating...");
    const unsigned int ch = o.getCurrentChannel();
    const float a = event.value;
    const float gain = static_cast<float>(o.channelValue(ch, "_LevelCalibratedGain"));
    std::cout << "Adjustment: " << a << std::endl;
    unsigned int& retries = o.trimRetryCount();
    ++retries;
    if ((a > 2.0f || a < -2.0f) && retries <= 4) {
        std::cout << "Adjusting gain and then trying again... " << gain + a << " : " << retries << std::endl;
        setResult(ch, NotTrimmed);
        o.setChannelGain(ch, static_cast<float>(o.channelValue(ch, "_LevelCalibratedGain")) + a);
        sendCommand(Reset);
        products::pause(milliseconds(50));
        startMeasurement();
        return discard_event();
    }
    o.setChannelValue(ch, "_LevelCalibration", a);
    retries = 0;
    if (a > 2.0f) {
        std::cout << "Failed to set gain..." << std::endl;
        sendCommand(Reset);
        setResult(ch, TrimLowSignal);
    } else {
        o.bumpChannelGain(ch, a);
        setResult(ch, Trimmed);
        sendCommand(Idle);
    }
    if (!channelsToMeasure.empty())
        channelsToMeasure.pop_front();
    if (!channelsToMeasure.empty()) {
        startMeasurement();
        return discard_event();
    }
    return transit<IdleState>();
}

sc::result AutoTrimState::react(const ZqAutoEq::AutoTrimComplete&)
{
    trace("AutoTrimState", "AutoTrimComplete");
    object().setStatus("PreLevel Complete");
    return transit<IdleState>();
}

sc::result AutoTrimState::react(const ZqAutoEq::PauseEvent&)
{
    trace("AutoTrimState", "PauseEvent");
    pause();
    return discard_event();
}

sc::result AutoTrimState::react(const ZqAutoEq::ResumeEvent&)
{
    trace("AutoTrimState", "ResumeEvent");
    object().setStatus("Resuming...");
    paused = 0;
    sendCommand(Reset);
    startMeasurement();
    return discard_event();
}

sc::result AutoTrimState::react(const ZqAutoEq::CancelEvent&)
{
    trace("AutoTrimState", "CancelEvent");
    ZqAutoEq& o = object();
    cancelled = 1;
    o.setStatus("Cancelling...");
    sendCommand(Stop);
    sendCommand(Reset);
    sendCommand(Idle);
    o.setChannelMute(o.getCurrentChannel(), true);
    for (unsigned int i = 0; i < o.getNumChannels(); ++i) {
        if (!o.isChannelEnabled(i))
            continue;
        setResult(i, NotTrimmed);
        o.setChannelValue(i, "_LevelCalibration", 0.0);
    }
    return transit<IdleState>();
}

// --- SystemDelayState and SystemUpdateLatencyState: system delay and latency ---

SystemDelayState::SystemDelayState(my_context context)
    : my_base(context)
{
    std::cout << "SystemDelayState::SystemDelayState" << std::endl;
    object().setOwn("AutoEqCommand", Idle);
    object().setOwn("AutoEqChirpGain", -84.0);
    startMeasurement();
}

void SystemDelayState::startMeasurement()
{
    std::cout << "SystemDelayState::startMeasurement" << std::endl;
    if (cancelled || paused)
        return;
    ZqAutoEq& o = object();
    const auto ch = static_cast<unsigned int>(o.ownValue("ChannelForSystemCalibration"));
    if (ch >= o.getNumChannels()) {
        std::cout << "What should we do now?  Incorrect channel chosen for system calibration" << std::endl;
        return;
    }
    o.initializeEqSettings(ch);
    o.setStatus("Measuring...");
    const float gain = o.getChannelGain(ch);
    o.setChannelGain(ch, 0.0f);
    std::cout << "Setting Current Channel <<" << ch << std::endl;
    o.setCurrentChannel(ch);
    o.setChannelMute(ch, false);
    products::pause(milliseconds(200));
    // Again after a level change or a resume: the block holds Measure from the last start.
    sendBlockCommand(o, "AutoEqCommand", Measure);
    o.setMeasuring(true);
    products::pause(milliseconds(1000));
    o.setChannelGain(ch, gain);
}

void SystemDelayState::pause()
{
    std::cout << "SystemDelayState::pause" << std::endl;
    paused = 1;
    clipped = 0;
}

sc::result SystemDelayState::react(const ZqAutoEq::AutoEqResultEvent& event)
{
    ZqAutoEq& o = object();
    const unsigned int ch = o.getCurrentChannel();
    const auto level = static_cast<float>(o.ownValue("AutoEqChirpGain"));
    const unsigned int r = event.result;
    std::cout << "Ch:" << ch << " SystemDelayState::react(AutoEqResultEvent):" << r << std::endl;
    o.setMeasuring(false);
    if (cancelled)
        return transit<IdleState>();
    auto error = [&] {
        std::cout << "Error in System Calibration" << std::endl;
        o.setStatus("System Measurement Error");
        pause();
    };
    if (r > ResultsReady) {
        std::cout << "Unknown result in AutoEq::react(ResultEvent)" << std::endl;
    } else if (r == None) {
        std::cout << "None" << std::endl;
    } else if (r == InputClip) {
        o.setOwn("SystemCalibrationResult", r);
        clipped = 1;
        if (level > -84.0f) {
            o.setOwn("AutoEqChirpGain", level - 6.0f);
            startMeasurement();
        } else {
            error();
        }
    } else if (r < Done) {
        o.setOwn("SystemCalibrationResult", r);
        if (!clipped && level < 0.0f) {
            o.setOwn("AutoEqChirpGain", level + 6.0f);
            startMeasurement();
        } else {
            error();
        }
    } else if (r == Done) {
        std::cout << "Done" << std::endl;
        o.setStatus("Calculating");
        sendBlockCommand(o, "AutoEqCommand", Continue);
        o.setMeasuring(true);
    } else {
        o.readSensor("AutoDelayTimeOfFlightMeter");
        std::cout << "Ready For Next" << std::endl;
        return transit<SystemUpdateLatencyState>();
    }
    return discard_event();
}

sc::result SystemDelayState::react(const ZqAutoEq::AutoEqComplete&)
{
    trace("SystemDelayState", "AutoEqComplete");
    object().setOwn("AutoEqCommand", Idle);
    return transit<IdleState>();
}

sc::result SystemDelayState::react(const ZqAutoEq::PauseEvent&)
{
    trace("SystemDelayState", "PauseEvent");
    pause();
    return discard_event();
}

sc::result SystemDelayState::react(const ZqAutoEq::ResumeEvent&)
{
    trace("SystemDelayState", "ResumeEvent");
    paused = 0;
    object().setOwn("AutoEqChirpGain", -84.0);
    startMeasurement();
    return discard_event();
}

sc::result SystemDelayState::react(const ZqAutoEq::CancelEvent&)
{
    ZqAutoEq& o = object();
    cancelled = 1;
    o.setOwn("AutoEqCommand", Idle);
    o.setOwn("AutoEqCommand", Stop);
    o.setOwn("AutoEqCommand", Reset);
    muteSystemChannel(o);
    return transit<IdleState>();
}

SystemUpdateLatencyState::SystemUpdateLatencyState(my_context context)
    : my_base(context)
{
    std::cout << "AutoEq::SystemUpdateLatencyState Constructor" << std::endl;
    object().setOwn("AutoEqChirpGain", 0.0);
}

sc::result SystemUpdateLatencyState::react(const ZqAutoEq::AutoDelayTimeOfFlightMeterEvent&)
{
    trace("SystemUpdateLatencyState", "AutoDelayTimeOfFlightMeterEvent");
    ZqAutoEq& o = object();
    o.setStatus("Setting System Latency");
    const auto delay = static_cast<float>(o.ownValue("AutoDelayTimeOfFlightMeter"));
    std::cout << "delay: " << delay << std::endl;
    o.setOwn("AutoDelayHardwareLatencyMs", delay);
    o.setOwn("AutoEqCommand", Stop);
    o.setOwn("AutoEqCommand", Reset);
    o.setOwn("SystemCalibrationResult", Done);
    muteSystemChannel(o);
    return transit<IdleState>();
}

sc::result SystemUpdateLatencyState::react(const ZqAutoEq::CancelEvent&)
{
    ZqAutoEq& o = object();
    o.setOwn("AutoEqCommand", Stop);
    o.setOwn("AutoEqCommand", Reset);
    muteSystemChannel(o);
    return transit<IdleState>();
}

// --- AutoEqState: auto-EQ over several microphone positions ---

AutoEqState::AutoEqState(my_context context)
    : my_base(context)
{
    std::cout << "AutoEqState::AutoEqState" << std::endl;
    ZqAutoEq& o = object();
    o.setStatus("Starting Auto Calibration");
    sendCommand(Idle);
    const unsigned int count = o.getNumChannels();
    for (unsigned int i = 0; i < count; ++i)
        setResult(i, NotMeasured);
    unsigned int enabled = 0;
    for (unsigned int i = 0; i < count; ++i) {
        if (o.isChannelEnabled(i)) {
            o.initializeEqSettings(i);
            ++enabled;
        }
    }
    o.setOwn("AutoEqNumberOfChannels", enabled);
    o.setOwn("AutoEqNumberOfMicPositions", 64);
    o.setOwn("AutoEqChirpGain", 0.0);
    o.setAutoEqDone(false);
    o.setFinalLevelDone(false);
    startMeasurement();
}

void AutoEqState::sendCommand(BlockCommand command)
{
    std::cout << "Sending Command: " << static_cast<unsigned int>(command) << std::endl;
    sendBlockCommand(object(), "AutoEqCommand", command);
}

void AutoEqState::setResult(unsigned int channel, unsigned int result)
{
    std::cout << "Setting Result for channel:" << channel << " Result:" << result << std::endl;
    object().setChannelValue(channel, "_AutoEqResult", result);
}

void AutoEqState::startMeasurement()
{
    std::cout << "AutoEqState::startMeasurement" << std::endl;
    if (paused || cancelled)
        return;
    ZqAutoEq& o = object();
    const unsigned int count = o.getNumChannels();
    unsigned int found = count;
    for (unsigned int i = 0; i < count; ++i) {
        o.setChannelMute(i, true);
        if (o.isChannelEnabled(i) && o.channelValue(i, "_AutoEqResult") != Measured) {
            found = i;
            break;
        }
    }
    if (found >= count) {
        post_event(ZqAutoEq::AutoEqComplete());
        return;
    }
    std::cout << "Setting Current Channel <<" << found << std::endl;
    o.setCurrentChannel(found);
    o.setChannelMute(found, false);
    products::pause(milliseconds(200));
    o.setAutoEqFrequencyBoundaries(o.getChannelLowerFreqBound(found), o.getChannelType(found));
    o.setStatus("Measuring Channel " + channelText(found));
    sendCommand(Measure);
    o.setMeasuring(true);
}

void AutoEqState::startCalculateAutoEq()
{
    std::cout << "AutoEqState::startCalculateAutoEq" << std::endl;
    calculating = 1;
    ZqAutoEq& o = object();
    const unsigned int count = o.getNumChannels();
    unsigned int i = 0;
    while (i < count && !(o.isChannelEnabled(i) && o.channelValue(i, "_AutoEqResult") == Measured))
        ++i;
    std::cout << "Starting EQ Results for channel " << i << std::endl;
    o.setStatus("Calculating AutoEq Results: " + channelText(i));
    if (i >= count) {
        std::cout << "!!!Possible end condition?" << std::endl;
        return;
    }
    o.setAutoEqFrequencyBoundaries(o.getChannelLowerFreqBound(i), o.getChannelType(i));
    std::cout << "Setting Current Channel <<" << i << std::endl;
    o.setCurrentChannel(i);
    sendCommand(Calculate);
    o.setMeasuring(true);
}

void AutoEqState::getAutoEqResults()
{
    std::cout << "AutoEqState::getAutoEqResults" << std::endl;
    peqResultCount = 0;
    object().getAutoEqResults();
}

void AutoEqState::pause()
{
    std::cout << "AutoEqState::pause" << std::endl;
    paused = 1;
    object().setOwn("Command", 0);
}

sc::result AutoEqState::react(const ZqAutoEq::AutoEqResultEvent& event)
{
    trace("AutoEqState", "AutoEqResultEvent");
    if (cancelled)
        return discard_event();
    ZqAutoEq& o = object();
    const unsigned int r = event.result;
    const unsigned int b = takeResult(o, "AutoEqState", r);
    switch (r) {
    case None: break;
    case NoRtaMic:
    case InputClip:
    case TooNoisy:
    case NoiseIncrease:
    case NoSignal:
    case LowSignal:
        setResult(b, r);
        o.setStatus("AutoCalibration Error");
        pause();
        break;
    case Done:
        sendCommand(Continue);
        products::pause(milliseconds(100));
        o.readSensor("AutoEqResultMeter");
        break;
    case ReadyForNextMeasurement:
        setResult(b, Measured);
        startMeasurement();
        break;
    case ReadyForNextMic:
        o.setStatus("Ready For Next Mic Position");
        setResult(b, Measured);
        sendCommand(Idle);
        o.setOwn("Command", 0);
        break;
    case ReadyToCalculate:
        o.setStatus("Ready to Calculate AutoEq");
        if (!calculating)
            setResult(b, Measured);
        products::pause(milliseconds(100));
        startCalculateAutoEq();
        break;
    case ResultsReady:
        o.setStatus("Auto Eq Results Ready");
        products::pause(milliseconds(100));
        getAutoEqResults();
        break;
    default: std::cout << "Unknown result in AutoEq::react(ResultEvent)" << std::endl; break;
    }
    std::cout << "Exiting" << std::endl;
    return discard_event();
}

sc::result AutoEqState::react(const ZqAutoEq::PeqResultEvent& event)
{
    ZqAutoEq& o = object();
    const unsigned int channel = o.getCurrentChannel();
    if (event.index >= ZqAutoEq::PEQ_RESULT_COUNT || channel >= o.getNumChannels())
        return discard_event();
    const auto copyId = static_cast<unsigned short>(kPeqCopyFirstId + ZqAutoEq::PEQ_RESULT_COUNT * channel + event.index);
    if (o.findSV(copyId, Vorn::Admin))
        products::setNumber(o, copyId, event.value);
    if (++peqResultCount != ZqAutoEq::PEQ_RESULT_COUNT)
        return discard_event();
    // A block that reports the results of a channel already applied has not moved on to
    // the next one: the channel counts once.
    const bool repeated = o.channelValue(channel, "_AutoEqResult") == EqCalculated;
    setResult(channel, EqCalculated);
    std::cout << "Setting AutoEQDone:" << channel << std::endl;
    o.updateChannelEqFromResults(channel);
    if (!repeated)
        ++channelsCompleted;
    // Done only when every enabled channel has its EQ, whatever the count says.
    bool allCalculated = true;
    for (unsigned int i = 0; i < o.getNumChannels(); ++i)
        if (o.isChannelEnabled(i) && o.channelValue(i, "_AutoEqResult") != EqCalculated)
            allCalculated = false;
    if (allCalculated && static_cast<unsigned int>(o.ownValue("AutoEqNumberOfChannels")) == channelsCompleted) {
        std::cout << "Detected that we are all done in PeqResultEvent handler" << std::endl;
        sendCommand(Reset);
        sendCommand(Stop);
        post_event(ZqAutoEq::AutoEqComplete());
        return discard_event();
    }
    if (repeated) {
        std::cout << "Results of channel " << channel << " repeated: calculating the next channel" << std::endl;
        startCalculateAutoEq();
        return discard_event();
    }
    sendCommand(Idle);
    products::pause(milliseconds(100));
    o.readSensor("AutoEqResultMeter");
    return discard_event();
}

sc::result AutoEqState::react(const ZqAutoEq::AutoEqComplete&)
{
    trace("AutoEqState", "AutoEqComplete");
    object().setAutoEqDone(true);
    sendCommand(Idle);
    return transit<IdleState>();
}

sc::result AutoEqState::react(const ZqAutoEq::NextMicPositionEvent&)
{
    trace("AutoEqState", "NextMicPositionEvent");
    ZqAutoEq& o = object();
    for (unsigned int i = 0; i < o.getNumChannels(); ++i)
        if (o.isChannelEnabled(i))
            setResult(i, NotMeasured);
    startMeasurement();
    return discard_event();
}

sc::result AutoEqState::react(const ZqAutoEq::CalculateAutoEqEvent&)
{
    trace("AutoEqState", "CalculateAutoEqEvent");
    startCalculateAutoEq();
    return discard_event();
}

sc::result AutoEqState::react(const ZqAutoEq::PauseEvent&)
{
    trace("AutoEqState", "PauseEvent");
    pause();
    return discard_event();
}

sc::result AutoEqState::react(const ZqAutoEq::ResumeEvent&)
{
    trace("AutoEqState", "ResumeEvent");
    object().setStatus("Resuming...");
    paused = 0;
    startMeasurement();
    return discard_event();
}

sc::result AutoEqState::react(const ZqAutoEq::CancelEvent&)
{
    trace("AutoEqState", "CancelEvent");
    ZqAutoEq& o = object();
    o.setStatus("Canceling...");
    cancelled = 1;
    sendCommand(Stop);
    sendCommand(Idle);
    products::pause(milliseconds(100));
    o.readSensor("AutoEqResultMeter");
    o.setChannelMute(o.getCurrentChannel(), true);
    for (unsigned int i = 0; i < o.getNumChannels(); ++i)
        if (o.isChannelEnabled(i))
            setResult(i, NotMeasured);
    return transit<IdleState>();
}

// --- FinalLevelState: final level ---

FinalLevelState::FinalLevelState(my_context context)
    : my_base(context)
{
    std::cout << "FinalLevelState::FinalLevelState" << std::endl;
    ZqAutoEq& o = object();
    sendCommand(Idle);
    channelsToMeasure.clear();
    for (unsigned int i = 0; i < o.getNumChannels(); ++i) {
        setResult(i, NotMeasured);
        if (o.isChannelEnabled(i))
            channelsToMeasure.push_back(i);
    }
    o.setOwn("AutoEqNumberOfChannels", static_cast<double>(channelsToMeasure.size()));
    o.setOwn("AutoEqNumberOfMicPositions", 1);
    o.setOwn("AutoEqChirpGain", 0.0);
    o.setOwn("AutoLevelRMSLevelOffset", -o.ownValue("LevelReferenceLevel"));
    o.setFinalLevelDone(false);
    startMeasurement();
}

void FinalLevelState::sendCommand(BlockCommand command) { sendBlockCommand(object(), "AutoEqCommand", command); }

void FinalLevelState::setResult(unsigned int channel, unsigned int result)
{
    object().setChannelValue(channel, "_AutoEqResult", result);
}

void FinalLevelState::startMeasurement()
{
    if (paused)
        return;
    std::cout << "FinalLevelState::startMeasurement" << std::endl;
    ZqAutoEq& o = object();
    const unsigned int count = o.getNumChannels();
    for (unsigned int i = 0; i < count; ++i)
        o.setChannelMute(i, true);
    const unsigned int ch = channelsToMeasure.empty() ? count : channelsToMeasure.front();
    if (ch >= count) {
        post_event(ZqAutoEq::AutoEqComplete());
        return;
    }
    std::cout << "Setting Current Channel <<" << ch << std::endl;
    o.setCurrentChannel(ch);
    o.setChannelMute(ch, false);
    o.setAutoEqFrequencyBoundaries(o.getChannelLowerFreqBound(ch), o.getChannelType(ch));
    o.setStatus("Measuring Channel " + channelText(ch));
    sendCommand(Measure);
    o.setMeasuring(true);
}

void FinalLevelState::nextChannel()
{
    if (!channelsToMeasure.empty())
        channelsToMeasure.pop_front();
    startMeasurement();
}

void FinalLevelState::pause()
{
    std::cout << "FinalLevelState::pause" << std::endl;
    paused = 1;
}

sc::result FinalLevelState::react(const ZqAutoEq::AutoEqResultEvent& event)
{
    trace("FinalLevelState", "AutoEqResultEvent");
    if (cancelled)
        return discard_event();
    ZqAutoEq& o = object();
    const unsigned int r = event.result;
    const unsigned int b = takeResult(o, "FinalLevelState", r);
    switch (r) {
    case None: break;
    case NoRtaMic:
    case InputClip:
    case TooNoisy:
    case NoiseIncrease:
    case NoSignal:
    case LowSignal:
        setResult(b, r);
        sendCommand(Reset);
        o.setStatus("Final Level Error");
        pause();
        break;
    case Done:
        sendCommand(Continue);
        o.setMeasuring(true);
        break;
    case ReadyForNextMeasurement:
    case ReadyToCalculate:
        o.readSensor("AutoLevelRMSLevelMeter");
        o.readSensor("AutoDelayTimeOfFlightMeter");
        if (r == ReadyForNextMeasurement)
            o.setStatus("Calculating...");
        awaitingDelay = 1;
        awaitingLevel = 1;
        setResult(b, Measured);
        break;
    case ReadyForNextMic: sendCommand(Idle); break;
    case ResultsReady: break;
    default: std::cout << "Unknown result in AutoEq::react(ResultEvent)" << std::endl; break;
    }
    return discard_event();
}

sc::result FinalLevelState::react(const ZqAutoEq::AutoLevelMeterEvent& event)
{
    trace("FinalLevelState", "AutoLevelMeterEvent");
    if (!awaitingLevel)
        return discard_event();
    ZqAutoEq& o = object();
    const unsigned int ch = o.getCurrentChannel();
    if (o.ownValue("AutoLevelEnable") != 0.0) {
        o.setChannelValue(ch, "_MeasuredLevel", -event.value);
        o.setChannelGain(ch, -event.value + static_cast<float>(o.channelValue(ch, "_LevelCalibratedGain")));
    }
    awaitingLevel = 0;
    if (!awaitingDelay)
        nextChannel();
    return discard_event();
}

sc::result FinalLevelState::react(const ZqAutoEq::AutoDelayTimeOfFlightMeterEvent& event)
{
    trace("FinalLevelState", "AutoDelayTimeOfFlightMeterEvent");
    if (!awaitingDelay)
        return discard_event();
    ZqAutoEq& o = object();
    const unsigned int ch = o.getCurrentChannel();
    if (o.ownValue("AutoDelayEnable") != 0.0) {
        o.setChannelValue(ch, "_MeasuredDelay", event.value);
        o.setChannelValue(ch, "_MeasuredDistance", event.value * 100.0f);
    }
    awaitingDelay = 0;
    if (!awaitingLevel)
        nextChannel();
    return discard_event();
}

sc::result FinalLevelState::react(const ZqAutoEq::AutoEqComplete&)
{
    trace("FinalLevelState", "AutoEqComplete");
    ZqAutoEq& o = object();
    if (o.ownValue("AutoLevelEnable") != 0.0)
        o.updateFinalGains();
    if (o.ownValue("AutoDelayEnable") != 0.0)
        o.updateFinalDelays();
    sendCommand(Stop);
    sendCommand(Reset);
    sendCommand(Idle);
    o.setFinalLevelDone(true);
    o.setChannelMute(o.getCurrentChannel(), true);
    return transit<IdleState>();
}

sc::result FinalLevelState::react(const ZqAutoEq::PauseEvent&)
{
    trace("FinalLevelState", "PauseEvent");
    pause();
    return discard_event();
}

sc::result FinalLevelState::react(const ZqAutoEq::ResumeEvent&)
{
    trace("FinalLevelState", "ResumeEvent");
    paused = 0;
    startMeasurement();
    return discard_event();
}

sc::result FinalLevelState::react(const ZqAutoEq::CancelEvent&)
{
    trace("FinalLevelState", "CancelEvent");
    ZqAutoEq& o = object();
    cancelled = 1;
    sendCommand(Stop);
    sendCommand(Idle);
    o.setChannelMute(o.getCurrentChannel(), true);
    return transit<IdleState>();
}

}
