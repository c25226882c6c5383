#pragma once
// What the preset store and the preset import/export object share: the names of the preset
// blocks in the configuration store, the block format (one serialised scene), the reads and
// writes of whole blocks with their status, the store's error report, and the guard that
// marks the node busy while a long preset operation runs.
//
// Block names are keys of the configuration store, not files:
//     /mnt/nandfs/usr/presets/Config_<c>/SessionPreset_<n>
//     /mnt/nandfs/usr/presets/Config_<c>/Session_<s>/ScenePreset_<n>
// A block holds the bytes of one Vorn::Scene written by its serialize() on a big-endian
// memory stream, nothing before or after.
#include "framework/core/VornException.h"
#include "framework/objects/Scene.h"
#include "framework/storage/Storage.h"

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace Vorn {
class ZynObject;
}

namespace presets {

extern const char* const PRESET_FILES_PATH; // "/mnt/nandfs/usr/presets/"
extern const char* const DEVICE_BUSY;       // "DeviceBusy"

// The present preset version, carried by every stored preset under VERSION_ADDRESS.
constexpr float PRESET_VERSION = 1.19f;
extern const Vorn::LocalSVAddress VERSION_ADDRESS; // VD 255, object 255, SV 255

// A session number of a scene block name as a state variable holds it (units, standard
// formatting: the whole numbers print as integers).
std::string sessionText(double session);
std::string sessionBlockName(unsigned int configuration, unsigned short number);
std::string sceneBlockName(unsigned int configuration, const std::string& session, unsigned short number);
std::string sceneBlockName(unsigned int configuration, unsigned short session, unsigned short number);
// A command value in units as a preset number: fraction dropped, negative as 0, low 16 bits.
unsigned short presetNumber(double units);

// The whole stored block; false when there is none or it cannot be read.
bool readBlock(Vorn::DataBlockProvider& provider, const std::string& name, std::vector<unsigned char>& bytes);
// Stores the bytes as the whole block in one write; false when the store refused it or the
// write did not take effect (what was stored before is then kept).
bool writeBlock(Vorn::DataBlockProvider& provider, const std::string& name, const std::vector<unsigned char>& bytes);

// writeBlock and readBlock for the preset objects: a failure is printed ("Exception storing
// preset" or "Exception recalling Preset" and why) and returned as false.
bool storePreset(Vorn::DataBlockProvider* provider, const std::string& name, const std::vector<unsigned char>& bytes);
bool loadPreset(Vorn::DataBlockProvider* provider, const std::string& name, std::vector<unsigned char>& bytes);

std::vector<unsigned char> encodeScene(const Vorn::Scene& scene);
// Decodes a whole block into `scene`: name, number and entries, every byte used. On a short,
// damaged or overlong block it returns false with `why` set and leaves `scene` as it was.
bool decodeScene(const std::vector<unsigned char>& bytes, Vorn::Scene& scene, std::string* why = nullptr);

// The store's error report: runs `body`; a framework exception is printed as "Exception: ",
// the text, its own text and a line end, and thrown on; another standard exception is
// printed without "Exception: " and a plain std::exception is thrown in its place; anything
// else passes unchanged.
template <typename Body>
void reportFailure(const char* text, Body&& body)
{
    try {
        body();
    } catch (const Vorn::VornException& e) {
        std::cout << "Exception: " << text << e.what() << "\n" << std::endl;
        throw;
    } catch (const std::exception& e) {
        std::cout << text << e.what() << "\n" << std::endl;
        throw std::exception();
    }
}

// Runs `body` as one transaction of the configuration store: all of its writes or none.
template <typename Body>
void inTransaction(Vorn::DataBlockProvider* provider, Body&& body)
{
    if (!provider)
        throw Vorn::VornException("No configuration store");
    Vorn::BlockTransaction transaction(*provider);
    body();
    transaction.commit();
}

// Sets "DeviceBusy" of the node-manager virtual device (a UWORD) with notification.
void setNodeBusy(Vorn::ZynObject& anyObject, bool busy);

// Whether "DeviceBusy" of the node-manager virtual device reads 1.
bool nodeBusy(Vorn::ZynObject& anyObject);

// Marks the node busy for its lifetime and, when given one, switches the bass manager off
// for as long: both are set back on every way out, a failure included. The node is set back
// to what it was, so that work inside a longer one (a configuration switch, a session
// recall) leaves it busy until that one ends.
class BusyScope {
public:
    BusyScope(Vorn::ZynObject& anyObject, Vorn::ZynObject* bassManager);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    Vorn::ZynObject& object;
    Vorn::ZynObject* bassManager;
    bool wasBusy = false;
};

}
