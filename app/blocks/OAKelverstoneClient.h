#pragma once
// The DSP side of the device's design: one OAKelverstoneClient per DSP, and the router
// OAMultiDSP that the device uses as its device-abstraction factory.
//
// Client (one DSP, one module browser):
//   - factory: creates the block class of a class id (blockClassIds() lists them; 65002
//     DSPSources and 65003 DSPSinks are plain DAKelverstone blocks) and lists it among its
//     blocks; any other class id gets the framework's plain device abstraction, not listed.
//     The device owns the blocks, the client only lists them.
//   - compile(node): for every virtual device with an "OpenArchitecturePath" property,
//     downloads into that container module the modules of this client's blocks (named by
//     their block label), their creation properties and the routes among them, then has the
//     DSP rebuild (clear config, specs and properties in run order, routes, reconfigure).
//   - connect(): binds every block to the DSP and pushes all its values.
//   - timerTick(): reads the blocks' requested sensor elements.
// compile and connect work only while the DSP is idle (running flag false), the tick only
// while it runs (flag true); the router keeps the flag the opposite of the DSP's idle switch.
// Failures leave as OAKelverstoneException ("OpenArchitectureException:" + the cause): a
// design path the DSP does not hold, a download request the DSP refuses or leaves
// unanswered (the compile stops there), a block parameter or meter the DSP does not hold
// (the block is left disconnected and the later blocks are not connected).
//
// Router: picks each new block's client by the "DSP" property (the owner object's first,
// then the block's own; "dsp1" to "dsp4"), gives every client a copy of every interface, and
// broadcasts idle, mute, compile, connect, disconnect, clearDAs and the progress callback to
// the clients in name order.
#include "app/blocks/DAKelverstone.h"
#include "framework/core/VornException.h"
#include "framework/objects/DeviceAbstractionFactory.h"

#include <mutex>

#include <map>
#include <vector>

namespace Vorn {
class Node;
class VD;
}

namespace VornKelverstone {

// OAKelverstoneException ("OpenArchitectureException:" + text) is the framework's.

// What the router asks of a client.
class IKelverstoneClient {
public:
    virtual ~IKelverstoneClient() = default;
    virtual void clearDAs() = 0;
    virtual void connect() = 0;
    virtual void disconnect() = 0;
    virtual void compile(Vorn::Node& node) = 0;
    virtual void compile(Vorn::VD& vd) = 0;
    // Set the DSP-wide switch; false when the DSP lacks the switch or did not take it.
    virtual bool mute(bool on) = 0;
    virtual bool idle(bool on) = 0;
    virtual void setEnabled(bool running) = 0;
    // Returns the number of blocks, the number of steps connect() reports.
    virtual int setCallback(void* context, void (*callback)(void*)) = 0;
};

class OAKelverstoneClient : public Vorn::DeviceAbstractionFactory, public IKelverstoneClient {
public:
    explicit OAKelverstoneClient(IModuleBrowser* browser);
    ~OAKelverstoneClient() override;

    using Vorn::DeviceAbstractionFactory::CreateDeviceAbstraction;
    Vorn::DeviceAbstraction* CreateDeviceAbstraction(unsigned int classId, unsigned int id, Vorn::ZynString name,
                                                     Vorn::DeviceAbstractionDefinition* definition,
                                                     Vorn::ZynObject* owner,
                                                     const std::map<Vorn::ZynString, Vorn::ZynValue>& properties) override;

    // Replaces the browser for later compiles, connects, idles and mutes.
    virtual void reset(IModuleBrowser* browser);
    void clearDAs() override;
    void connect() override;
    void disconnect() override;
    void compile(Vorn::Node& node) override;
    void compile(Vorn::VD& vd) override;
    bool mute(bool on) override;
    bool idle(bool on) override;
    void setEnabled(bool running) override;
    int setCallback(void* context, void (*callback)(void*)) override;

    // Ticks every block in turn, holding `mutex` around each block's tick.
    void timerTick(std::mutex& mutex, unsigned int ms);

    // A block's module name: its name and the packed address of its owner object,
    // (VD id << 24) | object id, as eight upper-case hex digits ("Gain0100002A").
    static Vorn::ZynString getDALabel(Vorn::DeviceAbstraction& da);
    // The class ids this factory makes blocks of.
    static std::vector<unsigned int> blockClassIds();

    IModuleBrowser* getModuleBrowser() const { return moduleBrowser; }
    bool isEnabled() const { return running; }
    const std::vector<DAKelverstone*>& getBlocks() const { return blocks; }

protected:
    // The block of a class id, or null for a class id that has no block class here. Tests
    // add the block classes that the unit's factory does not make.
    virtual DAKelverstone* createBlock(unsigned int classId, unsigned int id, Vorn::ZynString name,
                                       Vorn::DeviceAbstractionInterface& interface,
                                       Vorn::DeviceAbstractionDefinition* definition);

private:
    bool setSwitch(const char* name, bool on);
    bool owns(const DAKelverstone* block) const;
    void step() const;

    IModuleBrowser* moduleBrowser;
    std::vector<DAKelverstone*> blocks;
    bool running = false;
    void* callbackContext = nullptr;
    void (*callback)(void*) = nullptr;
};

// What the device manager asks of the router.
class IMultiKelverstoneClient {
public:
    virtual ~IMultiKelverstoneClient() = default;
    virtual void clearDAs() = 0;
    virtual void connect() = 0;
    virtual void disconnect() = 0;
    virtual void compile(Vorn::Node& node) = 0;
    virtual void compile(Vorn::VD& vd) = 0;
    virtual void mute(bool on) = 0;
    virtual void idle(bool on) = 0;
    virtual int setCallback(void* context, void (*callback)(void*)) = 0;
};

class OAMultiDSP : public Vorn::DeviceAbstractionFactory, public IMultiKelverstoneClient {
public:
    OAMultiDSP();
    ~OAMultiDSP() override;

    // Stores `client` (not owned) under `name`, replacing a client of that name. Add the
    // clients before the interfaces: a client gets only the interfaces added after it.
    void addClient(const Vorn::ZynString& name, OAKelverstoneClient* client);

    // Gives each client a copy, then keeps `interface` itself.
    void addInterface(Vorn::DeviceAbstractionInterface* interface) override;
    using Vorn::DeviceAbstractionFactory::CreateDeviceAbstraction;
    Vorn::DeviceAbstraction* CreateDeviceAbstraction(unsigned int classId, unsigned int id, Vorn::ZynString name,
                                                     Vorn::DeviceAbstractionDefinition* definition,
                                                     Vorn::ZynObject* owner,
                                                     const std::map<Vorn::ZynString, Vorn::ZynValue>& properties) override;

    void clearDAs() override;
    void connect() override;
    void disconnect() override;
    void compile(Vorn::Node& node) override;
    void compile(Vorn::VD& vd) override;
    void mute(bool on) override;
    // Idles (or runs) every DSP; a client whose DSP did not take the switch keeps its
    // running flag.
    void idle(bool on) override;
    int setCallback(void* context, void (*callback)(void*)) override;

    // Ticks every client's blocks (see OAKelverstoneClient::timerTick).
    void timerTick(std::mutex& mutex, unsigned int ms);

    const std::map<Vorn::ZynString, OAKelverstoneClient*>& getClients() const { return clients; }

private:
    std::map<Vorn::ZynString, OAKelverstoneClient*> clients;
};

}
