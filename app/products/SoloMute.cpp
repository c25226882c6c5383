#include "app/products/SoloMute.h"

#include "app/products/ChannelStripBase.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/SVBase.h"

#include <algorithm>

using products::checkCount;
using products::writeBlockParameter;

const Vorn::ZynString SoloMute::CLASS_NAME = "QuillfarthSoloMute";

namespace {

constexpr unsigned short kSoloSv = 45;
constexpr unsigned short kMuteSv = 46;
constexpr unsigned short kSoloCountSv = 1;
constexpr unsigned short kMuteCountSv = 2;
constexpr unsigned short kClearSolosSv = 3;
constexpr unsigned short kClearMutesSv = 4;

}

SoloMuteLogic::SoloMuteLogic(unsigned int numChannels)
    : channels(numChannels)
{
}

void SoloMuteLogic::Calculate()
{
    const bool any = std::any_of(channels.begin(), channels.end(), [](const Channel& c) { return c.solo != 0; });
    for (Channel& c : channels) {
        c.muted = c.mute != 0 ? 1 : 0;
        if (any && c.solo == 0)
            c.muted = 1;
    }
}

void SoloMuteLogic::GetIsMutedState(std::vector<bool>& bits) const
{
    for (std::size_t i = 0; i < channels.size() && i < bits.size(); ++i)
        bits[i] = channels[i].muted != 0;
}

SoloMute::ChannelStripCallback::ChannelStripCallback(SoloMute& owner, unsigned int index, int subOutput)
    : owner(owner)
    , index(index)
    , subOutput(subOutput)
{
}

ChannelStripBase& SoloMute::ChannelStripCallback::GetChannelStrip() const
{
    return dynamic_cast<ChannelStripBase&>(*getObject());
}

void SoloMute::ChannelStripCallback::onSvChange(Vorn::ZynObject&, Vorn::SVBase& sv, bool changed,
                                                const Vorn::GlobalAddress&)
{
    if (!changed || (sv.getId() != kSoloSv && sv.getId() != kMuteSv))
        return;
    const bool on = sv.getValueAsZynValue(Vorn::Admin, true).get<signed char>() != 0;
    // Strips beyond the object's channel count are not handled.
    if (index >= owner.numChannels)
        return;
    if (sv.getId() == kMuteSv) {
        owner.OnMuteSvChange(index, on);
        owner.logic->channels[index].mute = on ? 1 : 0;
    } else {
        owner.OnSoloSvChange(index, on);
        owner.logic->channels[index].solo = on ? 1 : 0;
    }
    owner.Update();
}

SoloMute::SoloMute(unsigned short classId)
    : ZynObject(classId)
{
}

SoloMute::SoloMute(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                   const Vorn::ZynObjectStructureBase& structure)
    : ZynObject(objectId, classId, name, structure)
{
}

SoloMute::~SoloMute() { releaseCallbacks(); }

void SoloMute::releaseCallbacks()
{
    for (ChannelStripCallback* callback : callbacks)
        delete callback;
    callbacks.clear();
}

void SoloMute::init(const Vorn::ZynObjectSettings& settings)
{
    ZynObject::init(settings);
    numChannels = getAttributeValue<unsigned char>(32766);
    logic = std::make_unique<SoloMuteLogic>(numChannels);
    mutedBits.assign(numChannels, false);
    soloBits.assign(numChannels, false);
    muteBits.assign(numChannels, false);
    releaseCallbacks();
    stripIds.clear();
    int subOrdinal = 0;
    for (const auto& entry : getParentObject()->getChildren()) {
        Vorn::ZynObject* child = entry.second;
        const unsigned short classId = child->getClassId();
        if (classId != 1911 && classId != 1912 && classId != 1913)
            continue;
        stripIds.push_back(child->getObjectId());
        auto* callback = new ChannelStripCallback(*this, static_cast<unsigned int>(callbacks.size()),
                                                  classId == 1912 ? subOrdinal++ : -1);
        callbacks.push_back(callback);
        child->addCallback(callback);
    }
    checkCount(*this, "channels", numChannels, static_cast<unsigned int>(callbacks.size()));
}

void SoloMute::OnSoloSvChange(unsigned int channel, bool on) { soloBits.at(channel) = on; }

void SoloMute::OnMuteSvChange(unsigned int channel, bool on) { muteBits.at(channel) = on; }

void SoloMute::Update()
{
    logic->Calculate();
    logic->GetIsMutedState(mutedBits);
    // Every mute reaches the blocks before any unmute.
    for (bool pass : { true, false })
        for (unsigned int i = 0; i < numChannels; ++i) {
            if (mutedBits[i] != pass)
                continue;
            ChannelStripBase& strip = callbacks[i]->GetChannelStrip();
            Vorn::DeviceAbstraction& block = *strip.GetDa();
            const double value = pass ? 1.0 : 0.0;
            writeBlockParameter(block, 3, value, strip.GetDaChannel(), 0);
            if (callbacks[i]->getSubOutput() >= 0)
                writeBlockParameter(block, 38, value, static_cast<unsigned int>(callbacks[i]->getSubOutput()), 0);
        }
}

void SoloMute::clearAll(unsigned short svId)
{
    for (unsigned int id : stripIds) {
        Vorn::ZynObject* strip = getParentObject()->findChildObject(id, Vorn::Admin);
        if (strip->getSVValue<signed char>(svId) != 0)
            strip->setSVValue<signed char>(svId, 0);
    }
}

void SoloMute::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    ZynObject::onSVChange(sv, changed, origin);
    const unsigned short id = sv.getId();
    if (id != kClearSolosSv && id != kClearMutesSv)
        return;
    if (sv.getValueAsUnits(Vorn::Admin, true) != 1.0)
        return;
    clearAll(id == kClearSolosSv ? kSoloSv : kMuteSv);
    buttons.pressed(id);
}

void SoloMute::startSensorRead(Vorn::SVBase& sv)
{
    ZynObject::startSensorRead(sv);
    const auto count = [](const std::vector<bool>& bits) {
        return static_cast<unsigned char>(std::count(bits.begin(), bits.end(), true));
    };
    if (sv.getId() == kSoloCountSv)
        setSVValue<unsigned char>(kSoloCountSv, count(soloBits));
    else if (sv.getId() == kMuteCountSv)
        setSVValue<unsigned char>(kMuteCountSv, count(muteBits));
}

void SoloMute::timerTick(unsigned int elapsed)
{
    ZynObject::timerTick(elapsed);
    buttons.tick(*this, elapsed);
}
