#pragma once
// The channel strip: the product object through which one loudspeaker channel of a DSP
// channel-strip block (DAChannelStrip 127, DABiampChannelStrip 128) is controlled. The
// block belongs to a sibling object, the block holder (class 1908 or 1909), named by the
// strip's attribute 0x8000; attribute 0x8001 is the channel of the block. At init the
// strip takes the block as a reference and binds its state variables to the channel's
// parameters and meters (element (channel, y)):
//
//   47 meter 64 | 48 param 16 (distance delay) | 49..51 params 17, 19, 18 (trim)
//   52..54 params 26..28 | 55..57 meters 61, 60, 62 | 60..65 params 29..34 (limiter)
//   100 + 6k + j  param 8 + j at (ch, 8 + k),  k < 14  speaker EQ (type through HALVO)
//   200 + 6k + j  param 8 + j at (ch, 22 + k), k < 12  second EQ group (type through QVRA)
//   300 + 6k + j  param 20 + j at (ch, k),     k < 3   sidechain EQ (type through HALVO)
//
// It reacts to 400 (the tuning name: loads and applies that tuning; an empty name takes the
// tuning off, every value a tuning wrote going back to its class default), 58 (its distance:
// recomputes the delay 48 against the sibling "BassManager"'s "MaxSpeakerDistance") and 66
// (copies its value into the bypass of the twelve second-group bands).
//
// The tuning name must be a plain file name in TUNING_FILES_PATH: a name with "/", "\",
// "..", a NUL or more than MAX_TUNING_NAME_LENGTH bytes is refused, with a line on standard
// output, before it is stored. Where validation is off (a recall of stored settings) the
// name is stored first: the strip then puts back the last name it took, before the change
// is reported to anyone, and refuses the set the same way.
#include "app/products/SpeakerTuning.h"
#include "framework/objects/ZynObject.h"

#include <set>
#include <string>

namespace Vorn {
class DeviceAbstraction;
}

class ChannelStripBase : public Vorn::ZynObject {
public:
    static const Vorn::ZynString HALVO_PEQ_TYPE_SCRIPT;
    static const Vorn::ZynString QVRA_PEQ_TYPE_SCRIPT;
    static const std::string TUNING_FILES_PATH;
    static constexpr std::size_t MAX_TUNING_NAME_LENGTH = 128;

    static constexpr unsigned short BLOCK_HOLDER_ATTRIBUTE = 0x8000;
    static constexpr unsigned short CHANNEL_ATTRIBUTE = 0x8001;
    // State variables the strip itself reacts to or writes.
    static constexpr unsigned short DELAY_SV = 48;
    static constexpr unsigned short DISTANCE_SV = 58;
    static constexpr unsigned short DISTANCE_ALIGNED_SV = 59;
    static constexpr unsigned short SECOND_EQ_BYPASS_SV = 66;
    static constexpr unsigned short TUNING_NAME_SV = 400;

    explicit ChannelStripBase(unsigned short classId);
    ChannelStripBase(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                     const Vorn::ZynObjectStructureBase& structure);

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    // Refuses a tuning name that is not a plain file name (the value is not stored).
    void validateSVChange(Vorn::SVBase& sv, Vorn::ZynValue& newValue, const Vorn::GlobalAddress& caller) override;
    // Writes the loaded tuning's speaker EQ, sidechain EQ and limiter into the strip's
    // state variables; reports a failure and never throws.
    virtual void applyTuning();

    // The strip's block: the lowest-id device abstraction it references.
    Vorn::DeviceAbstraction* GetDa() const;
    unsigned int GetDeviceAbstractionId() const;
    unsigned int GetDaChannel() const { return daChannel; }

    void updateDelay();
    // Loads TUNING_FILES_PATH + name + ".xml" and applies it.
    void readTuningFromFile(const Vorn::ZynString& name);
    // Takes the tuning off: the state variables the tuning set since the strip last had
    // none go back to their defaults, and the loaded tuning to an empty one.
    void clearTuning();
    // Throws Vorn::VornException when `name` is not a plain tuning file name.
    static void checkTuningName(const std::string& name);
    // checkTuningName, printing the refusal as "Exception: Speaker tuning Error: " and its text.
    static void refuseTuningName(const std::string& name);

    const SpeakerTuning& getTuning() const { return tuning; }

protected:
    // The id of parameter `number` of the strip's block.
    unsigned int blockParameter(unsigned int number) const;
    // Binds a state variable plainly (or through `script`) to the block at (x, y).
    void bindToBlock(unsigned short svId, unsigned int number, unsigned int x, unsigned int y,
                     const Vorn::ZynString& script = Vorn::ZynString());
    // Sets the named state variable as the administrator, with notification, as a value of
    // the tuning (clearTuning puts it back).
    void setNamedFloat(const std::string& name, float value);
    void setNamedText(const std::string& name, const Vorn::ZynString& text);
    // Runs `work`, reporting a failure as the tuning application does; false on failure.
    template <typename Work>
    bool guardedTuningStep(Work work);

    unsigned int daChannel = 0;
    SpeakerTuning tuning;
    // The name of the tuning in effect (the class default until a tuning is loaded).
    Vorn::ZynString acceptedTuningName;
    // Set while a refused tuning name is put back: the tuning in effect stays as it is.
    bool restoringTuning = false;
    // The state variables a tuning set since the strip last had none.
    std::set<unsigned short> tunedSvs;
};

template <typename Work>
bool ChannelStripBase::guardedTuningStep(Work work)
{
    try {
        work();
        return true;
    } catch (const Vorn::VornException& e) {
        std::cout << "Exception: " << "Exception setting tuning: " << e.what() << std::endl << std::endl;
    } catch (...) {
        std::cout << "Exception Applying Speaker Tuning" << std::endl;
    }
    return false;
}
