// Calibration mode of ZqAutoEq (entering saves and neutralises, leaving restores) and the
// operations that write results to the channel strips and keep accepted results through
// leaving the mode.
#include "app/products/ZqAutoEq.h"

#include "app/products/BiampChannelStrip.h"
#include "app/products/ChannelStrip.h"
#include "app/products/PresetStorage.h"
#include "app/products/ProductObjects.h"
#include "app/products/TlxConfigMgr.h"
#include "drivers/FPGA.h"
#include "framework/core/VornException.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

using Vorn::Admin;
using products::setNumber;
using products::unitsOf;

namespace {

const char* const kTalentStrip = "TalentStrip_23_24";
// Where the RTA microphone enters the FPGA, and the DSP input slot it feeds.
constexpr unsigned char kRtaInputSlot = 23;
constexpr unsigned char kRtaAudioChannel = 216;
constexpr unsigned int kRoomEqBands = 12;
constexpr unsigned int kSpeakerEqBands = 14;
constexpr unsigned int kBandStride = 6;
constexpr unsigned int kUserEqBands = 8;

bool hasTalentStrip(unsigned char configuration) { return configuration % 2 == 0; }

// The strip's state variable `offset` ids after the one named `first`, or null past the
// strip's last id.
Vorn::SVBase* svAfter(Vorn::ZynObject& strip, unsigned short first, unsigned int offset)
{
    const unsigned int id = first + offset;
    return id > 0xFFFF ? nullptr : strip.findSV(static_cast<unsigned short>(id), Admin);
}

}

Vorn::ZynObject* ZqAutoEq::sibling(const char* name)
{
    Vorn::ZynObject* parent = getParentObject();
    Vorn::ZynObject* found = parent ? parent->findChildObject(name, Admin, true) : nullptr;
    if (!found)
        throw Vorn::BadObjectException(name);
    return found;
}

Vorn::ZynObject* ZqAutoEq::presetStore()
{
    // A unit without a preset store (virtual device 0) has no tracking to switch.
    try {
        Vorn::VD* vd0 = getDevice().getNode()->findVD(0, Admin);
        return vd0 ? vd0->findChildObject("Presets", Admin, true) : nullptr;
    } catch (const Vorn::VornException&) {
        return nullptr;
    }
}

void ZqAutoEq::forEachMatchedStrip(const std::function<void(Vorn::ZynObject&, bool, unsigned int)>& action)
{
    unsigned int k = 0;
    for (Vorn::ZynObject* strip : channelStrips) {
        const Vorn::ZynString type = strip->getTypeName();
        const bool sub = type == ChannelStrip::SUB_CHANNEL_STRIP_CLASS_NAME;
        if (!sub && type != ChannelStrip::MONO_CHANNEL_STRIP_CLASS_NAME && type != BiampChannelStrip::CLASS_NAME)
            continue;
        if (k >= 24)
            break;
        action(*strip, sub, k++);
    }
}

void ZqAutoEq::onAutoEqModeChange(unsigned int value)
{
    if ((value & 1) && !autoEqMode)
        enterAutoEqMode();
    else if (value == 0 && autoEqMode)
        exitAutoEqMode();
}

void ZqAutoEq::enterAutoEqMode()
{
    const unsigned int n = getNumChannels();
    try {
        if (!bassManager || !ioManager)
            throw Vorn::BadObjectException("BassManager");
        savedStrips = 0;
        // Read first, so that leaving after a failed entry puts back the gain it found.
        savedMasterGain = static_cast<float>(unitsOf(*bassManager, "MasterGain"));
        calibratedMasterGain = savedMasterGain;
        // The preset store neither records nor autosaves what follows.
        if (auto* presets = dynamic_cast<PresetStorage*>(presetStore()))
            presets->setCurrentSettingsEnabled(false);
        products::enableBassManager(*bassManager, false);
        std::cout << "void ZqAutoEq::enterAutoEqMode()" << std::endl;

        calibrationScene.removeAll();
        calibrationScene.setSVFilterFlags(Vorn::Scene::IN_CURRENT_FLAG, Vorn::Scene::SENSOR_FLAG);
        std::cout << "Current Settings scene is now configured." << std::endl;
        bassManager->addToScene(calibrationScene);
        std::cout << "Added BM to scene" << std::endl;
        ioManager->addToScene(calibrationScene);
        std::cout << "Added BM and Config to Scene" << std::endl;
        Vorn::ZynObject* userEq = sibling("UserEQ");
        userEq->addToScene(calibrationScene);
        for (Vorn::ZynObject* strip : channelStrips)
            strip->addToScene(calibrationScene);
        Vorn::ZynObject* talent = hasTalentStrip(configuration) ? sibling(kTalentStrip) : nullptr;
        if (talent)
            talent->addToScene(calibrationScene);
        std::cout << "Added channel strips to Scene" << std::endl;

        setNumber(*bassManager, "MasterMute", 1);
        std::cout << "Set Master Mute" << std::endl;
        router->setAutoEQRouting();
        std::cout << "Initializing AutoEq parameters" << std::endl;

        // Every band gain of the user EQ's first n channels.
        for (unsigned int c = 1; c <= n; ++c)
            for (unsigned int b = 1; b <= kUserEqBands; ++b)
                setNumber(*userEq, "Channel_" + std::to_string(c) + "_Band_" + std::to_string(b) + "_Gain", 0.0);
        setNumber(*ioManager, "SampleRate", 1);

        setNumber(*bassManager, "IsBassManagementEnabled", 0);
        setNumber(*bassManager, "MasterGain", 0.0);
        setNumber(*bassManager, "MasterDim", 0);
        setNumber(*bassManager, "Input_3_IsLFE", 1);
        setNumber(*bassManager, "LfeCrossoverFrequency", 20000);
        for (unsigned int input = 1; input <= 24; ++input)
            setNumber(*bassManager, "Input_" + std::to_string(input) + "_Gain", -120.0);
        setNumber(*bassManager, "Input_2_Gain", 0.0);
        setNumber(*bassManager, "Input_3_Gain", 0.0);
        setOwn("LevelChirpGain", 0.0);

        for (unsigned int i = 0; i < n && i < channelEnableIds.size(); ++i)
            if (unitsOf(*this, channelEnableIds[i]) != 0.0)
                setNumber(*channelStrips[i], 59, 1);

        forEachMatchedStrip([this](Vorn::ZynObject& strip, bool sub, unsigned int k) {
            setNumber(strip, sub ? "Input_3_MixLevel" : "Input_2_MixLevel", 0.0);
            savedSolos[k] = static_cast<signed char>(unitsOf(strip, "IsSoloed"));
            setNumber(strip, "IsSoloed", 0);
            savedMutes[k] = static_cast<signed char>(unitsOf(strip, "IsMuted"));
            savedStrips = k + 1;
            setNumber(strip, "IsMuted", 1);
        });
        if (talent) {
            setNumber(*talent, "Output_1_OutputMute", 1);
            setNumber(*talent, "Output_2_OutputMute", 1);
        }
        for (unsigned int i = 0; i < n; ++i) {
            setChannelValue(i, "_LevelResult", 0);
            setChannelValue(i, "_AutoEqResult", 0);
        }
        router->setInputChannel(kRtaInputSlot, kRtaAudioChannel);
        setOwn("AutoEqNumberOfMicPositions", 64);
        setNumber(*bassManager, "MasterMute", 0);
        products::enableBassManager(*bassManager, true);
        setStatus("Ready");
    } catch (const Vorn::VornException& e) {
        std::cout << "Exception: " << "Entering AutoEQMode: " << e.what() << std::endl << std::endl;
    }
    autoEqMode = 1;
}

template <class Step>
void ZqAutoEq::restoreStep(const char* what, Step step, std::exception_ptr& failure)
{
    try {
        step();
    } catch (const std::exception& e) {
        std::cout << "Exception: Leaving AutoEQMode: " << what << ": " << e.what() << std::endl;
        if (!failure)
            failure = std::current_exception();
    }
}

void ZqAutoEq::exitAutoEqMode()
{
    std::cout << "void ZqAutoEq::exitAutoEqMode()" << std::endl;
    measuring = 0;
    std::exception_ptr failure;
    const unsigned int n = getNumChannels();
    auto needBassManager = [this]() -> Vorn::ZynObject& {
        if (!bassManager)
            throw Vorn::BadObjectException("BassManager");
        return *bassManager;
    };
    restoreStep("master mute", [&] {
        setNumber(needBassManager(), "MasterMute", 1);
        products::enableBassManager(*bassManager, false);
    }, failure);
    for (unsigned int i = 0; i < n; ++i) {
        restoreStep("channel", [&] {
            setNumber(strip(i), 59, 0);
            setChannelValue(i, "_LevelResult", 0);
            setChannelValue(i, "_AutoEqResult", 0);
            if (i < channelEnableIds.size())
                setNumber(*this, channelEnableIds[i], 0);
        }, failure);
    }
    // Value by value, so that one failing value (a strip's tuning that cannot be loaded)
    // leaves the others restored; values that did not change are not set again.
    Vorn::Node* node = getDevice().getNode();
    node->enableValidation(false);
    for (const auto& saved : calibrationScene) {
        restoreStep("saved settings", [&] {
            Vorn::SVBase* sv = node->findSV(saved.first, Admin);
            if (sv && !(sv->getValueAsZynValue(Admin, false) == saved.second))
                sv->setValueFromZynValue(saved.second, Admin, true);
        }, failure);
    }
    node->enableValidation(true);
    restoreStep("mutes and solos", [&] {
        // Only what this entry saved: after a failed entry the scene has put the rest back.
        forEachMatchedStrip([this](Vorn::ZynObject& strip, bool, unsigned int k) {
            if (k >= savedStrips)
                return;
            setNumber(strip, "IsMuted", static_cast<unsigned int>(savedMutes[k]));
            setNumber(strip, "IsSoloed", static_cast<unsigned int>(savedSolos[k]));
        });
    }, failure);
    restoreStep("input routing", [&] {
        if (auto* io = dynamic_cast<TlxConfigMgr*>(ioManager))
            io->pushInputSvs();
    }, failure);
    restoreStep("master unmute", [&] { setNumber(needBassManager(), "MasterMute", 0); }, failure);
    restoreStep("master gain", [&] { setNumber(needBassManager(), "MasterGain", savedMasterGain); }, failure);
    restoreStep("bass manager", [&] { products::enableBassManager(needBassManager(), true); }, failure);
    restoreStep("preset tracking", [&] {
        if (auto* presets = dynamic_cast<PresetStorage*>(presetStore()))
            presets->setCurrentSettingsEnabled(true);
    }, failure);
    if (hasTalentStrip(configuration)) {
        restoreStep("talent outputs", [&] {
            Vorn::ZynObject* talent = sibling(kTalentStrip);
            setNumber(*talent, "Output_1_OutputMute", 0);
            setNumber(*talent, "Output_2_OutputMute", 0);
        }, failure);
    }
    autoEqMode = 0;
    // The failure is reported where the operator looks, not thrown: leaving runs on a
    // configuration switch too, which must go on.
    std::string failed;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            failed = e.what();
        }
    }
    restoreStep("status", [&] {
        setStatus(failure ? Vorn::ZynString("Calibration Error: Leaving AutoEQMode: ") + failed.c_str()
                          : Vorn::ZynString("Not Enabled"));
    }, failure);
    std::cout << "exit" << std::endl;
}

// --- Channels ---

Vorn::ZynObject& ZqAutoEq::strip(unsigned int channel)
{
    if (channel >= channelStrips.size())
        throw Vorn::BadObjectException("channel " + std::to_string(channel + 1));
    return *channelStrips[channel];
}

void ZqAutoEq::setChannelGain(unsigned int channel, float gain)
{
    setNumber(strip(channel), "SpeakerLevelGain", gain);
    setChannelValue(channel, "_LevelCalibratedGain", gain);
}

float ZqAutoEq::getChannelGain(unsigned int channel)
{
    return static_cast<float>(unitsOf(strip(channel), "SpeakerLevelGain"));
}

void ZqAutoEq::bumpChannelGain(unsigned int channel, float amount)
{
    setChannelGain(channel, static_cast<float>(channelValue(channel, "_LevelCalibratedGain")) + amount);
}

void ZqAutoEq::setChannelMute(unsigned int channel, bool mute)
{
    if (channel < channelStrips.size())
        setNumber(*channelStrips[channel], "IsMuted", mute ? 1 : 0);
}

void ZqAutoEq::setChannelDelay(unsigned int channel, float delay)
{
    setNumber(strip(channel), "RoomDelayTime", delay);
}

void ZqAutoEq::initializeEqSettings(unsigned int channel)
{
    std::cout << "void ZqAutoEq::initializeEqSettings(unsigned int)" << " :" << channel << std::endl;
    Vorn::ZynObject& s = strip(channel);
    const unsigned short first = products::svId(s, "RoomEQ_Band_1_Frequency");
    for (unsigned int band = 0; band < kRoomEqBands; ++band) {
        const unsigned int base = band * kBandStride;
        const double values[] = {1000, 0, 1, 0};
        const unsigned int offsets[] = {0, 1, 2, 4};
        for (unsigned int j = 0; j < 4; ++j)
            if (Vorn::SVBase* sv = svAfter(s, first, base + offsets[j]))
                setNumber(s, sv->getId(), values[j]);
    }
}

float ZqAutoEq::getChannelLowerFreqBound(unsigned int channel)
{
    std::cout << "float ZqAutoEq::getChannelLowerFreqBound(unsigned int)" << " :" << channel << std::endl;
    Vorn::ZynObject& s = strip(channel);
    const unsigned short first = products::svId(s, "SpeakerEQ_Band_1_Frequency");
    for (unsigned int band = 0; band < kSpeakerEqBands; ++band) {
        Vorn::SVBase* type = svAfter(s, first, band * kBandStride + 4);
        Vorn::SVBase* frequency = svAfter(s, first, band * kBandStride);
        if (!type || !frequency || type->getValueAsUnits(Admin, false) != 4.0)
            continue;
        // A third of an octave below the tuning's high-pass, at most 200 Hz.
        float f = static_cast<float>(frequency->getValueAsUnits(Admin, false)) * 0.7937005f;
        if (f > 200.0f)
            f = 200.0f;
        return f;
    }
    return 40.0f;
}

void ZqAutoEq::setAutoEqFrequencyBoundaries(float lowFrequency, ChannelType type)
{
    if (type != MonoChannel && type != BiampChannel && type != SubChannel)
        return;
    const bool sub = type == SubChannel;
    setOwn("AutoEqLowBoundaryFreq", lowFrequency);
    setOwn("AutoEqHighBoundaryFreq", sub ? 120 : 600);
    setOwn("AutoEqTargetCurveAvgMinFreq", sub ? 40 : 400);
    setOwn("AutoEqTargetCurveAvgMaxFreq", sub ? 100 : 4000);
    setOwn("AutoEqWeightingCurveHPFFreq", lowFrequency);
    setOwn("AutoEqWeightingCurveLPFFreq", sub ? 120 : 600);
    setOwn("AutoLevelRMSLevelMinFreq", sub ? 40 : 400);
    setOwn("AutoLevelRMSLevelMaxFreq", sub ? 100 : 4000);
}

void ZqAutoEq::updateChannelEqFromResults(unsigned int channel)
{
    std::cout << "void ZqAutoEq::updateChannelEqFromResults(unsigned int)" << " :" << channel << std::endl;
    Vorn::ZynObject& s = strip(channel);
    const unsigned short first = products::svId(s, "RoomEQ_Band_1_Frequency");
    for (unsigned int band = 0; band < kRoomEqBands; ++band)
        for (unsigned int j = 0; j < 3; ++j)
            if (Vorn::SVBase* sv = svAfter(s, first, band * kBandStride + j))
                setNumber(s, sv->getId(), unitsOf(*this, static_cast<unsigned short>(PEQ_RESULT_FIRST_ID + 3 * band + j)));
}

void ZqAutoEq::updateFinalDelays()
{
    std::cout << "void ZqAutoEq::updateFinalDelays()" << std::endl;
    std::vector<unsigned int> taking;
    for (unsigned int i = 0; i < getNumChannels(); ++i) {
        if (channelValue(i, "_AutoEqResult") != 7)
            continue;
        const ChannelType type = getChannelType(i);
        if (type == MonoChannel || type == BiampChannel)
            taking.push_back(i);
    }
    float maxDelay = 0.0f;
    for (unsigned int i : taking)
        maxDelay = std::max(maxDelay, static_cast<float>(channelValue(i, "_MeasuredDelay")));
    if (!bassManager)
        throw Vorn::BadObjectException("BassManager");
    setNumber(*bassManager, "MaxSpeakerDistance", maxDelay * 100.0f);
    for (unsigned int i : taking) {
        setChannelValue(i, "_Delay", maxDelay - static_cast<float>(channelValue(i, "_MeasuredDelay")));
        std::cout << "Writing Delays for channel " << i << std::endl;
        setNumber(strip(i), "DistanceFromHome", channelValue(i, "_MeasuredDistance"));
    }
}

void ZqAutoEq::updateFinalGains()
{
    std::cout << "void ZqAutoEq::updateFinalGains()" << std::endl;
    std::vector<unsigned int> taking;
    for (unsigned int i = 0; i < getNumChannels(); ++i)
        if (channelValue(i, "_AutoEqResult") == 7)
            taking.push_back(i);
    // Nothing measured: the gains and the master stay as they are (a master of -120 dB
    // would silence the system).
    if (taking.empty())
        return;
    float maxGain = -120.0f;
    for (unsigned int i : taking)
        maxGain = std::max(maxGain, static_cast<float>(channelValue(i, "_LevelCalibratedGain")));
    for (unsigned int i : taking)
        setChannelGain(i, static_cast<float>(channelValue(i, "_LevelCalibratedGain")) - maxGain);
    if (!bassManager)
        throw Vorn::BadObjectException("BassManager");
    setNumber(*bassManager, "MasterGain", maxGain);
    calibratedMasterGain = maxGain;
    if (ownValue("SplCalibrationEnable") != 0.0)
        setNumber(*bassManager, "MasterGainAt85dBSpl", maxGain);
}

// --- Accepting results ---

void ZqAutoEq::applySettings()
{
    std::cout << "void ZqAutoEq::applySettings()" << std::endl;
    if (ownValue("ApplyCalibrationSettings") != 0.0) {
        const unsigned int n = getNumChannels();
        auto forEachResult = [&](void (ZqAutoEq::*update)(unsigned int)) {
            for (unsigned int i = 0; i < n; ++i)
                if (channelValue(i, "_AutoEqResult") > 6)
                    (this->*update)(i);
        };
        if (static_cast<int>(ownValue("AutoDelayEnable")) & finalLevelDone)
            forEachResult(&ZqAutoEq::updateChannelDelayInScene);
        if (static_cast<int>(ownValue("AutoLevelEnable")) & finalLevelDone) {
            forEachResult(&ZqAutoEq::updateChannelGainInScene);
            savedMasterGain = calibratedMasterGain;
        }
        if (static_cast<int>(ownValue("AutoEqEnable")) & autoEqDone)
            forEachResult(&ZqAutoEq::updateChannelEqInScene);
    }
    postCancel();
    products::pause(std::chrono::seconds(1));
    // Control surfaces wait for this text as the end of the step, whatever it kept.
    setStatus("Results are applied to channels.");
}

void ZqAutoEq::updateSceneSv(Vorn::SVBase& sv)
{
    auto kept = calibrationScene.find(sv.getLocalSVAddress());
    if (kept != calibrationScene.end())
        kept->second = sv.getValueAsZynValue(Admin, false);
}

void ZqAutoEq::updateChannelEqInScene(unsigned int channel)
{
    std::cout << "void ZqAutoEq::updateChannelEqInScene(unsigned int)" << std::endl;
    Vorn::ZynObject& s = strip(channel);
    const unsigned short first = products::svId(s, "RoomEQ_Band_1_Frequency");
    for (unsigned int offset = 0; offset < kRoomEqBands * kBandStride; ++offset)
        if (Vorn::SVBase* sv = svAfter(s, first, offset))
            updateSceneSv(*sv);
}

void ZqAutoEq::updateChannelDelayInScene(unsigned int channel)
{
    std::cout << "void ZqAutoEq::updateChannelDelayInScene(unsigned int)" << std::endl;
    Vorn::ZynObject& s = strip(channel);
    updateSceneSv(products::svNamed(s, "DistanceFromHome"));
    updateSceneSv(products::svNamed(s, "RoomDelayTime"));
}

void ZqAutoEq::updateChannelGainInScene(unsigned int channel)
{
    std::cout << "void ZqAutoEq::updateChannelGainInScene(unsigned int)" << std::endl;
    updateSceneSv(products::svNamed(strip(channel), "SpeakerLevelGain"));
}
