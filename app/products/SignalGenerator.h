#pragma once
// The signal generator ("SignalGenerator", class 1928) switches the unit's test signal on
// and off. On: the mix and bass-management settings of the configuration are saved in a
// scene, the generator's channel feeds the first input slot of every DSP, the bass manager
// takes input 1 alone as its low-frequency input, every strip mixes input 1 at 0 dB and
// every strip but the first is muted. Off: the saved settings come back, the strips are
// unmuted and the I/O manager re-applies the 24 input routes.
//
// State variable 1, "SignalGeneratorEnable" (unsigned 8-bit), is the switch. The device
// manager gives the object its configuration (1 to 6) when it activates one.
#include "framework/objects/Scene.h"
#include "framework/objects/ZynObject.h"

#include <vector>

class SignalGenerator : public Vorn::ZynObject {
public:
    static constexpr unsigned short ENABLE_SV_ID = 1;

    explicit SignalGenerator(unsigned short classId);
    SignalGenerator(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                    const Vorn::ZynObjectStructureBase& structure);
    ~SignalGenerator() override;

    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;

    // Takes the channel strips of configuration 1 to 6; 0 and numbers above 6 change
    // nothing.
    void setConfiguration(unsigned char configuration);
    // On failure the mutes are released, the bass manager is on again and `enabled` keeps
    // its value from before the call; the exception then goes on to the caller.
    void EnableSignalGenerator(bool on);
    // The strips of the configuration (0 before any configuration).
    unsigned int getNumChannels() const;

    bool isEnabled() const { return enabled != 0; }
    unsigned char getConfiguration() const { return configuration; }
    const Vorn::Scene& getScene() const { return scene; }

private:
    void switchOn(Vorn::ZynObject& bassManager);
    void switchOff(Vorn::ZynObject& bassManager);

    Vorn::Scene scene;
    std::vector<Vorn::ZynObject*> channelObjects;
    unsigned char configuration = 0;
    int enabled = 0;
};
