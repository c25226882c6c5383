#pragma once
// The front-panel LEDs: one meter LED per input (1 to 24) and per output (33 to 56), and
// the status LEDs 25 to 32 (power, digital audio bus master, sample-rate converter,
// network activity, clock source and lock), set over the panel's serial link
// "/dev/ser3". Each configuration (1 to 6) is bound by name: its "BassManager" gives the
// input meters and mix levels, its channel strips the output meters, limiters and
// routing, its "IOManager" the converter and clock state and the meter-state mirrors
// that remote clients read. The meters are read every 400 ms while the manager is
// active; only changed LED states are sent.
#include "drivers/FrontPanelDriver.h"
#include "framework/core/Dispatcher.h"
#include "framework/core/ZynString.h"
#include "framework/objects/ObjectCallback.h"

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <vector>

class PeriodicTimer;

namespace Vorn {
class Device;
class SVBase;
class ZynObject;
}

class FrontPanelManager : public Vorn::ObjectCallbackOwner {
public:
    static const unsigned int channelsPerConfig[6];
    static const char* const frontPanelUart; // "/dev/ser3"
    static constexpr int kChannels = 24;

    // Drives the LEDs of `panel` (the driver on "/dev/ser3" in the unit).
    FrontPanelManager(Vorn::Device* device, boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher,
                      std::unique_ptr<IFrontPanelView> panel);
    // The unit's panel: a driver on "/dev/ser3".
    FrontPanelManager(Vorn::Device* device, boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher);
    virtual ~FrontPanelManager();
    FrontPanelManager(const FrontPanelManager&) = delete;
    FrontPanelManager& operator=(const FrontPanelManager&) = delete;

    // Rebinds to configuration `config` (1 to 6; 7 binds nothing). Leaves the manager
    // inactive; the device manager sets `active` afterwards.
    void setConfiguration(unsigned char config);
    // One refresh: starts the meter reads and sends the status LEDs that changed.
    void onTimeout();
    void onMeterSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv);
    void updateStatusLEDs();
    void setFrontPanelStatusLED();

    void onInputLevelChange(unsigned int in, float dB);
    void onOutputLevelChange(unsigned int out, float dB);
    void onOutputLimiterChange(unsigned int out, float value);
    void onInputMixLevelChange(unsigned int in, unsigned int column, float dB);
    void onOutputEnableChange(unsigned int row, unsigned int out, float dB);
    void onChannelEnableChange(unsigned int row, unsigned int strip, float dB);
    void calculateInputMeterLEDStatus(unsigned int in);
    void calculateOutputMeterLEDStatus(unsigned int out);
    void setFrontPanelInputMeterLED(unsigned int in);
    void setFrontPanelOutputMeterLED(unsigned int out);

    static unsigned short LEDStateToMeterState(LED_STATE state);

    void destroyCallback(Vorn::ObjectCallback* callback) override;

    // Cleared by setConfiguration, set by the device manager once it returns.
    bool active = false;
    // Written by the network activity scan's thread.
    std::atomic<bool> networkActivity { false };

private:
    class MeterCallback;

    void reset();
    void bind(unsigned char config);
    void updateInputLED(unsigned int in);
    void updateOutputLED(unsigned int out);
    void mirror(bool input, unsigned int index, LED_STATE state);
    bool rowInUse(unsigned int row) const;
    bool columnInUse(unsigned int column) const;
    Vorn::ZynObject* find(const char* name);

    std::unique_ptr<IFrontPanelView> panel;
    std::list<MeterCallback*> callbacks;
    int tableIndex = 6;
    unsigned char vdId = 0;
    std::unique_ptr<PeriodicTimer> timer;
    Vorn::Device* device;
    unsigned int bassManagerId = 0;
    bool haveBassManager = false;

    std::map<Vorn::ZynString, unsigned int> stripIndex;
    std::map<Vorn::ZynString, unsigned int> inputMixLevel;
    std::map<unsigned short, unsigned int> inputMeter;
    std::map<unsigned int, std::map<unsigned short, unsigned int>> outputLevel;
    std::map<unsigned int, std::map<unsigned short, std::vector<unsigned int>>> limiterMeter;
    std::map<unsigned int, std::vector<unsigned int>> stripOutputs;
    std::map<unsigned short, unsigned int> subFeed;
    std::map<unsigned short, unsigned int> talentGain1;
    std::map<unsigned short, unsigned int> talentGain2;

    bool inputToStrip[kChannels][kChannels] = {};
    bool sourceToOutput[kChannels][kChannels] = {};

    struct Channel {
        bool inUse = false;
        float level = -120.0f;
        bool limiting = false;
        LED_STATE sent = 6;
    };
    Channel inputs[kChannels];
    Channel outputs[kChannels];
    int lfeInput = -1;

    bool busMaster = false;
    bool srcEngaged = false;
    bool clockLocked = false;
    int clockSource = 0;
    int statusSent[8];

    Vorn::ZynObject* ioManager = nullptr;
    unsigned short srcId = 0;
    unsigned short clockLockedId = 0;
    bool haveSrc = false;
    bool haveClockLocked = false;
    unsigned short inputMeterStateIds[kChannels] = {};
    unsigned short outputMeterStateIds[kChannels] = {};
};
