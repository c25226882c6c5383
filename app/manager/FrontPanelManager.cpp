#include "app/manager/FrontPanelManager.h"

#include "app/manager/PeriodicTimer.h"

#include "drivers/FPGA.h"
#include "drivers/Uart.h"
#include "framework/core/VornException.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"

#include <algorithm>
#include <iostream>
#include <string>

using Vorn::Admin;

const unsigned int FrontPanelManager::channelsPerConfig[6] = { 24, 23, 21, 20, 14, 13 };
const char* const FrontPanelManager::frontPanelUart = "/dev/ser3";

namespace {

// The channel strips of each configuration index, in strip order.
std::vector<std::string> channelClassNames(int index)
{
    auto range = [](std::vector<std::string>& names, const char* stem, int last) {
        for (int n = 1; n <= last; ++n)
            names.push_back(stem + std::to_string(n));
    };
    std::vector<std::string> names;
    const bool talent = index % 2 == 1;
    if (index == 2 || index == 3)
        range(names, "Biamp_Strip_", 3);
    if (index == 4 || index == 5)
        range(names, "Biamp_Strip_", 10);
    if (index <= 1)
        range(names, "Mono_Strip_", 20);
    if (index == 2 || index == 3)
        range(names, "Mono_Strip_", 14);
    range(names, "Sub_Strip_", talent ? 2 : 4);
    if (talent)
        names.push_back("TalentStrip_23_24");
    return names;
}

std::string numbered(const char* stem, unsigned int n, const char* tail)
{
    return stem + std::to_string(n) + tail;
}

const char* const kBiampStrip = "QuillfarthBiampChannelStrip";
const char* const kTalentStrip = "QuillfarthTalentChannelStrip";
const char* const kSubStrip = "QuillfarthSubChannelStrip";

}

class FrontPanelManager::MeterCallback : public Vorn::ObjectCallback {
public:
    explicit MeterCallback(FrontPanelManager& manager)
        : manager(manager)
    {
    }
    void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool, const Vorn::GlobalAddress&) override
    {
        manager.onMeterSvChange(object, sv);
    }
    Vorn::ObjectCallbackOwner* getOwner() override { return &manager; }

private:
    FrontPanelManager& manager;
};

FrontPanelManager::FrontPanelManager(Vorn::Device* device, boost::asio::io_context& io,
                                     Vorn::DispatcherBase* dispatcher, std::unique_ptr<IFrontPanelView> view)
    : panel(std::move(view))
    , device(device)
{
    std::cout << "FrontPanelManager" << std::endl;
    std::fill(std::begin(statusSent), std::end(statusSent), -1);
    panel->setLED(25, 1, 1);
    timer = std::make_unique<PeriodicTimer>(io, dispatcher, 400, [this] { onTimeout(); });
    std::cout << "FrontPanelManager" << std::endl;
}

FrontPanelManager::FrontPanelManager(Vorn::Device* device, boost::asio::io_context& io,
                                     Vorn::DispatcherBase* dispatcher)
    : FrontPanelManager(device, io, dispatcher, std::make_unique<FrontPanelDriver>(std::make_shared<Uart>(frontPanelUart)))
{
}

FrontPanelManager::~FrontPanelManager()
{
    std::cout << "~FrontPanelManager" << std::endl;
    timer.reset();
    for (MeterCallback* callback : callbacks)
        delete callback;
    callbacks.clear();
    panel.reset();
    std::cout << "~FrontPanelManager" << std::endl;
}

void FrontPanelManager::destroyCallback(Vorn::ObjectCallback* callback)
{
    auto found = std::find(callbacks.begin(), callbacks.end(), callback);
    if (found == callbacks.end())
        return;
    callbacks.erase(found);
    delete callback;
}

void FrontPanelManager::reset()
{
    for (MeterCallback* callback : callbacks)
        delete callback;
    callbacks.clear();
    for (Channel& c : inputs)
        c = Channel();
    for (Channel& c : outputs)
        c = Channel();
    for (auto& row : inputToStrip)
        std::fill(std::begin(row), std::end(row), false);
    for (auto& row : sourceToOutput)
        std::fill(std::begin(row), std::end(row), false);
    lfeInput = -1;
    stripIndex.clear();
    inputMixLevel.clear();
    inputMeter.clear();
    outputLevel.clear();
    limiterMeter.clear();
    stripOutputs.clear();
    subFeed.clear();
    talentGain1.clear();
    talentGain2.clear();
    ioManager = nullptr;
    haveSrc = haveClockLocked = false;
    haveBassManager = false;
}

Vorn::ZynObject* FrontPanelManager::find(const char* name)
{
    Vorn::VD* vd = device->getNode()->findVD(vdId, Admin);
    return vd->findChildObject(Vorn::ZynString(name), Admin, true);
}

void FrontPanelManager::setConfiguration(unsigned char config)
{
    active = false;
    reset();
    vdId = config;
    if (config >= 1 && config <= 6) {
        tableIndex = config - 1;
    } else if (config == 7) {
        tableIndex = 6;
        return;
    } else {
        tableIndex = 0;
    }
    bind(config);
}

void FrontPanelManager::bind(unsigned char)
{
    try {
        ioManager = find("IOManager");
        srcId = ioManager->findSV(Vorn::ZynString("SRC"), Admin, true);
        haveSrc = true;
        clockLockedId = ioManager->findSV(Vorn::ZynString("ClockLocked"), Admin, true);
        haveClockLocked = true;
        for (unsigned int n = 1; n <= kChannels; ++n) {
            inputMeterStateIds[n - 1] =
                ioManager->findSV(Vorn::ZynString(numbered("FrontPanelInput_", n, "_Meter").c_str()), Admin, true);
            outputMeterStateIds[n - 1] =
                ioManager->findSV(Vorn::ZynString(numbered("FrontPanelOutput_", n, "_Meter").c_str()), Admin, true);
        }
    } catch (const Vorn::VornException& e) {
        ioManager = nullptr;
        const std::string text = std::string("Front Panel Manager Config Failed.: ") + e.what();
        std::cout << "Exception: " << text << "\n" << std::endl;
        throw Vorn::VornException(text + "\n");
    } catch (...) {
        ioManager = nullptr;
        std::cout << "Can't find IOManager" << std::endl;
    }

    Vorn::ZynObject* bass = find("BassManager");
    bassManagerId = bass->getObjectId();
    haveBassManager = true;
    for (unsigned int m = 0; m < kChannels; ++m) {
        inputMeter[bass->findSV(Vorn::ZynString(numbered("Input_", m + 1, "_Level").c_str()), Admin, true)] = m;
        inputMixLevel[Vorn::ZynString(numbered("Input_", m + 1, "_MixLevel").c_str())] = m;
    }

    const unsigned int strips = channelsPerConfig[tableIndex];
    Vorn::ZynObject* sub1 = find("Sub_Strip_1");
    for (unsigned int k = 0; k + 4 < strips; ++k)
        subFeed[sub1->findSV(Vorn::ZynString(numbered("Main_", k + 1, "_MixLevel").c_str()), Admin, true)] = k;

    const std::vector<std::string> names = channelClassNames(tableIndex);
    std::vector<Vorn::ZynObject*> stripObjects;
    unsigned int o = 0;
    for (unsigned int c = 0; c < strips && c < names.size(); ++c) {
        stripIndex[Vorn::ZynString(names[c].c_str())] = c;
        Vorn::ZynObject* strip = find(names[c].c_str());
        stripObjects.push_back(strip);
        const std::string type = strip->getTypeName().c_str();
        const unsigned int id = strip->getObjectId();
        auto svId = [strip](const char* name) { return strip->findSV(Vorn::ZynString(name), Admin, true); };
        if (type == kBiampStrip || type == kTalentStrip) {
            stripOutputs[c] = { o, o + 1 };
            if (type == kBiampStrip)
                limiterMeter[id][svId("LimiterThresholdMeter")] = { o, o + 1 };
            outputLevel[id][svId("Output_1_OutputLevel")] = o;
            outputLevel[id][svId("Output_2_OutputLevel")] = o + 1;
            o += 2;
        } else {
            stripOutputs[c] = { o };
            limiterMeter[id][svId("LimiterThresholdMeter")] = { o };
            outputLevel[id][svId("OutputLevel")] = o;
            o += 1;
        }
    }

    try {
        Vorn::ZynObject* talent = find("TalentStrip_23_24");
        for (unsigned int n = 1; n <= kChannels; ++n) {
            talentGain1[talent->findSV(Vorn::ZynString(numbered("Output_1_Input_", n, "_MixerGain").c_str()), Admin,
                                       true)] = n - 1;
            talentGain2[talent->findSV(Vorn::ZynString(numbered("Output_2_Input_", n, "_MixerGain").c_str()), Admin,
                                       true)] = n - 1;
        }
    } catch (const Vorn::VornException&) {
        // No talent strip in this configuration.
    }

    auto watch = [this](Vorn::ZynObject* object) {
        auto* callback = new MeterCallback(*this);
        callbacks.push_back(callback);
        object->addCallback(callback);
    };
    watch(bass);
    for (Vorn::ZynObject* strip : stripObjects)
        watch(strip);
}

void FrontPanelManager::onTimeout()
{
    if (!active || tableIndex == 6)
        return;
    Vorn::VD* vd = device->getNode()->findVD(vdId, Admin);
    Vorn::ZynObject* bass = vd->findChildObject(bassManagerId, Admin);
    for (const auto& entry : inputMeter)
        bass->startSensorRead(*bass->findSV(entry.first, Admin));
    for (const auto& object : outputLevel) {
        Vorn::ZynObject* strip = vd->findChildObject(object.first, Admin);
        for (const auto& entry : object.second)
            strip->startSensorRead(*strip->findSV(entry.first, Admin));
    }
    for (const auto& object : limiterMeter) {
        Vorn::ZynObject* strip = vd->findChildObject(object.first, Admin);
        for (const auto& entry : object.second)
            strip->startSensorRead(*strip->findSV(entry.first, Admin));
    }
    updateStatusLEDs();
    setFrontPanelStatusLED();
}

void FrontPanelManager::updateStatusLEDs()
{
    FPGA* fpga = FPGA::getFPGAInstance();
    busMaster = fpga->getTrevaneMaster();
    if (ioManager) {
        srcEngaged = haveSrc && ioManager->findSV(srcId, Admin)->getValueAsUnits(Admin, false) != 0.0;
        clockLocked = haveClockLocked && ioManager->findSV(clockLockedId, Admin)->getValueAsUnits(Admin, false) != 0.0;
    }
    clockSource = fpga->getFPGAClk();
}

void FrontPanelManager::setFrontPanelStatusLED()
{
    const int source = clockSource >= 1 && clockSource <= 3 ? clockSource : 0;
    int states[8] = {};
    states[1] = busMaster ? 1 : 0;
    states[2] = srcEngaged ? 1 : 0;
    states[3] = networkActivity.load() ? 1 : 0;
    for (int s = 0; s < 4; ++s)
        states[4 + s] = s == source ? (clockLocked ? 1 : 4) : 0;
    for (int led = 26; led <= 32; ++led) {
        const int state = states[led - 25];
        if (statusSent[led - 25] == state)
            continue;
        panel->setLED(static_cast<LED_ID>(led), static_cast<LED_STATE>(state), 1);
        statusSent[led - 25] = state;
    }
}

void FrontPanelManager::onMeterSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv)
{
    if (!active)
        return;
    const float v = static_cast<float>(sv.getValueAsUnits(Admin, false));
    const unsigned short id = sv.getId();
    if (haveBassManager && object.getObjectId() == bassManagerId) {
        auto meter = inputMeter.find(id);
        if (meter != inputMeter.end()) {
            onInputLevelChange(meter->second, v);
        } else if (sv.getName() == Vorn::ZynString("LfeInputChannel")) {
            const int previous = lfeInput;
            lfeInput = static_cast<int>(v - 1.0f);
            if (lfeInput < 0)
                lfeInput = -1;
            if (previous >= 0)
                calculateInputMeterLEDStatus(static_cast<unsigned int>(previous));
            if (lfeInput >= 0)
                calculateInputMeterLEDStatus(static_cast<unsigned int>(lfeInput));
        }
        return;
    }
    auto strip = stripIndex.find(object.getName());
    auto mix = inputMixLevel.find(sv.getName());
    if (mix != inputMixLevel.end() && strip != stripIndex.end()) {
        onInputMixLevelChange(mix->second, strip->second, v);
        onChannelEnableChange(mix->second, strip->second, v);
        return;
    }
    if (strip != stripIndex.end() && object.getTypeName() == Vorn::ZynString(kSubStrip)) {
        auto feed = subFeed.find(id);
        if (feed != subFeed.end()) {
            onChannelEnableChange(feed->second, strip->second, v);
            return;
        }
    }
    if (object.getName() == Vorn::ZynString("TalentStrip_23_24")) {
        auto gain = talentGain1.find(id);
        if (gain != talentGain1.end()) {
            onInputMixLevelChange(gain->second, 22, v);
            onOutputEnableChange(gain->second, 22, v);
            return;
        }
        gain = talentGain2.find(id);
        if (gain != talentGain2.end()) {
            onInputMixLevelChange(gain->second, 23, v);
            onOutputEnableChange(gain->second, 23, v);
            return;
        }
    }
    auto levels = outputLevel.find(object.getObjectId());
    if (levels != outputLevel.end()) {
        auto level = levels->second.find(id);
        if (level != levels->second.end()) {
            onOutputLevelChange(level->second, v);
            return;
        }
    }
    auto limiters = limiterMeter.find(object.getObjectId());
    if (limiters != limiterMeter.end()) {
        auto limiter = limiters->second.find(id);
        if (limiter != limiters->second.end())
            for (unsigned int out : limiter->second)
                onOutputLimiterChange(out, v);
    }
}

bool FrontPanelManager::rowInUse(unsigned int row) const
{
    return std::any_of(std::begin(inputToStrip[row]), std::end(inputToStrip[row]), [](bool b) { return b; });
}

bool FrontPanelManager::columnInUse(unsigned int column) const
{
    for (const auto& row : sourceToOutput)
        if (row[column])
            return true;
    return false;
}

void FrontPanelManager::onInputLevelChange(unsigned int in, float dB)
{
    if (in >= kChannels)
        return;
    inputs[in].level = dB;
    updateInputLED(in);
}

void FrontPanelManager::onOutputLevelChange(unsigned int out, float dB)
{
    if (out >= kChannels)
        return;
    outputs[out].level = dB;
    updateOutputLED(out);
}

void FrontPanelManager::onOutputLimiterChange(unsigned int out, float value)
{
    if (out >= kChannels)
        return;
    outputs[out].limiting = value > 0.0f;
    updateOutputLED(out);
}

void FrontPanelManager::onInputMixLevelChange(unsigned int in, unsigned int column, float dB)
{
    if (in >= kChannels || column >= kChannels)
        return;
    inputToStrip[in][column] = dB > -120.0f;
    inputs[in].inUse = inputToStrip[in][column] || static_cast<int>(in) == lfeInput || rowInUse(in);
    updateInputLED(in);
}

void FrontPanelManager::onOutputEnableChange(unsigned int row, unsigned int out, float dB)
{
    if (row >= kChannels || out >= kChannels)
        return;
    sourceToOutput[row][out] = dB > -110.0f;
    outputs[out].inUse = sourceToOutput[row][out] || columnInUse(out);
    updateOutputLED(out);
}

void FrontPanelManager::onChannelEnableChange(unsigned int row, unsigned int strip, float dB)
{
    auto found = stripOutputs.find(strip);
    if (found == stripOutputs.end())
        return;
    for (unsigned int out : found->second)
        onOutputEnableChange(row, out, dB);
}

void FrontPanelManager::calculateInputMeterLEDStatus(unsigned int in)
{
    if (in >= kChannels)
        return;
    inputs[in].inUse = static_cast<int>(in) == lfeInput || rowInUse(in);
    updateInputLED(in);
}

void FrontPanelManager::calculateOutputMeterLEDStatus(unsigned int out)
{
    if (out >= kChannels)
        return;
    outputs[out].inUse = columnInUse(out);
    updateOutputLED(out);
}

void FrontPanelManager::setFrontPanelInputMeterLED(unsigned int in)
{
    if (in < kChannels)
        updateInputLED(in);
}

void FrontPanelManager::setFrontPanelOutputMeterLED(unsigned int out)
{
    if (out < kChannels)
        updateOutputLED(out);
}

namespace {

// State and colour of a meter LED.
std::pair<LED_STATE, LED_COLOR> meterLED(bool inUse, bool limiting, float level)
{
    if (!inUse)
        return { 0, 1 };
    if (limiting)
        return { 4, 0 };
    if (level <= -50.0f)
        return { 5, 1 };
    if (level <= -1.0f)
        return { 1, 1 };
    return { 4, 0 };
}

}

void FrontPanelManager::updateInputLED(unsigned int in)
{
    const auto led = meterLED(inputs[in].inUse, false, inputs[in].level);
    if (led.first == inputs[in].sent)
        return;
    mirror(true, in, led.first);
    panel->setLED(static_cast<LED_ID>(in + 1), led.first, led.second);
    inputs[in].sent = led.first;
}

void FrontPanelManager::updateOutputLED(unsigned int out)
{
    const auto led = meterLED(outputs[out].inUse, outputs[out].limiting, outputs[out].level);
    if (led.first == outputs[out].sent)
        return;
    mirror(false, out, led.first);
    panel->setLED(static_cast<LED_ID>(out + 33), led.first, led.second);
    outputs[out].sent = led.first;
}

void FrontPanelManager::mirror(bool input, unsigned int index, LED_STATE state)
{
    if (!ioManager)
        return;
    ioManager->setSVValue<unsigned short>(input ? inputMeterStateIds[index] : outputMeterStateIds[index],
                                          LEDStateToMeterState(state));
}

unsigned short FrontPanelManager::LEDStateToMeterState(LED_STATE state)
{
    switch (state) {
    case 5:
        return 1;
    case 1:
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
}
