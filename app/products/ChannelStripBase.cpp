#include "app/products/ChannelStripBase.h"

#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/core/VornException.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/SVBase.h"

#include <iostream>

const Vorn::ZynString ChannelStripBase::HALVO_PEQ_TYPE_SCRIPT = "({21,12,15,5,8})[sv+1]";
const Vorn::ZynString ChannelStripBase::QVRA_PEQ_TYPE_SCRIPT = "({1,12,15,5,8})[sv+1]";
const std::string ChannelStripBase::TUNING_FILES_PATH = "/mnt/nandfs/usr/tunings/";

namespace {

// The block parameters a strip binds with one element (ch, 0): state variable, parameter.
const std::pair<unsigned short, unsigned int> kChannelBindings[] = {
    { 47, 64 }, { 48, 16 }, { 49, 17 }, { 50, 19 }, { 51, 18 }, { 52, 26 }, { 53, 27 }, { 54, 28 },
    { 55, 61 }, { 56, 60 }, { 57, 62 }, { 60, 29 }, { 61, 30 }, { 62, 31 }, { 63, 32 }, { 64, 33 },
    { 65, 34 },
};

// A band group: its first state variable, band count, first block parameter, first row
// and the filter-type script.
struct BandGroup {
    unsigned short firstSv;
    unsigned int bands;
    unsigned int firstParameter;
    unsigned int firstRow;
    const Vorn::ZynString& typeScript;
};

constexpr unsigned int kSvsPerBand = 6;
constexpr unsigned int kTypeSv = 4;

}

ChannelStripBase::ChannelStripBase(unsigned short classId)
    : ZynObject(classId)
{
}

ChannelStripBase::ChannelStripBase(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                                   const Vorn::ZynObjectStructureBase& structure)
    : ZynObject(objectId, classId, name, structure)
{
}

void ChannelStripBase::init(const Vorn::ZynObjectSettings& settings)
{
    ZynObject::init(settings);
    Vorn::ZynObject* parentObject = getParentObject();
    const unsigned short holderId = getAttributeValue<unsigned short>(BLOCK_HOLDER_ATTRIBUTE);
    daChannel = getAttributeValue<unsigned char>(CHANNEL_ATTRIBUTE);

    Vorn::ZynObject* holder = parentObject->findChildObject(holderId, Vorn::Admin);
    Vorn::DeviceAbstraction* block = holder->findDeviceAbstraction(0u);
    addDeviceAbstractionReference(block->getId(), block->getName(), block, false);
    if (hasSV(TUNING_NAME_SV, Vorn::Admin))
        acceptedTuningName = findSV(TUNING_NAME_SV, Vorn::Admin)->getValueAsString(Vorn::Admin,
                                                                                 Vorn::ControlLawStringFormat(), false);

    for (const auto& binding : kChannelBindings)
        bindToBlock(binding.first, binding.second, daChannel, 0);
    const BandGroup groups[] = {
        { 100, 14, 8, 8, HALVO_PEQ_TYPE_SCRIPT },
        { 200, 12, 8, 22, QVRA_PEQ_TYPE_SCRIPT },
        { 300, 3, 20, 0, HALVO_PEQ_TYPE_SCRIPT },
    };
    for (const BandGroup& group : groups)
        for (unsigned int k = 0; k < group.bands; ++k)
            for (unsigned int j = 0; j < kSvsPerBand; ++j)
                bindToBlock(static_cast<unsigned short>(group.firstSv + kSvsPerBand * k + j), group.firstParameter + j,
                            daChannel, group.firstRow + k, j == kTypeSv ? group.typeScript : Vorn::ZynString());
}

void ChannelStripBase::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    // With validation off (a recall of stored settings) a refused name was stored: it is
    // put back before anyone is told of the change.
    std::string tuningName;
    if (sv.getId() == TUNING_NAME_SV) {
        tuningName = sv.getValueAsString(Vorn::Admin, Vorn::ControlLawStringFormat(), true);
        try {
            refuseTuningName(tuningName);
        } catch (const Vorn::VornException&) {
            sv.setValueFromZynValue(Vorn::ZynValue(acceptedTuningName), Vorn::Admin, false);
            throw;
        }
    }
    ZynObject::onSVChange(sv, changed, origin);
    switch (sv.getId()) {
    case TUNING_NAME_SV:
        if (restoringTuning)
            break;
        try {
            if (tuningName.empty())
                clearTuning();
            else
                readTuningFromFile(tuningName);
        } catch (const Vorn::VornException&) {
            // A tuning that cannot be loaded is refused: the name goes back to the tuning in
            // effect, and those told of the refused name are told of that one.
            if (tuningName != std::string(acceptedTuningName)) {
                restoringTuning = true;
                try {
                    sv.setValueFromZynValue(Vorn::ZynValue(acceptedTuningName), Vorn::Admin, true);
                } catch (...) {
                    restoringTuning = false;
                    throw;
                }
                restoringTuning = false;
            }
            throw;
        }
        acceptedTuningName = tuningName;
        break;
    case DISTANCE_SV:
        updateDelay();
        break;
    case SECOND_EQ_BYPASS_SV: {
        const unsigned char bypass = sv.getValueAsZynValue(Vorn::Admin, true).get<unsigned char>();
        for (unsigned short k = 0; k < 12; ++k)
            setSVValue<unsigned char>(static_cast<unsigned short>(205 + kSvsPerBand * k), bypass);
        break;
    }
    default:
        break;
    }
}

void ChannelStripBase::validateSVChange(Vorn::SVBase& sv, Vorn::ZynValue& newValue, const Vorn::GlobalAddress& caller)
{
    if (sv.getId() == TUNING_NAME_SV)
        refuseTuningName(sv.getStringFromZynValue(newValue, Vorn::ControlLawStringFormat()));
    ZynObject::validateSVChange(sv, newValue, caller);
}

void ChannelStripBase::refuseTuningName(const std::string& name)
{
    try {
        checkTuningName(name);
    } catch (const Vorn::VornException& e) {
        // Reported here too: a preset recall drops the exception without a word.
        reportTuningError(e.what());
        throw;
    }
}

void ChannelStripBase::checkTuningName(const std::string& name)
{
    if (name.size() > MAX_TUNING_NAME_LENGTH)
        throw Vorn::VornException("Speaker tuning name longer than " + std::to_string(MAX_TUNING_NAME_LENGTH) +
                                  " characters refused");
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos || name.find("..") != std::string::npos)
        throw Vorn::VornException("Speaker tuning name is not a plain file name: " + name);
}

Vorn::DeviceAbstraction* ChannelStripBase::GetDa() const
{
    if (deviceAbstractions.empty())
        throw Vorn::VornException("Channel strip has no block: " + name);
    return deviceAbstractions.begin()->second;
}

unsigned int ChannelStripBase::GetDeviceAbstractionId() const { return GetDa()->getId(); }

unsigned int ChannelStripBase::blockParameter(unsigned int number) const
{
    return (GetDa()->getType() << 16) | number;
}

void ChannelStripBase::bindToBlock(unsigned short svId, unsigned int number, unsigned int x, unsigned int y,
                                   const Vorn::ZynString& script)
{
    bind(svId, GetDeviceAbstractionId(), blockParameter(number), script, false, false, Vorn::DAParameterIndex(x, y));
}

void ChannelStripBase::updateDelay()
{
    const float distance = getSVValue<float>(DISTANCE_SV);
    if (getSVValue<int>(DISTANCE_ALIGNED_SV) == 0)
        return;
    Vorn::ZynObject* bassManager = getParentObject()->findChildObject("BassManager", Vorn::Admin, true);
    const unsigned short maxId = bassManager->findSV("MaxSpeakerDistance", Vorn::Admin, true);
    float maxDistance = bassManager->getSVValue<float>(maxId);
    if (maxDistance < distance) {
        bassManager->setSVValue<float>(maxId, distance);
        maxDistance = distance;
    }
    setSVValue<float>(DELAY_SV, maxDistance / 100.0f + distance / -100.0f);
}

void ChannelStripBase::readTuningFromFile(const Vorn::ZynString& tuningName)
{
    checkTuningName(tuningName);
    tuning.loadSpeakerTuning(Vorn::ZynString(TUNING_FILES_PATH + tuningName + ".xml"));
    applyTuning();
}

void ChannelStripBase::clearTuning()
{
    tuning = SpeakerTuning();
    guardedTuningStep([this] {
        while (!tunedSvs.empty()) {
            Vorn::SVBase* sv = findSV(*tunedSvs.begin(), Vorn::Admin);
            tunedSvs.erase(tunedSvs.begin());
            sv->setValueFromZynValue(sv->getAttributeAsZynValue(Vorn::SVBase::ATTRIBUTE_NAME_DEFAULT), Vorn::Admin,
                                     true);
        }
    });
}

void ChannelStripBase::setNamedFloat(const std::string& svName, float value)
{
    const unsigned short id = findSV(svName, Vorn::Admin, true);
    tunedSvs.insert(id);
    setSVValue<float>(id, value);
}

void ChannelStripBase::setNamedText(const std::string& svName, const Vorn::ZynString& text)
{
    const unsigned short id = findSV(svName, Vorn::Admin, true);
    tunedSvs.insert(id);
    findSV(id, Vorn::Admin)->setValueFromString(text, Vorn::Admin, true);
}

void ChannelStripBase::applyTuning()
{
    guardedTuningStep([this] {
        // A tuning with fewer inputs or filters leaves the unmatched bands as they are.
        struct Group {
            const char* prefix;
            std::size_t input;
            std::size_t bands;
        };
        for (const Group& group : { Group { "SpeakerEQ_Band_", 0, 14 }, Group { "SidechainEQ_Band_", 1, 3 } }) {
            if (tuning.cabinet.inputs.size() <= group.input)
                continue;
            const std::vector<InputFilter>& filters = tuning.cabinet.inputs[group.input].filters;
            for (std::size_t n = 1; n <= group.bands && n <= filters.size(); ++n) {
                const InputFilter& filter = filters[n - 1];
                const std::string band = group.prefix + std::to_string(n);
                setNamedFloat(band + "_Frequency", filter.frequency);
                setNamedFloat(band + "_Gain", filter.gain);
                setNamedFloat(band + "_Q", filter.q);
                setNamedFloat(band + "_Slope", filter.slope);
                setNamedText(band + "_Type", filter.type);
            }
        }
        if (tuning.cabinet.inputs.empty())
            return;
        const Limiter& limiter = tuning.cabinet.inputs[0].limiter;
        setNamedFloat("LimiterKnollary", limiter.knollary);
        setNamedFloat("LimiterAttack", limiter.attack);
        setNamedFloat("LimiterHold", limiter.hold);
        setNamedFloat("LimiterRelease", limiter.release);
        setNamedFloat("LimiterOverShoot", limiter.overshoot);
        setNamedText("LimiterAutoMode", limiter.autoMode);
        setNamedText("LimiterBrimhold", limiter.brimholdPlus);
    });
}
