#pragma once
// The user EQ (class 1916): an eight-band parametric EQ on every output of the
// configuration's channel-strip blocks (bands 0 to 7 of their PEQ), with per-channel
// flatten, restore and bypass buttons and a global bypass. Channel c owns state variables
// 48c .. 48c + 47 (band b, field k at 48c + 6b + k: frequency, gain, Q, slope, type,
// bypass); its channels are the outputs of the channel-strip blocks in sibling order.
//
// Flatten keeps the channel's EQ in the channel's scene and sets every gain to 0 dB and
// every type to 0; restore brings it back while the EQ has not changed since. Bypass keeps
// the channel's EQ in the same scene and bypasses the eight bands; un-bypass of a channel
// this object bypassed puts every band in again, the EQ as it is (the bypass changed
// nothing else); un-bypass of a channel that is not bypassed changes nothing. The flatten
// and restore buttons go back to 0 half a second after they acted, on the device's timer
// tick.
#include "app/products/ProductObjects.h"
#include "framework/objects/ZynObject.h"

#include <array>
#include <list>
#include <memory>
#include <vector>

namespace Vorn {
class Scene;
}

class UserEQ : public Vorn::ZynObject {
public:
    static const Vorn::ZynString CLASS_NAME;
    static constexpr unsigned short CLASS_ID = 1916;
    static constexpr unsigned int MAX_CHANNELS = 24;
    static constexpr unsigned int SVS_PER_CHANNEL = 48;

    explicit UserEQ(unsigned short classId);
    UserEQ(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
           const Vorn::ZynObjectStructureBase& structure);
    ~UserEQ() override;

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    void timerTick(unsigned int elapsed) override;

    void flatten(unsigned int channel);
    void restore(unsigned int channel);
    void EQChannelbypass(unsigned int channel, unsigned char value);
    void onGlobalBypassChange(bool on);

    unsigned int getNumChannels() const { return numChannels; }
    bool isModified(unsigned int channel) const { return channelModified.at(channel); }

private:
    void captureChannel(unsigned int channel);
    void recallChannel(unsigned int channel);
    void writeBand(unsigned int channel, unsigned int k, unsigned char value);
    static Vorn::Scene& bypassScene();

    unsigned int numChannels = 0;
    std::list<unsigned short> globalBypassSvIds;
    std::array<std::unique_ptr<Vorn::Scene>, MAX_CHANNELS> channelScenes;
    std::array<std::array<unsigned short, SVS_PER_CHANNEL>, MAX_CHANNELS> channelSvIds {};
    std::vector<unsigned short> flattenSvIds;
    std::vector<unsigned short> restoreSvIds;
    std::vector<unsigned short> bypassSvIds;
    std::array<bool, MAX_CHANNELS> channelModified {};
    // Set by a channel bypass, cleared by its un-bypass.
    std::array<bool, MAX_CHANNELS> channelBypassed {};
    products::MomentaryButtons buttons;
};
