#include "app/blocks/OAKelverstoneClient.h"

#include "app/blocks/DABiampChannelStrip.h"
#include "app/blocks/DAChannelStrip.h"
#include "app/blocks/DATalentChannelStrip.h"
#include "app/blocks/DAKelverstoneDelay.h"
#include "app/blocks/DAKelverstoneAutoEQ.h"
#include "app/blocks/DAKelverstoneCompressor.h"
#include "app/blocks/DAKelverstoneLevelAssist.h"
#include "app/blocks/DAKelverstoneGain.h"
#include "app/blocks/DAKelverstoneSideChainLimiter.h"
#include "app/blocks/DAKelverstoneLevelMeter.h"
#include "app/blocks/DAKelverstoneMixer.h"
#include "app/blocks/DAKelverstonePeq.h"
#include "app/blocks/DAKelverstoneSignalGen.h"
#include "app/blocks/DAKelverstoneSourceMatrix.h"
#include "app/blocks/DAKelverstoneXOverElement.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/Node.h"
#include "framework/objects/OpenArchitectureCompiler.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>

namespace VornKelverstone {

namespace {

using BlockMaker = std::function<DAKelverstone*(unsigned int, Vorn::ZynString, Vorn::DeviceAbstractionInterface&,
                                                Vorn::DeviceAbstractionDefinition*)>;

template <class Block>
BlockMaker maker()
{
    return [](unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
              Vorn::DeviceAbstractionDefinition* definition) {
        return new Block(id, std::move(name), interface, definition);
    };
}

// The block class of each class id the factory makes.
const std::map<unsigned int, BlockMaker>& blockMakers()
{
    static const std::map<unsigned int, BlockMaker> makers = {
        { DAKelverstoneCompressor::kClassId, maker<DAKelverstoneCompressor>() },
        { DAKelverstoneGain::kClassId, maker<DAKelverstoneGain>() },
        { DAKelverstoneDelay::kClassId, maker<DAKelverstoneDelay>() },
        { DAKelverstoneSignalGen::kClassId, maker<DAKelverstoneSignalGen>() },
        { DAKelverstoneMixer::kClassId, maker<DAKelverstoneMixer>() },
        { DAKelverstoneSourceMatrix::kClassId, maker<DAKelverstoneSourceMatrix>() },
        { DAKelverstoneLevelMeter::kClassId, maker<DAKelverstoneLevelMeter>() },
        { DAKelverstoneXOverElement::kClassId, maker<DAKelverstoneXOverElement>() },
        { DAKelverstonePeq::kClassId, maker<DAKelverstonePeq>() },
        { DAKelverstoneAutoEQ::kClassId, maker<DAKelverstoneAutoEQ>() },
        { DAKelverstoneLevelAssist::kClassId, maker<DAKelverstoneLevelAssist>() },
        { DAChannelStrip::kClassId, maker<DAChannelStrip>() },
        { DABiampChannelStrip::kClassId, maker<DABiampChannelStrip>() },
        { DATalentChannelStrip::kClassId, maker<DATalentChannelStrip>() },
        { DAKelverstoneSideChainLimiter::kClassId, maker<DAKelverstoneSideChainLimiter>() },
        { Vorn::DA_DSP_SOURCES, maker<DAKelverstone>() },
        { Vorn::DA_DSP_SINKS, maker<DAKelverstone>() },
    };
    return makers;
}

Kelverstone::String kText(const Vorn::ZynString& text) { return Kelverstone::String(text.c_str()); }

}

// ---- factory ---------------------------------------------------------------------------

OAKelverstoneClient::OAKelverstoneClient(IModuleBrowser* browser)
    : moduleBrowser(browser)
{
}

OAKelverstoneClient::~OAKelverstoneClient() = default;

std::vector<unsigned int> OAKelverstoneClient::blockClassIds()
{
    std::vector<unsigned int> ids;
    for (const auto& entry : blockMakers())
        ids.push_back(entry.first);
    return ids;
}

Vorn::DeviceAbstraction* OAKelverstoneClient::CreateDeviceAbstraction(
    unsigned int classId, unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionDefinition* definition,
    Vorn::ZynObject* owner, const std::map<Vorn::ZynString, Vorn::ZynValue>& properties)
{
    DAKelverstone* block = createBlock(classId, id, name, *getInterface(classId), definition);
    if (!block)
        return Vorn::DeviceAbstractionFactory::CreateDeviceAbstraction(classId, id, std::move(name), definition, owner,
                                                                       properties);
    blocks.push_back(block);
    return block;
}

DAKelverstone* OAKelverstoneClient::createBlock(unsigned int classId, unsigned int id, Vorn::ZynString name,
                                                Vorn::DeviceAbstractionInterface& interface,
                                                Vorn::DeviceAbstractionDefinition* definition)
{
    auto found = blockMakers().find(classId);
    return found == blockMakers().end() ? nullptr : found->second(id, std::move(name), interface, definition);
}

Vorn::ZynString OAKelverstoneClient::getDALabel(Vorn::DeviceAbstraction& da)
{
    char address[16];
    std::snprintf(address, sizeof address, "%08X", da.getAddress().getPacked());
    return Vorn::ZynString(da.getName() + address);
}

void OAKelverstoneClient::reset(IModuleBrowser* browser) { moduleBrowser = browser; }

void OAKelverstoneClient::clearDAs() { blocks.clear(); }

void OAKelverstoneClient::setEnabled(bool on) { running = on; }

int OAKelverstoneClient::setCallback(void* context, void (*function)(void*))
{
    callbackContext = context;
    callback = function;
    return static_cast<int>(blocks.size());
}

void OAKelverstoneClient::step() const
{
    if (callback)
        callback(callbackContext);
}

bool OAKelverstoneClient::owns(const DAKelverstone* block) const
{
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}

// ---- design compile --------------------------------------------------------------------

namespace {

// The block at one address of a virtual device; anything but a block is refused.
DAKelverstone& blockAt(Vorn::VD& vd, unsigned int objectId, unsigned int daId)
{
    Vorn::ZynObject* object = vd.findChildObject(objectId, Vorn::Admin);
    Vorn::DeviceAbstraction* da = object->findDeviceAbstraction(daId);
    auto* block = dynamic_cast<DAKelverstone*>(da);
    if (!block)
        throw Vorn::BadDeviceAbstractionException(da->getId(), da->getType(), da->getType());
    return *block;
}

void require(bool accepted, const std::string& what, const Kelverstone::String& designPath)
{
    if (!accepted)
        throw Vorn::VornException("Design download failed : " + what + " in " + designPath.c_str());
}

}

void OAKelverstoneClient::compile(Vorn::Node& node)
{
    if (running)
        return;
    try {
        std::vector<unsigned char> ids;
        node.getVDIds(ids, Vorn::Admin);
        for (unsigned char id : ids)
            compile(*node.findVD(id, Vorn::Admin));
    } catch (const Vorn::VornException& e) {
        throw OAKelverstoneException(e.what());
    }
}

void OAKelverstoneClient::compile(Vorn::VD& vd)
{
    if (running)
        return;
    try {
        Vorn::ZynValue path = vd.getProperty("OpenArchitecturePath", Vorn::ZynValue());
        if (path == Vorn::ZynValue())
            return;
        const Kelverstone::String designPath = kText(path.toString());

        Vorn::WireMap wires;
        std::list<Vorn::LocalDeviceAbstractionAddress> runOrder;
        Vorn::OpenArchitectureCompiler().compile(vd, wires, 1, runOrder);

        // An unknown container would leave the download addressed to the DSP's root module.
        IModuleBrowser::ModuleID module;
        if (!moduleBrowser || moduleBrowser->GetModuleID(designPath, &module) != IModuleBrowser::kSuccess)
            throw Vorn::VornException(std::string("Cannot locate kelverstone module : ") + designPath.c_str());
        require(moduleBrowser->SendClearConfig(module), "clear configuration", designPath);

        for (const Vorn::LocalDeviceAbstractionAddress& address : runOrder) {
            step();
            DAKelverstone& block = blockAt(vd, address.object, address.daId);
            const Kelverstone::String label = kText(getDALabel(block));
            if (!owns(&block))
                continue;
            Kelverstone::String moduleClass;
            CPropertyCollection properties;
            Kelverstone::String modulePath(Kelverstone::String(designPath, "/"), label);
            block.compile(moduleClass, properties, modulePath);
            require(moduleBrowser->SendPOSpec(module, moduleClass, label),
                    std::string("module ") + label.c_str() + " of class " + moduleClass.c_str(), designPath);
            for (const CPropertyCollection::Node* n = properties.Head(); n; n = n->nextInOrder)
                require(moduleBrowser->SendPOSpecProperty(module, label, *n->item),
                        std::string("property ") + n->item->GetName().c_str() + " of " + label.c_str(), designPath);
        }

        for (const auto& wire : wires) {
            const Vorn::WireEnd& destination = wire.first;
            const Vorn::WireEnd& source = wire.second;
            Kelverstone::String sourceName;
            unsigned int sourcePin = 0;
            bool ours = false;
            if (source.kind == Vorn::WireEnd::INPUT_PORT && source.object.object == 0) {
                sourceName = "{Input}";
                sourcePin = source.portIndex;
                ours = true;
            } else if (source.kind == Vorn::WireEnd::PARAMETER) {
                DAKelverstone& block = blockAt(vd, source.object.object, source.daId);
                sourceName = block.getType() == Vorn::DA_DSP_SINKS ? Kelverstone::String("{Input}")
                                                                   : kText(getDALabel(block));
                sourcePin = source.index.column;
                ours = owns(&block);
            }
            Kelverstone::String destinationName;
            unsigned int destinationPin = 0;
            if (destination.kind == Vorn::WireEnd::OUTPUT_PORT && destination.object.object == 0) {
                destinationName = "{Output}";
                destinationPin = destination.portIndex;
            } else if (destination.kind == Vorn::WireEnd::PARAMETER) {
                DAKelverstone& block = blockAt(vd, destination.object.object, destination.daId);
                destinationName = block.getType() == Vorn::DA_DSP_SOURCES ? Kelverstone::String("{Output}")
                                                                          : kText(getDALabel(block));
                destinationPin = destination.index.column;
                ours = ours && owns(&block);
            }
            if (!destinationName.empty() && ours)
                require(moduleBrowser->SendRoute(module, sourceName, sourcePin, destinationName, destinationPin, 1),
                        std::string("route ") + sourceName.c_str() + " to " + destinationName.c_str(), designPath);
        }

        require(moduleBrowser->SendReconfigure(module), "reconfigure", designPath);
    } catch (const Vorn::VornException& e) {
        throw OAKelverstoneException(e.what());
    }
}

// ---- connection and tick ---------------------------------------------------------------

void OAKelverstoneClient::connect()
{
    if (running)
        return;
    for (DAKelverstone* block : blocks) {
        step();
        try {
            block->connect(moduleBrowser);
            block->pushParameters();
        } catch (const Vorn::VornException& e) {
            // Half-connected, the block would send to the ids it did not find.
            block->disconnect();
            throw OAKelverstoneException(e.what());
        }
    }
}

void OAKelverstoneClient::disconnect()
{
    try {
        for (DAKelverstone* block : blocks)
            block->disconnect();
    } catch (const Vorn::VornException& e) {
        throw OAKelverstoneException(e.what());
    }
}

void OAKelverstoneClient::timerTick(std::mutex& mutex, unsigned int ms)
{
    if (!running)
        return;
    for (DAKelverstone* block : blocks) {
        std::lock_guard<std::mutex> hold(mutex);
        try {
            block->timerTick(ms);
        } catch (const Vorn::VornException& e) {
            throw OAKelverstoneException(e.what());
        }
    }
}

// ---- DSP-wide switches -----------------------------------------------------------------

bool OAKelverstoneClient::setSwitch(const char* name, bool on)
{
    IModuleBrowser::ParamID id;
    if (!moduleBrowser || moduleBrowser->GetParamID(name, &id) != IModuleBrowser::kSuccess) {
        std::printf("Cannot locate kelverstone parameter : %s\n", name);
        std::fflush(stdout);
        return false;
    }
    return moduleBrowser->SetValue(id, on ? 1.0f : 0.0f, Coordinate(0, 0), false);
}

bool OAKelverstoneClient::idle(bool on) { return setSwitch("Idle", on); }

bool OAKelverstoneClient::mute(bool on) { return setSwitch("Mute", on); }

// ---- router ----------------------------------------------------------------------------

OAMultiDSP::OAMultiDSP() = default;

OAMultiDSP::~OAMultiDSP()
{
    std::printf("~OAMultiDSP\n");
    std::fflush(stdout);
}

void OAMultiDSP::addClient(const Vorn::ZynString& name, OAKelverstoneClient* client) { clients[name] = client; }

void OAMultiDSP::addInterface(Vorn::DeviceAbstractionInterface* interface)
{
    for (auto& entry : clients) {
        Vorn::ZynMemoryStream stream(100);
        interface->serialize(stream);
        auto copy = std::make_unique<Vorn::DeviceAbstractionInterface>();
        copy->deserialize(stream);
        entry.second->addInterface(copy.release());
    }
    Vorn::DeviceAbstractionFactory::addInterface(interface);
}

Vorn::DeviceAbstraction* OAMultiDSP::CreateDeviceAbstraction(
    unsigned int classId, unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionDefinition* definition,
    Vorn::ZynObject* owner, const std::map<Vorn::ZynString, Vorn::ZynValue>& properties)
{
    Vorn::ZynString dsp = "Unknown";
    auto own = properties.find("DSP");
    if (own != properties.end())
        dsp = own->second.toString();
    if (owner)
        dsp = owner->getProperty("DSP", Vorn::ZynValue(dsp)).toString();
    auto found = clients.find(dsp);
    if (found == clients.end()) {
        if (clients.empty())
            return Vorn::DeviceAbstractionFactory::CreateDeviceAbstraction(classId, id, std::move(name), definition,
                                                                           owner, properties);
        found = clients.begin();
    }
    return found->second->CreateDeviceAbstraction(classId, id, std::move(name), definition, owner, properties);
}

void OAMultiDSP::clearDAs()
{
    for (auto& entry : clients)
        entry.second->clearDAs();
}

void OAMultiDSP::connect()
{
    for (auto& entry : clients)
        entry.second->connect();
}

void OAMultiDSP::disconnect()
{
    for (auto& entry : clients)
        entry.second->disconnect();
}

void OAMultiDSP::compile(Vorn::Node& node)
{
    for (auto& entry : clients)
        entry.second->compile(node);
}

void OAMultiDSP::compile(Vorn::VD& vd)
{
    for (auto& entry : clients)
        entry.second->compile(vd);
}

void OAMultiDSP::mute(bool on)
{
    for (auto& entry : clients)
        entry.second->mute(on);
}

void OAMultiDSP::idle(bool on)
{
    for (auto& entry : clients)
        if (entry.second->idle(on))
            entry.second->setEnabled(!on);
}

int OAMultiDSP::setCallback(void* context, void (*callback)(void*))
{
    int total = 0;
    for (auto& entry : clients)
        total += entry.second->setCallback(context, callback);
    return total;
}

void OAMultiDSP::timerTick(std::mutex& mutex, unsigned int ms)
{
    for (auto& entry : clients)
        entry.second->timerTick(mutex, ms);
}

}
