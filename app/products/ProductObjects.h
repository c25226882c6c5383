#pragma once
// What the product objects share: their state variables and those of their siblings by
// exact name as the administrator, numbers written in a state variable's own data type,
// the periodic timer of an object with periodic work, the release of momentary buttons,
// the channel-strip blocks, and the pauses of hardware steps, which tests replace so that
// nothing waits.
#include "framework/core/Dispatcher.h"
#include "framework/core/ZynString.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Vorn {
class DeviceAbstraction;
class SVBase;
class ZynObject;
}

namespace products {

// The timer of a product object with periodic work: every period it calls its owner's
// `onTimeout` on the dispatcher's thread.
template <class Owner>
class ProductTimer : public Vorn::DispatchTimer {
public:
    ProductTimer(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher, unsigned int periodMs, Owner* owner)
        : DispatchTimer(io, dispatcher, periodMs)
        , owner(owner)
    {
    }
    void onTimeout() override
    {
        if (owner)
            owner->onTimeout();
    }

private:
    Owner* owner;
};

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

// Momentary buttons: a button state variable acts on the value 1 and goes back to 0 half a
// second later. The time is that of the device's timer tick, which reaches every object
// (Vorn::ZynObject::timerTick) on the main thread, so the main thread is never held up
// while a button is down.
class MomentaryButtons {
public:
    static constexpr unsigned int RELEASE_MS = 500;

    // The button `svId` acted: it is written back to 0 after RELEASE_MS.
    void pressed(unsigned short svId);
    // Counts `elapsedMs` and writes UWORD 0 to each button whose time has come.
    void tick(Vorn::ZynObject& owner, unsigned int elapsedMs);
    bool anyPressed() const { return !pending.empty(); }

private:
    // Button id and the time it has been down.
    std::vector<std::pair<unsigned short, unsigned int>> pending;
};

// The value of a UBYTE attribute found by name.
unsigned int namedByteAttribute(Vorn::ZynObject& object, const char* name);
// Refuses a count read from a class file or design that goes beyond `limit` (a table's
// size, or the objects there are): throws Vorn::VornException naming the object.
void checkCount(const Vorn::ZynObject& object, const char* what, unsigned int count, unsigned int limit);

// The channel-strip blocks of a configuration (DAChannelStrip 127 and DABiampChannelStrip
// 128) sit as device abstraction 0 in their block holders (classes 1908 and 1909).
// The block of `child` when it is such a holder, else null.
Vorn::DeviceAbstraction* channelStripBlockOf(Vorn::ZynObject& child);
// The outputs of a channel-strip block ("channels" of a bi-amp block, else "outputs"; 1
// when not set).
unsigned int channelStripOutputs(Vorn::DeviceAbstraction& block);
// References `block` in `object` under the next free id (the number it references so
// far) and the block's name, without ownership; returns that id.
unsigned int referenceBlock(Vorn::ZynObject& object, Vorn::DeviceAbstraction& block);
// Writes block parameter `number` (id: the block's class id << 16 | number) at (x, y).
void writeBlockParameter(Vorn::DeviceAbstraction& block, unsigned int number, double value, unsigned int x,
                         unsigned int y);
// The id of parameter `number` of the block's class.
unsigned int blockParameterId(const Vorn::DeviceAbstraction& block, unsigned int number);

}
