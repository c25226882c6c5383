#include "app/products/BassManager.h"

#include "app/blocks/DAChannelStrip.h"
#include "app/products/ChannelStrip.h"
#include "app/products/ProductObjects.h"
#include "framework/core/VornException.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/SVBase.h"

using products::blockParameterId;
using products::channelStripBlockOf;
using products::channelStripOutputs;
using products::checkCount;
using products::namedByteAttribute;
using products::referenceBlock;
using products::writeBlockParameter;

const Vorn::ZynString BassManager::CLASS_NAME = "QuillfarthBassManager";

namespace {

constexpr unsigned short kInputGainSv = 48;
constexpr unsigned short kCrossoverFrequencySv = 72;
constexpr unsigned short kCrossoverSlopeSv = 73;
constexpr unsigned short kBassManagementSv = 74;
constexpr unsigned short kMasterGainSv = 75;
constexpr unsigned short kMasterMuteSv = 76;
constexpr unsigned short kDimAmountSv = 77;
constexpr unsigned short kDimSv = 78;
constexpr unsigned short kLfeFrequencySv = 79;
constexpr unsigned short kLfeSlopeSv = 80;
constexpr unsigned short kCalibrationFirstSv = 81;
constexpr unsigned short kCalibrationButtonSv = 82;
constexpr unsigned short kCalibrationReadbackSv = 83;
constexpr unsigned short kCalibrationSecondSv = 84;
constexpr unsigned short kMaxDistanceSv = 85;
constexpr unsigned short kCalibrationTargetSv = 86;
constexpr unsigned short kRawMeterSv = 200;

constexpr double kMuteLevel = -120.0;

}

BassManager::ChannelStripCallback::ChannelStripCallback(BassManager& owner, eType kind, unsigned int index)
    : owner(owner)
    , kind(kind)
    , index(index)
{
}

ChannelStripBase& BassManager::ChannelStripCallback::GetChannelStrip() const
{
    return dynamic_cast<ChannelStripBase&>(*getObject());
}

void BassManager::ChannelStripCallback::onSvChange(Vorn::ZynObject&, Vorn::SVBase& sv, bool changed,
                                                   const Vorn::GlobalAddress&)
{
    if (!changed)
        return;
    BassManagerCalculator& calc = *owner.calculator;
    const unsigned short id = sv.getId();
    // Strips beyond the counts of the attributes, and inputs beyond their count, have no
    // entry in the calculator.
    const bool inMains = kind == MAIN && index < owner.numMainStrips;
    const bool inSubs = kind == SUB && index < owner.numSubStrips;
    if (id <= 23) {
        const float level = sv.getValueAsZynValue(Vorn::Admin, true).get<float>();
        if (id < owner.numInputs) {
            if (inMains)
                calc.mains[index].levels[id] = level;
            else if (inSubs)
                calc.subs[index].levels[id] = level;
        }
        owner.UpdateGains();
    } else if (id <= 43) {
        if (inSubs && id - 24u < owner.numMainStrips)
            calc.subs[index].gains[id - 24u] = sv.getValueAsZynValue(Vorn::Admin, true).get<float>();
        owner.UpdateGains();
    } else if (id == 44) {
        if (kind == MAIN) {
            const bool managed = sv.getValueAsZynValue(Vorn::Admin, true).get<signed char>() != 0;
            if (inMains)
                calc.mains[index].bassManaged = managed ? 1 : 0;
            owner.UpdateGains();
        }
    } else if (id == ChannelStripBase::DISTANCE_SV) {
        owner.UpdateDistances();
    }
}

BassManager::BassManagerCallback::BassManagerCallback(ChannelStripBase& strip)
    : strip(strip)
{
}

void BassManager::BassManagerCallback::onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                                                  const Vorn::GlobalAddress&)
{
    if (changed && &object == getObject() && sv.getId() == kMaxDistanceSv)
        strip.updateDelay();
}

BassManager::BassManager(unsigned short classId)
    : ZynObject(classId)
{
}

BassManager::BassManager(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                         const Vorn::ZynObjectStructureBase& structure)
    : ZynObject(objectId, classId, name, structure)
{
}

BassManager::~BassManager() { releaseCallbacks(); }

void BassManager::releaseCallbacks()
{
    for (ChannelStripCallback* callback : mainCallbacks)
        delete callback;
    for (ChannelStripCallback* callback : subCallbacks)
        delete callback;
    for (BassManagerCallback* callback : distanceCallbacks)
        delete callback;
    mainCallbacks.clear();
    subCallbacks.clear();
    distanceCallbacks.clear();
}

void BassManager::init(const Vorn::ZynObjectSettings& settings)
{
    ZynObject::init(settings);
    enabled = false;
    releaseCallbacks();
    stripIds.clear();
    subOutputBlock = nullptr;
    numInputs = getAttributeValue<unsigned char>(32766);
    numMainStrips = getAttributeValue<unsigned char>(32767);
    numSubStrips = getAttributeValue<unsigned char>(32768);
    numChannels = namedByteAttribute(*this, "NumChannels");
    checkCount(*this, "inputs", numInputs, MAX_ENTRIES);
    checkCount(*this, "channels", numChannels, MAX_ENTRIES);
    checkCount(*this, "main and sub strips", numMainStrips + numSubStrips, MAX_ENTRIES);
    calculator = std::make_unique<BassManagerCalculator>(static_cast<int>(numInputs), static_cast<int>(numMainStrips),
                                                         static_cast<int>(numSubStrips));
    inputGain.fill(0.0f);
    inputMeter.fill(static_cast<float>(kMuteLevel));
    masterGainSwitch.fill(false);
    for (unsigned int m = 0; m < numChannels; ++m)
        masterGainSwitch[m] = true;

    for (const auto& entry : getParentObject()->getChildren()) {
        Vorn::ZynObject* child = entry.second;
        const unsigned short classId = child->getClassId();
        if (classId == ChannelStrip::MONO_CLASS_ID || classId == ChannelStrip::SUB_CLASS_ID || classId == 1913) {
            auto& strip = dynamic_cast<ChannelStripBase&>(*child);
            stripIds.push_back(child->getObjectId());
            const bool sub = classId == ChannelStrip::SUB_CLASS_ID;
            std::list<ChannelStripCallback*>& list = sub ? subCallbacks : mainCallbacks;
            auto* callback = new ChannelStripCallback(*this, sub ? ChannelStripCallback::SUB : ChannelStripCallback::MAIN,
                                                      static_cast<unsigned int>(list.size()));
            list.push_back(callback);
            child->addCallback(callback);
            auto* distance = new BassManagerCallback(strip);
            distanceCallbacks.push_back(distance);
            addCallback(distance);
        } else if (Vorn::DeviceAbstraction* block = channelStripBlockOf(*child)) {
            bindBlock(*block);
        }
    }
    checkCount(*this, "main strips", numMainStrips, static_cast<unsigned int>(mainCallbacks.size()));
    checkCount(*this, "sub strips", numSubStrips, static_cast<unsigned int>(subCallbacks.size()));
}

void BassManager::bindBlock(Vorn::DeviceAbstraction& block)
{
    const unsigned int daId = referenceBlock(*this, block);
    unsigned int outputs = channelStripOutputs(block);
    unsigned int subOutputs = 0;
    const auto byteProperty = [&block](const Vorn::ZynString& name, double fallback) {
        return static_cast<unsigned int>(block.getProperty(name, Vorn::ZynValue(fallback)).toDouble());
    };
    const unsigned int firstMetered =
        byteProperty(VornKelverstone::DAChannelStrip::FIRST_INPUT_TO_METER_PROPERTY_NAME, 1);
    const unsigned int metered = byteProperty(VornKelverstone::DAChannelStrip::NUM_INPUTS_TO_METER_PROPERTY_NAME, 0);
    if (block.getType() == VornKelverstone::DAChannelStrip::kClassId)
        subOutputs = byteProperty(VornKelverstone::DAChannelStrip::NUM_SUB_OUTPUTS_PROPERTY_NAME, 0);
    const auto plain = [&](unsigned short sv, unsigned int number, unsigned int x) {
        bind(sv, daId, blockParameterId(block, number), Vorn::ZynString(), false, false, Vorn::DAParameterIndex(x, 0));
    };
    for (unsigned int o = 0; o < outputs; ++o) {
        plain(kCrossoverFrequencySv, 4, o);
        plain(kCrossoverSlopeSv, 5, o);
    }
    for (unsigned int i = 0; i < metered; ++i)
        if (firstMetered + i < numInputs)
            plain(static_cast<unsigned short>(kRawMeterSv + firstMetered + i), 63, i);
    if (subOutputs != 0) {
        subOutputBlock = &block;
        for (unsigned int s = 0; s < subOutputs; ++s) {
            plain(kLfeFrequencySv, 39, s);
            plain(kLfeSlopeSv, 40, s);
            writeBlockParameter(block, 41, 0.0, s, 0);
        }
    }
}

void BassManager::Enable(bool on)
{
    enabled = on;
    if (on) {
        UpdateGains();
        UpdateMasterGains();
    }
}

template <typename Visit>
void BassManager::forStrips(const std::list<ChannelStripCallback*>& callbacks, unsigned int count, Visit visit)
{
    // The calculator has entries for the first `count` strips of a kind only.
    unsigned int index = 0;
    for (ChannelStripCallback* callback : callbacks) {
        if (index >= count)
            break;
        ChannelStripBase& strip = callback->GetChannelStrip();
        visit(index++, *strip.GetDa(), strip.GetDaChannel());
    }
}

void BassManager::UpdateGains()
{
    if (!enabled)
        return;
    BassManagerCalculator& calc = *calculator;
    calc.Calculate();
    const auto inputGain = [this](unsigned int k) {
        return getSVValue<float>(static_cast<unsigned short>(kInputGainSv + k));
    };
    forStrips(mainCallbacks, numMainStrips, [&](unsigned int i, Vorn::DeviceAbstraction& block, unsigned int ch) {
        for (unsigned int k = 0; k < numInputs; ++k)
            writeBlockParameter(block, 0, calc.mains[i].workingLevels[k] + inputGain(k), ch, k);
        writeBlockParameter(block, 7, calc.enabled != 0 && calc.mains[i].bassManaged != 0 ? 0.0 : 1.0, ch, 0);
    });
    forStrips(subCallbacks, numSubStrips, [&](unsigned int j, Vorn::DeviceAbstraction& block, unsigned int ch) {
        for (unsigned int k = 0; k < numInputs; ++k) {
            const float gain = inputGain(k);
            writeBlockParameter(block, 0, calc.subs[j].summedLevels[k] + gain, ch, k);
            // Without a block of sub outputs there is nowhere to send the direct levels.
            if (subOutputBlock)
                writeBlockParameter(*subOutputBlock, 35, calc.subs[j].gatedLevels[k] + gain, j, k);
        }
    });
}

void BassManager::UpdateMasterGains()
{
    if (!enabled)
        return;
    const float gain = getSVValue<float>(kMasterGainSv);
    const signed char mute = getSVValue<signed char>(kMasterMuteSv);
    const float dimAmount = getSVValue<float>(kDimAmountSv);
    const signed char dim = getSVValue<signed char>(kDimSv);
    const double master = mute != 0 ? kMuteLevel : gain + (dim != 0 ? dimAmount : 0.0f);
    forStrips(mainCallbacks, numMainStrips, [&](unsigned int i, Vorn::DeviceAbstraction& block, unsigned int ch) {
        writeBlockParameter(block, 2, masterGainSwitch[i] ? master : 0.0, ch, 0);
    });
    forStrips(subCallbacks, numSubStrips, [&](unsigned int j, Vorn::DeviceAbstraction& block, unsigned int ch) {
        const double value = masterGainSwitch[numMainStrips + j] ? master : 0.0;
        writeBlockParameter(block, 2, value, ch, 0);
        if (subOutputBlock)
            writeBlockParameter(*subOutputBlock, 37, value, j, 0);
    });
}

void BassManager::UpdateDistances()
{
    float maxDistance = 0.0f;
    for (unsigned int id : stripIds) {
        Vorn::ZynObject* strip = getParentObject()->findChildObject(id, Vorn::Admin);
        if (strip->getSVValue<int>(ChannelStripBase::DISTANCE_ALIGNED_SV) == 0)
            continue;
        const float distance = strip->getSVValue<float>(ChannelStripBase::DISTANCE_SV);
        if (distance > maxDistance)
            maxDistance = distance;
    }
    setSVValue<float>(kMaxDistanceSv, maxDistance);
}

void BassManager::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    ZynObject::onSVChange(sv, changed, origin);
    if (!changed || !calculator)
        return;
    const unsigned int id = sv.getId();
    const double value = sv.getValueAsUnits(Vorn::Admin, true);
    if (id >= kRawMeterSv && id < kRawMeterSv + numInputs) {
        inputMeter[id - kRawMeterSv] = static_cast<float>(inputGain[id - kRawMeterSv] + value);
        return;
    }
    if (id >= kInputGainSv && id < kInputGainSv + numInputs)
        inputGain[id - kInputGainSv] = static_cast<float>(value);
    if ((id >= 24 && id <= 71) || id == kBassManagementSv) {
        if (id <= 47 && id - 24 < numInputs)
            calculator->lfeFlags[id - 24] = sv.getValueAsZynValue(Vorn::Admin, true).get<signed char>() != 0;
        else if (id == kBassManagementSv)
            calculator->enabled = sv.getValueAsZynValue(Vorn::Admin, true).get<signed char>() != 0;
        UpdateGains();
    } else if (id >= kMasterGainSv && id <= kDimSv) {
        UpdateMasterGains();
    } else if (id == kCalibrationButtonSv) {
        if (getSVValue<signed char>(kCalibrationButtonSv) == 1) {
            setSVValue<float>(kMasterGainSv,
                              getSVValue<float>(kCalibrationFirstSv) +
                                  (getSVValue<float>(kCalibrationSecondSv) +
                                   (getSVValue<float>(kCalibrationTargetSv) - 85.0f)));
            setSVValue<signed char>(kCalibrationButtonSv, 0);
        }
    } else if (id >= 100 && id < 100 + numChannels) {
        masterGainSwitch[id - 100] = value != 0.0;
        UpdateMasterGains();
    }
}

void BassManager::startSensorRead(Vorn::SVBase& sv)
{
    ZynObject::startSensorRead(sv);
    const unsigned int id = sv.getId();
    if (id == kCalibrationReadbackSv) {
        setSVValue<float>(kCalibrationReadbackSv, ((getSVValue<float>(kMasterGainSv) + 85.0f) -
                                                   getSVValue<float>(kCalibrationFirstSv)) -
                              getSVValue<float>(kCalibrationSecondSv));
    } else if (id < numInputs) {
        startSensorRead(*findSV(static_cast<unsigned short>(kRawMeterSv + id), Vorn::Admin));
        setSVValue<float>(static_cast<unsigned short>(id), inputMeter[id]);
    }
}
