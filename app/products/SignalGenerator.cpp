#include "app/products/SignalGenerator.h"
#include "framework/core/PeriodicTrace.h"

#include "app/products/ProductObjects.h"
#include "app/products/TlxConfigMgr.h"
#include "drivers/DSPDriver.h"
#include "drivers/FPGA.h"
#include "framework/core/VornException.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"

#include <iostream>
#include <string>

using Vorn::Admin;

namespace {

using products::kConfigurations;
using products::channelsPerConfig;
using products::channelClassNames;

// Mix levels saved per strip, and main mix levels per sub strip.
const unsigned int inputMixLevels[kConfigurations] = {24, 23, 24, 23, 24, 23};
const unsigned int mainMixLevels[kConfigurations] = {20, 20, 17, 17, 10, 10};

const char* const kMonoStrip = "QuillfarthMonoChannelStrip";
const char* const kSubStrip = "QuillfarthSubChannelStrip";
const char* const kBiampStrip = "QuillfarthBiampChannelStrip";


std::string numbered(const char* prefix, unsigned int n, const char* suffix)
{
    return prefix + std::to_string(n) + suffix;
}

}

SignalGenerator::SignalGenerator(unsigned short classId)
    : Vorn::ZynObject(classId)
    , scene("SignalGen", 0)
{
}

SignalGenerator::SignalGenerator(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                                 const Vorn::ZynObjectStructureBase& structure)
    : Vorn::ZynObject(objectId, classId, name, structure)
    , scene("SignalGen", 0)
{
}

SignalGenerator::~SignalGenerator() = default;

void SignalGenerator::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    Vorn::ZynObject::onSVChange(sv, changed, origin);
    if (changed && sv.getId() == ENABLE_SV_ID)
        EnableSignalGenerator(sv.getValueAsUnits(Admin, false) > 0);
}

void SignalGenerator::setConfiguration(unsigned char c)
{
    Vorn::traceOutput(Vorn::joined("void SignalGenerator::setConfiguration(Vorn::VDID):", static_cast<unsigned int>(c)));
    if (c == 0 || c > kConfigurations)
        return;
    Vorn::VD* vd = getDevice().getNode()->findVD(c, Admin);
    std::vector<Vorn::ZynObject*> strips;
    for (const std::string& name : channelClassNames(c))
        strips.push_back(vd->findChildObject(name, Admin, true));
    configuration = c;
    channelObjects = std::move(strips);
}

unsigned int SignalGenerator::getNumChannels() const
{
    return configuration == 0 ? 0 : channelsPerConfig[configuration - 1];
}

void SignalGenerator::EnableSignalGenerator(bool on)
{
    if (configuration == 0 || static_cast<int>(on) == enabled)
        return;
    const int before = enabled;
    enabled = on;
    Vorn::ZynObject* bassManager = nullptr;
    try {
        bassManager = getDevice().getNode()->findVD(configuration, Admin)->findChildObject("BassManager", Admin, true);
    } catch (...) {
        enabled = before;
        throw;
    }
    if (on)
        switchOn(*bassManager);
    else
        switchOff(*bassManager);
}

void SignalGenerator::switchOn(Vorn::ZynObject& bassManager)
{
    DSPDriver& dsp = DSPDriver::GetInstance();
    dsp.SetMute(true);
    try {
        scene.removeAll();
        scene.setSVFilterFlags(Vorn::Scene::IN_CURRENT_FLAG, Vorn::Scene::SENSOR_FLAG);
        products::enableBassManager(bassManager, false);
        bassManager.addToScene(scene);
        const unsigned int inputs = inputMixLevels[configuration - 1];
        const unsigned int mains = mainMixLevels[configuration - 1];
        for (Vorn::ZynObject* strip : channelObjects) {
            for (unsigned int n = 1; n <= inputs; ++n)
                scene.addSV(products::svNamed(*strip, numbered("Input_", n, "_MixLevel")));
            if (strip->getTypeName() == kSubStrip)
                for (unsigned int n = 1; n <= mains; ++n)
                    scene.addSV(products::svNamed(*strip, numbered("Main_", n, "_MixLevel")));
            scene.addSV(products::svNamed(*strip, "SpeakerLevelMute"));
        }
        dspRouter router(FPGA::getFPGAInstance(), 64);
        router.setSignalGeneratorAsInput();
        for (unsigned int n = 2; n <= 24; ++n)
            products::setNumber(bassManager, numbered("Input_", n, "_Gain"), -120.0);
        products::setNumber(bassManager, "Input_1_Gain", 0.0);
        products::setNumber(bassManager, "Input_1_IsLFE", 1);
        for (Vorn::ZynObject* strip : channelObjects) {
            const Vorn::ZynString type = strip->getTypeName();
            const bool sub = type == kSubStrip;
            if (!sub && type != kMonoStrip && type != kBiampStrip)
                continue;
            products::setNumber(*strip, "Input_1_MixLevel", 0.0);
            if (sub || strip != channelObjects.front())
                products::setNumber(*strip, "SpeakerLevelMute", 1);
        }
    } catch (...) {
        enabled = 0;
        products::enableBassManager(bassManager, true);
        dsp.SetMute(false);
        throw;
    }
    products::enableBassManager(bassManager, true);
    dsp.SetMute(false);
}

void SignalGenerator::switchOff(Vorn::ZynObject& bassManager)
{
    DSPDriver& dsp = DSPDriver::GetInstance();
    dsp.SetMasterMute(true);
    try {
        products::enableBassManager(bassManager, false);
        getDevice().getNode()->recallScene(scene, Admin);
        for (Vorn::ZynObject* strip : channelObjects)
            products::setNumber(*strip, "SpeakerLevelMute", 0);
        Vorn::ZynObject* io = getParentObject()->findChildObject("IOManager", Admin, true);
        auto* ioManager = dynamic_cast<TlxConfigMgr*>(io);
        if (!ioManager)
            throw Vorn::BadObjectException("IOManager");
        ioManager->pushInputSvs();
    } catch (...) {
        enabled = 1;
        products::enableBassManager(bassManager, true);
        dsp.SetMasterMute(false);
        throw;
    }
    products::enableBassManager(bassManager, true);
    products::pause(std::chrono::milliseconds(100));
    dsp.SetMasterMute(false);
}
