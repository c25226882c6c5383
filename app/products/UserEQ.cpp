#include "app/products/UserEQ.h"
#include "framework/core/PeriodicTrace.h"

#include "app/products/ChannelStripBase.h"
#include "framework/objects/Device.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/Scene.h"

#include <algorithm>
#include <iostream>
#include <string>

using products::blockParameterId;
using products::channelStripBlockOf;
using products::channelStripOutputs;
using products::checkCount;
using products::namedByteAttribute;
using products::referenceBlock;

const Vorn::ZynString UserEQ::CLASS_NAME = "QuillfarthUserEQ";

namespace {

constexpr unsigned int kBands = 8;
constexpr unsigned int kGain = 1;
constexpr unsigned int kType = 4;
constexpr unsigned int kBypass = 5;
// The EQ state variables of 24 channels end below this id; the controls come after.
constexpr unsigned short kFirstControlSv = UserEQ::SVS_PER_CHANNEL * UserEQ::MAX_CHANNELS;

int indexOf(const std::vector<unsigned short>& ids, unsigned short id)
{
    auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

}

UserEQ::UserEQ(unsigned short classId)
    : ZynObject(classId)
{
}

UserEQ::UserEQ(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
               const Vorn::ZynObjectStructureBase& structure)
    : ZynObject(objectId, classId, name, structure)
{
}

UserEQ::~UserEQ() = default;

Vorn::Scene& UserEQ::bypassScene()
{
    static Vorn::Scene scene("BypassScene", 0);
    return scene;
}

void UserEQ::init(const Vorn::ZynObjectSettings& settings)
{
    ZynObject::init(settings);
    Vorn::ZynObject* parentObject = getParentObject();
    globalBypassSvIds.clear();
    numChannels = namedByteAttribute(*this, "NumChannels");
    checkCount(*this, "channels", numChannels, MAX_CHANNELS);
    channelBypassed.fill(false);
    for (unsigned int c = 0; c < numChannels; ++c) {
        channelModified[c] = false;
        channelScenes[c] = std::make_unique<Vorn::Scene>("channelScene", static_cast<unsigned short>(c));
        for (unsigned int i = 0; i < SVS_PER_CHANNEL; ++i)
            channelSvIds[c][i] = static_cast<unsigned short>(SVS_PER_CHANNEL * c + i);
    }
    flattenSvIds.clear();
    restoreSvIds.clear();
    bypassSvIds.clear();
    for (unsigned int n = 1; n <= numChannels; ++n) {
        const std::string channel = "Channel_" + std::to_string(n);
        flattenSvIds.push_back(findSV(channel + "_Flatten", Vorn::Admin, true));
        restoreSvIds.push_back(findSV(channel + "_Restore", Vorn::Admin, true));
        bypassSvIds.push_back(findSV(channel + "_UserEQBypass", Vorn::Admin, true));
    }

    unsigned int svId = 0;
    for (const auto& entry : parentObject->getChildren()) {
        Vorn::DeviceAbstraction* block = channelStripBlockOf(*entry.second);
        if (!block)
            continue;
        const unsigned int daId = referenceBlock(*this, *block);
        const unsigned int outputs = channelStripOutputs(*block);
        for (unsigned int output = 0; output < outputs; ++output)
            for (unsigned int b = 0; b < kBands; ++b) {
                // Channels beyond the object's state variables stay unbound.
                if (!hasSV(static_cast<unsigned short>(svId), Vorn::Admin)) {
                    svId += 6;
                    continue;
                }
                for (unsigned int k = 0; k < 6; ++k)
                    bind(static_cast<unsigned short>(svId + k), daId, blockParameterId(*block, 8 + k),
                         k == kType ? ChannelStripBase::HALVO_PEQ_TYPE_SCRIPT : Vorn::ZynString(), false, false,
                         Vorn::DAParameterIndex(output, b));
                svId += 6;
            }
    }
}

void UserEQ::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    ZynObject::onSVChange(sv, changed, origin);
    const unsigned short id = sv.getId();
    if (id < kFirstControlSv) {
        channelModified[id / SVS_PER_CHANNEL] = true;
        return;
    }
    const double value = sv.getValueAsUnits(Vorn::Admin, true);
    if (sv.getName() == "Global_UserEQ_Bypass") {
        Vorn::traceOutput(Vorn::joined("Global_UserEQ_Bypass ", value));
        onGlobalBypassChange(value != 0.0);
    }
    if (numChannels == 0)
        return;
    int c = indexOf(flattenSvIds, id);
    if (c >= 0) {
        if (value == 1.0) {
            flatten(static_cast<unsigned int>(c));
            buttons.pressed(id);
        }
    } else if ((c = indexOf(restoreSvIds, id)) >= 0) {
        if (value == 1.0) {
            restore(static_cast<unsigned int>(c));
            buttons.pressed(id);
        }
    }
    c = indexOf(bypassSvIds, id);
    if (c >= 0)
        EQChannelbypass(static_cast<unsigned int>(c), value == 1.0 ? 1 : 0);
}

void UserEQ::timerTick(unsigned int elapsed)
{
    ZynObject::timerTick(elapsed);
    buttons.tick(*this, elapsed);
}

void UserEQ::captureChannel(unsigned int channel)
{
    Vorn::Scene& scene = *channelScenes.at(channel);
    scene.removeAll();
    for (unsigned short id : channelSvIds[channel])
        if (Vorn::SVBase* eqSv = hasSV(id, Vorn::Admin) ? findSV(id, Vorn::Admin) : nullptr)
            scene.addSV(*eqSv);
}

void UserEQ::recallChannel(unsigned int channel)
{
    getDevice().getNode()->recallScene(*channelScenes.at(channel), Vorn::Admin);
}

void UserEQ::writeBand(unsigned int channel, unsigned int k, unsigned char value)
{
    for (unsigned int b = 0; b < kBands; ++b)
        setSVValue<unsigned char>(static_cast<unsigned short>(SVS_PER_CHANNEL * channel + 6 * b + k), value);
}

void UserEQ::flatten(unsigned int channel)
{
    std::cout << "void UserEQ::flatten(unsigned int)" << ": " << channel << std::endl;
    captureChannel(channel);
    for (unsigned int b = 0; b < kBands; ++b) {
        setSVValue<float>(static_cast<unsigned short>(SVS_PER_CHANNEL * channel + 6 * b + kGain), 0.0f);
        setSVValue<unsigned char>(static_cast<unsigned short>(SVS_PER_CHANNEL * channel + 6 * b + kType), 0);
    }
    channelModified[channel] = false;
}

void UserEQ::restore(unsigned int channel)
{
    std::cout << "void UserEQ::restore(unsigned int)" << ": " << channel << std::endl;
    if (!channelModified[channel]) {
        std::cout << "Restoring scene" << std::endl;
        recallChannel(channel);
    }
}

void UserEQ::EQChannelbypass(unsigned int channel, unsigned char value)
{
    if (value == 1) {
        // The channel's scene keeps the EQ as it is before the bypass (over what a flatten
        // kept there), then every band goes out.
        captureChannel(channel);
        writeBand(channel, kBypass, 1);
        channelBypassed[channel] = true;
        return;
    }
    // Un-bypass undoes a bypass of this object only: the bypass changed nothing but the
    // bands' bypass, so putting every band in again brings the EQ back as it is now. No
    // scene is recalled: a kept scene would take back what was set since (a preset recall
    // writes the EQ and then this switch), and a channel that is not bypassed keeps its
    // bands as they are.
    if (!channelBypassed[channel])
        return;
    channelBypassed[channel] = false;
    writeBand(channel, kBypass, 0);
}

void UserEQ::onGlobalBypassChange(bool on)
{
    Vorn::Scene& scene = bypassScene();
    if (!on) {
        getDevice().getNode()->recallScene(scene, Vorn::Admin);
        return;
    }
    scene.removeAll();
    for (unsigned short id : globalBypassSvIds) {
        scene.addSV(*findSV(id, Vorn::Admin));
        setSVValue<unsigned short>(id, 1);
    }
}
