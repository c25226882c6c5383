#pragma once
// Solo and mute (class 1918): turns the solo (45) and mute (46) state variables of the
// channel strips into the effective mute of every strip's channel: a strip is silent when
// it is muted itself, or when any strip is soloed and it is not. Writes "Mixer/Output
// Mute" (block parameter 3) of each strip's channel, and for sub strips the sub output's
// (38); reports the soloed (1) and muted (2) strips; buttons 3 and 4 clear every solo or
// every mute and go back to 0 half a second later, on the device's timer tick.
#include "app/products/ProductObjects.h"
#include "framework/objects/ZynObject.h"

#include <list>
#include <memory>
#include <vector>

class ChannelStripBase;

class SoloMuteLogic {
public:
    struct Channel {
        int solo = 0;
        int mute = 0;
        int muted = 0;
    };
    explicit SoloMuteLogic(unsigned int numChannels);
    void Calculate();
    void GetIsMutedState(std::vector<bool>& bits) const;

    std::vector<Channel> channels;
};

class SoloMute : public Vorn::ZynObject {
public:
    static const Vorn::ZynString CLASS_NAME;
    static constexpr unsigned short CLASS_ID = 1918;

    class ChannelStripCallback : public Vorn::ObjectCallback {
    public:
        ChannelStripCallback(SoloMute& owner, unsigned int index, int subOutput);
        void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                        const Vorn::GlobalAddress& caller) override;
        void onSvValidate(Vorn::ZynObject&, Vorn::SVBase&, Vorn::ZynValue&, const Vorn::GlobalAddress&) override {}
        ChannelStripBase& GetChannelStrip() const;
        int getSubOutput() const { return subOutput; }

    private:
        SoloMute& owner;
        unsigned int index;
        int subOutput;
    };

    explicit SoloMute(unsigned short classId);
    SoloMute(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
             const Vorn::ZynObjectStructureBase& structure);
    ~SoloMute() override;

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    void startSensorRead(Vorn::SVBase& sv) override;
    using ZynObject::startSensorRead;
    void timerTick(unsigned int elapsed) override;

    void OnSoloSvChange(unsigned int channel, bool on);
    void OnMuteSvChange(unsigned int channel, bool on);
    void Update();

    const std::vector<bool>& getMutedBits() const { return mutedBits; }

private:
    void releaseCallbacks();
    // Writes 0 to the BYTE state variable `svId` of every strip where it is set.
    void clearAll(unsigned short svId);

    unsigned int numChannels = 0;
    std::unique_ptr<SoloMuteLogic> logic;
    std::vector<ChannelStripCallback*> callbacks;
    std::vector<bool> mutedBits;
    std::vector<bool> soloBits;
    std::vector<bool> muteBits;
    std::list<unsigned int> stripIds;
    products::MomentaryButtons buttons;
};
