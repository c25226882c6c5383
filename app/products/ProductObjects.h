#pragma once
#include <string>
#include <vector>
// What the product objects share: their state variables and those of their siblings by
// exact name as the administrator, numbers written in a state variable's own data type,
// and the pauses of hardware steps, which tests replace so that nothing waits.
#include "framework/core/ZynString.h"

#include <chrono>
#include <functional>

namespace Vorn {
class SVBase;
class ZynObject;
}

namespace products {

// The six loudspeaker configurations: channels of each, and the names of their channel
// strips in channel order.
constexpr unsigned int kConfigurations = 6;
extern const unsigned int channelsPerConfig[kConfigurations];
std::vector<std::string> channelClassNames(unsigned int configuration);

// The id of the object's state variable of exactly this name; an unknown name raises the
// object model's BadSVException.
unsigned short svId(const Vorn::ZynObject& object, const Vorn::ZynString& name);
Vorn::SVBase& svNamed(Vorn::ZynObject& object, const Vorn::ZynString& name);
// The value in units (read without a report to the owner).
double unitsOf(Vorn::ZynObject& object, unsigned short id);
double unitsOf(Vorn::ZynObject& object, const Vorn::ZynString& name);
// Sets the state variable, with notification, to `value` converted to its own data type,
// so that the same code serves a float gain, a signed byte flag or a 32-bit integer.
void setNumber(Vorn::ZynObject& object, unsigned short id, double value);
void setNumber(Vorn::ZynObject& object, const Vorn::ZynString& name, double value);

// Switches the bass manager on or off (`BassManager::Enable`), as the objects that work
// around it do (signal generator, auto-calibration). The bass manager's class installs the
// switch when it registers; without one the call prints that it was skipped.
void enableBassManager(Vorn::ZynObject& bassManager, bool on);
void setBassManagerSwitch(std::function<void(Vorn::ZynObject& bassManager, bool on)> function);

// Blocks the calling thread for `time`, or runs the replacement a test installed.
void pause(std::chrono::milliseconds time);
// Replaces the pause (an empty function restores the real one).
void setPause(std::function<void(std::chrono::milliseconds)> replacement);

}
