// The product classes of this library, by class id, as the device manager registers them.
#include "app/products/BassManager.h"
#include "app/products/BiampChannelStrip.h"
#include "app/products/ChannelStrip.h"
#include "app/products/FrameDelay.h"
#include "app/products/ProductClasses.h"
#include "app/products/ProductObjects.h"
#include "app/products/SoloMute.h"
#include "app/products/TalentStrip.h"
#include "app/products/UserEQ.h"

void addBuiltProductClasses(BootHooks& hooks)
{
    addProductClass<ChannelStrip>(hooks, ChannelStrip::MONO_CLASS_ID, ChannelStrip::MONO_CHANNEL_STRIP_CLASS_NAME);
    addProductClass<ChannelStrip>(hooks, ChannelStrip::SUB_CLASS_ID, ChannelStrip::SUB_CHANNEL_STRIP_CLASS_NAME);
    addProductClass<BiampChannelStrip>(hooks, BiampChannelStrip::CLASS_ID, BiampChannelStrip::CLASS_NAME);
    addProductClass<TalentStrip>(hooks, TalentStrip::CLASS_ID, TalentStrip::CLASS_NAME);
    addProductClass<BassManager>(hooks, BassManager::CLASS_ID, BassManager::CLASS_NAME);
    addProductClass<UserEQ>(hooks, UserEQ::CLASS_ID, UserEQ::CLASS_NAME);
    addProductClass<FrameDelay>(hooks, FrameDelay::CLASS_ID, FrameDelay::CLASS_NAME);
    addProductClass<SoloMute>(hooks, SoloMute::CLASS_ID, SoloMute::CLASS_NAME);
    // The objects that work around the bass manager (signal generator, preset store,
    // auto-calibration) switch it through this.
    products::setBassManagerSwitch([](Vorn::ZynObject& object, bool on) {
        if (auto* bassManager = dynamic_cast<BassManager*>(&object))
            bassManager->Enable(on);
    });
}

void addConfigurationStart(BootHooks& hooks)
{
    hooks.configuration.bassManager = [](Vorn::ZynObject& object) {
        if (auto* bassManager = dynamic_cast<BassManager*>(&object))
            bassManager->Enable(true);
    };
}
