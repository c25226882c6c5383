#include "app/products/PresetBlocks.h"

#include "app/products/ProductObjects.h"

#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "framework/storage/Storage.h"

#include <cmath>
#include <memory>
#include <sstream>

using Vorn::Admin;

namespace presets {

const char* const PRESET_FILES_PATH = "/mnt/nandfs/usr/presets/";
const char* const DEVICE_BUSY = "DeviceBusy";
const Vorn::LocalSVAddress VERSION_ADDRESS(255, 255, 255);

std::string sessionText(double session)
{
    // A whole number below a million prints as its digits; the stream does the rest (a
    // fraction, an exponent, a negative zero).
    if (session >= 0.0 && session < 1e6 && !std::signbit(session) && session == std::floor(session))
        return std::to_string(static_cast<unsigned int>(session));
    std::ostringstream text;
    text << session;
    return text.str();
}

namespace {

// PRESET_FILES_PATH "Config_" c "/", the start of every block name of configuration c.
std::string configurationPath(unsigned int configuration)
{
    std::string name = PRESET_FILES_PATH;
    name += "Config_";
    name += std::to_string(configuration);
    name += '/';
    return name;
}

}

std::string sessionBlockName(unsigned int configuration, unsigned short number)
{
    std::string name = configurationPath(configuration);
    name += "SessionPreset_";
    name += std::to_string(number);
    return name;
}

std::string sceneBlockName(unsigned int configuration, const std::string& session, unsigned short number)
{
    std::string name = configurationPath(configuration);
    name += "Session_";
    name += session;
    name += "/ScenePreset_";
    name += std::to_string(number);
    return name;
}

std::string sceneBlockName(unsigned int configuration, unsigned short session, unsigned short number)
{
    return sceneBlockName(configuration, std::to_string(session), number);
}

unsigned short presetNumber(double units)
{
    if (!(units > 0.0))
        return 0;
    if (units >= 4294967296.0)
        return static_cast<unsigned short>(std::fmod(std::floor(units), 65536.0));
    return static_cast<unsigned short>(static_cast<unsigned int>(units) & 0xFFFFu);
}

bool readBlock(Vorn::DataBlockProvider& provider, const std::string& name, std::vector<unsigned char>& bytes)
{
    return provider.readWholeBlock(name, bytes);
}

bool writeBlock(Vorn::DataBlockProvider& provider, const std::string& name, const std::vector<unsigned char>& bytes)
{
    return provider.writeWholeBlock(name, bytes);
}

bool storePreset(Vorn::DataBlockProvider* provider, const std::string& name, const std::vector<unsigned char>& bytes)
{
    try {
        if (!provider)
            throw Vorn::VornException("No configuration store");
        if (!writeBlock(*provider, name, bytes))
            throw Vorn::VornException("Cannot write block " + name);
        return true;
    } catch (const Vorn::VornException& e) {
        std::cout << "Exception storing preset" << std::endl << e.what() << std::endl;
    }
    return false;
}

bool loadPreset(Vorn::DataBlockProvider* provider, const std::string& name, std::vector<unsigned char>& bytes)
{
    if (provider && readBlock(*provider, name, bytes))
        return true;
    std::cout << "Exception recalling Preset" << std::endl
              << (provider ? "No block " + name : std::string("No configuration store")) << std::endl;
    return false;
}

std::vector<unsigned char> encodeScene(const Vorn::Scene& scene)
{
    // Room for the name and the header, and for entries of a few bytes each, so that the
    // buffer seldom grows while it is written.
    Vorn::ZynMemoryStream stream(static_cast<unsigned int>(100 + scene.getName().size() + 16 * scene.size()));
    scene.serialize(stream);
    return stream.takeData();
}

bool decodeScene(const std::vector<unsigned char>& bytes, Vorn::Scene& scene, std::string* why)
{
    // Read beside the scene, which keeps its values if the bytes fail; the values it
    // holds now are replaced anyway, so only its name, number and masks are taken along.
    Vorn::Scene decoded(scene.getName(), scene.getNumber());
    decoded.setSVFilterFlags(scene.getRequiredFlags(), scene.getExcludedFlags());
    try {
        Vorn::ZynMemoryStream stream(static_cast<unsigned int>(bytes.size()));
        if (!bytes.empty())
            stream.write(const_cast<unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
        decoded.deserialize(stream);
        if (stream.getReadPosition() != stream.getSize()) {
            if (why)
                *why = "bytes after the scene";
            return false;
        }
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
        return false;
    }
    static_cast<Vorn::Scene&>(scene) = std::move(decoded);
    return true;
}

void setNodeBusy(Vorn::ZynObject& anyObject, bool busy)
{
    Vorn::VD* node = anyObject.getDevice().getNode()->getNodeManagerVD();
    node->setSVValue<unsigned short>(node->findSV(DEVICE_BUSY, Admin, true), busy ? 1 : 0);
}

bool nodeBusy(Vorn::ZynObject& anyObject)
{
    Vorn::VD* node = anyObject.getDevice().getNode()->getNodeManagerVD();
    return node->getSVValue<unsigned short>(node->findSV(DEVICE_BUSY, Admin, true)) != 0;
}

BusyScope::BusyScope(Vorn::ZynObject& anyObject, Vorn::ZynObject* bassManager)
    : object(anyObject)
    , bassManager(bassManager)
    , wasBusy(nodeBusy(anyObject))
{
    setNodeBusy(object, true);
    try {
        if (bassManager)
            products::enableBassManager(*bassManager, false);
    } catch (...) {
        setNodeBusy(object, wasBusy);
        throw;
    }
}

BusyScope::~BusyScope()
{
    // Each is set back even when the other fails.
    try {
        if (bassManager)
            products::enableBassManager(*bassManager, true);
    } catch (const std::exception& e) {
        std::cout << "Exception: " << e.what() << std::endl;
    }
    try {
        setNodeBusy(object, wasBusy);
    } catch (const std::exception& e) {
        std::cout << "Exception: " << e.what() << std::endl;
    }
}

}
