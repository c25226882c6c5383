#pragma once
// The bass manager (class 1915, instance "BassManager"): owns the unit's input gains, bass
// management and master level. It watches the mix levels and bass-management settings of
// every channel strip of its configuration, recomputes with a BassManagerCalculator the
// level at which each sub strip takes each input, and writes the results, each input's
// gain and the master gain into the mixer parameters of the channel-strip blocks. It sets
// the crossover of every bass-managed strip, publishes the largest loudspeaker distance
// ("MaxSpeakerDistance", 85), corrected input meters and a level-calibration aid.
//
// Sizes come from its attributes: inputs (32766), main strips (32767), sub strips (32768)
// and "NumChannels"; init refuses sizes beyond the 24 entries of its tables or beyond the
// strips of the configuration.
#include "app/products/BassManagerCalculator.h"
#include "framework/objects/ZynObject.h"

#include <array>
#include <list>
#include <memory>

class ChannelStripBase;

class BassManager : public Vorn::ZynObject {
public:
    static const Vorn::ZynString CLASS_NAME;
    static constexpr unsigned short CLASS_ID = 1915;
    static constexpr unsigned int MAX_ENTRIES = 24;

    class ChannelStripCallback : public Vorn::ObjectCallback {
    public:
        enum eType { MAIN = 0, SUB = 1 };
        ChannelStripCallback(BassManager& owner, eType kind, unsigned int index);
        void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                        const Vorn::GlobalAddress& caller) override;
        void onSvValidate(Vorn::ZynObject&, Vorn::SVBase&, Vorn::ZynValue&, const Vorn::GlobalAddress&) override {}
        ChannelStripBase& GetChannelStrip() const;

    private:
        BassManager& owner;
        eType kind;
        unsigned int index;
    };

    class BassManagerCallback : public Vorn::ObjectCallback {
    public:
        explicit BassManagerCallback(ChannelStripBase& strip);
        void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                        const Vorn::GlobalAddress& caller) override;

    private:
        ChannelStripBase& strip;
    };

    explicit BassManager(unsigned short classId);
    BassManager(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                const Vorn::ZynObjectStructureBase& structure);
    ~BassManager() override;

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    void startSensorRead(Vorn::SVBase& sv) override;
    using ZynObject::startSensorRead;

    void Enable(bool on);
    void UpdateGains();
    void UpdateMasterGains();
    void UpdateDistances();

    bool isEnabled() const { return enabled; }
    const BassManagerCalculator* getCalculator() const { return calculator.get(); }

private:
    void releaseCallbacks();
    void bindBlock(Vorn::DeviceAbstraction& block);
    // Calls visit(index, block, channel) for the first `count` strips of the list.
    template <typename Visit>
    static void forStrips(const std::list<ChannelStripCallback*>& callbacks, unsigned int count, Visit visit);

    std::list<ChannelStripCallback*> mainCallbacks;
    std::list<ChannelStripCallback*> subCallbacks;
    std::list<BassManagerCallback*> distanceCallbacks;
    Vorn::DeviceAbstraction* subOutputBlock = nullptr;
    std::list<unsigned int> stripIds;
    unsigned int numInputs = 0;
    unsigned int numMainStrips = 0;
    unsigned int numSubStrips = 0;
    unsigned int numChannels = 0;
    std::unique_ptr<BassManagerCalculator> calculator;
    bool enabled = false;
    std::array<bool, MAX_ENTRIES> masterGainSwitch {};
    std::array<float, MAX_ENTRIES> inputGain {};
    std::array<float, MAX_ENTRIES> inputMeter {};
};
