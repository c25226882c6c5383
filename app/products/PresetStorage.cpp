#include "app/products/PresetStorage.h"
#include "framework/core/PeriodicTrace.h"

#include "app/products/PresetBlocks.h"
#include "app/products/ProductObjects.h"
#include "framework/core/ZynBlock.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/storage/Storage.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>

using Vorn::Admin;
using presets::reportFailure;
using products::unitsOf;

namespace {

const char* const CURRENT_SETTINGS = "Current.settings";
const char* const CURRENT_PREV = "Current.prev";
const char* const CURRENT_PRESET = "Current.preset";
const char* const CURRENT_OLD = "Current.old";
// The temporary name a settings block is written under before the generations rotate.
const char* const NEW_SUFFIX = ".new";

const char* const MONO = "Mono_Strip_";

std::vector<std::string> numbered(const char* stem, int first, int last)
{
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i)
        names.push_back(stem + std::to_string(i));
    return names;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

bool listed(const PresetStorage::ObjMap& map, unsigned int object, unsigned short sv)
{
    auto found = map.find(object);
    return found != map.end() && std::find(found->second.begin(), found->second.end(), sv) != found->second.end();
}

// Offers the listed state variables of each listed object of `vd` to the scene.
void addListed(Vorn::VD& vd, const PresetStorage::ObjMap& map, Vorn::Scene& scene)
{
    for (const auto& entry : map) {
        Vorn::ZynObject* object = vd.findChildObject(entry.first, Admin);
        for (unsigned short id : entry.second)
            scene.addSV(*object->findSV(id, Admin));
    }
}

}

const char* const PresetStorage::CURRENT_SETTINGS_OBJECT_NAMES[5] = { "UserEQ", "FrameDelay", "SoloMute",
                                                                      "QuillfarthTrevane",
                                                                      "QuillfarthTrevaneOutput" };
const char* const PresetStorage::SESSION_PRESET_OBJECT_NAMES[5] = { "BassManager", "IOManager", "ScenePresets",
                                                                    "FrameDelay", "UserEQ" };

// --- Callbacks and timer -----------------------------------------------------------------

PresetStorageSVCallback::PresetStorageSVCallback(PresetStorage* owner)
    : owner(owner)
{
}

void PresetStorageSVCallback::onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                                         const Vorn::GlobalAddress& origin)
{
    if (owner)
        owner->callback(object, sv, changed, origin);
}

Vorn::ObjectCallbackOwner* PresetStorageSVCallback::getOwner()
{
    return owner;
}

PresetSceneCallback::PresetSceneCallback(PresetStorage* owner)
    : owner(owner)
{
}

void PresetSceneCallback::onSvChange(Vorn::ZynObject&, Vorn::SVBase& sv, bool changed,
                                     const Vorn::GlobalAddress& origin)
{
    if (owner)
        owner->sceneObjectcallback(sv, changed, origin);
}

Vorn::ObjectCallbackOwner* PresetSceneCallback::getOwner()
{
    return owner;
}

// --- The store ---------------------------------------------------------------------------

PresetStorage::PresetStorage(unsigned short classId)
    : Vorn::ZynObject(classId)
{
}

PresetStorage::PresetStorage(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                             const Vorn::ZynObjectStructureBase& structure)
    : Vorn::ZynObject(objectId, classId, name, structure)
{
}

PresetStorage::~PresetStorage()
{
    while (!_objectCallbacks.empty()) {
        delete _objectCallbacks.back();
        _objectCallbacks.pop_back();
    }
    while (!_nodeCallbacks.empty()) {
        delete _nodeCallbacks.back();
        _nodeCallbacks.pop_back();
    }
    delete _sceneCallback;
    _sceneCallback = nullptr;
    _presetTimer.reset();
}

void PresetStorage::init(const Vorn::ZynObjectSettings& settings)
{
    Vorn::ZynObject::init(settings);
    _currentPreset.setSVFilterFlags(Vorn::Scene::IN_CURRENT_FLAG, Vorn::Scene::SENSOR_FLAG);
    _nodeSettings.setSVFilterFlags(Vorn::Scene::IN_CURRENT_FLAG, Vorn::Scene::SENSOR_FLAG);
    Vorn::VD* node = getDevice().getNode()->findVD("Node", Admin, true);
    auto* callback = new PresetStorageSVCallback(this);
    _nodeCallbacks.push_back(callback);
    node->addCallback(callback);
    _storeSessionPresetId = findSV("StoreSessionPreset", Admin, true);
    _recallSessionPresetId = findSV("RecallSessionPreset", Admin, true);
    _sessionChangedId = findSV("SessionChanged", Admin, true);
    _currentSessionPresetId = findSV("CurrentSessionPreset", Admin, true);
}

void PresetStorage::destroyCallback(Vorn::ObjectCallback* callback)
{
    auto drop = [callback](std::vector<PresetStorageSVCallback*>& list) {
        auto found = std::find(list.begin(), list.end(), callback);
        if (found == list.end())
            return;
        list.erase(found);
        delete callback;
    };
    drop(_objectCallbacks);
    drop(_nodeCallbacks);
    if (callback == _sceneCallback) {
        delete _sceneCallback;
        _sceneCallback = nullptr;
    }
}

Vorn::VD& PresetStorage::configVD()
{
    return *getDevice().getNode()->findVD("Config", Admin, true);
}

Vorn::VD& PresetStorage::nodeVD()
{
    return *getDevice().getNode()->getNodeManagerVD();
}

void PresetStorage::setNodeBusy(bool busy)
{
    presets::setNodeBusy(*this, busy);
}

unsigned short PresetStorage::currentSession()
{
    return presets::presetNumber(unitsOf(*this, _currentSessionPresetId));
}

// --- Tables ------------------------------------------------------------------------------

std::vector<std::string> PresetStorage::stripNames(unsigned int config)
{
    std::vector<std::string> names;
    const bool fourSubs = config % 2 == 1;
    switch (config) {
    case 1:
    case 2:
        append(names, numbered(MONO, 1, 20));
        break;
    case 3:
    case 4:
        append(names, numbered("Biamp_Strip_", 1, 3));
        append(names, numbered(MONO, 1, 14));
        break;
    case 5:
    case 6:
        append(names, numbered("Biamp_Strip_", 1, 10));
        break;
    default:
        return names;
    }
    append(names, numbered("Sub_Strip_", 1, fourSubs ? 4 : 2));
    return names;
}

unsigned int PresetStorage::mainsPerConfig(unsigned int config)
{
    static const unsigned int mains[] = { 0, 20, 20, 17, 17, 10, 10 };
    return config <= 6 ? mains[config] : 0;
}

unsigned int PresetStorage::inputsPerConfig(unsigned int config)
{
    static const unsigned int inputs[] = { 0, 24, 23, 24, 23, 24, 23 };
    return config <= 6 ? inputs[config] : 0;
}

bool PresetStorage::isMainStrip(const std::string& name)
{
    for (int i = 1; i <= 20; ++i)
        if (name == "Mono_Strip_" + std::to_string(i))
            return true;
    for (int i = 1; i <= 10; ++i)
        if (name == "Biamp_Strip_" + std::to_string(i))
            return true;
    return false;
}

bool PresetStorage::isSubStrip(const std::string& name)
{
    for (int i = 1; i <= 4; ++i)
        if (name == "Sub_Strip_" + std::to_string(i))
            return true;
    return false;
}

void PresetStorage::clearObjMaps(ObjMap& objMap)
{
    for (auto& entry : objMap)
        entry.second.clear();
    objMap.clear();
}

// --- Start-up, autosave and change tracking ----------------------------------------------

void PresetStorage::setDispatcher(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher)
{
    auto timer = std::make_unique<PresetTimer>(io, dispatcher, AUTOSAVE_PERIOD_MS, this);
    _presetTimer.swap(timer);
}

void PresetStorage::onTimeout()
{
    // The node settings name the configuration: they are stored once a configuration has
    // stayed a whole period, so that switches one after the other write them once, after
    // the last.
    const bool settled = !_switchedSinceAutosave;
    _switchedSinceAutosave = false;
    if (_currentSettingsEnabled && _settingsChanged && _configured)
        storeCurrentSettings(settled);
}

void PresetStorage::configure(Vorn::DataBlockProvider* provider)
{
    _storageProvider = provider;
    recallNodeSettings();
    std::cout << "configure" << ":Exit" << std::endl;
}

Vorn::DataBlockProvider* PresetStorage::checkedProvider()
{
    if (!_storageProvider)
        throw Vorn::VornException("No configuration store");
    return _storageProvider;
}

bool PresetStorage::checkPresetExists(const std::string& name)
{
    return _storageProvider && _storageProvider->hasDataBlock(name);
}

void PresetStorage::callback(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress&)
{
    if (!_configured || sv.isSensor() || !changed)
        return;
    if (sv.isInPresets() && _scenePresetsObject && object.getLocalAddress().vd == _scenePresetsObject->getLocalAddress().vd) {
        const unsigned int id = object.getObjectId();
        if (unitsOf(*this, _sessionChangedId) == 0.0
            && (std::find(_sessionObjects.begin(), _sessionObjects.end(), id) != _sessionObjects.end()
                || listed(_sessionObjMap, id, sv.getId())))
            setSVValue<unsigned char>(_sessionChangedId, 1);
        if (unitsOf(*_scenePresetsObject, _sceneChangedId) == 0.0 && listed(_sceneObjMap, id, sv.getId()))
            _scenePresetsObject->setSVValue<unsigned char>(_sceneChangedId, 1);
    }
    if (sv.isInCurrent())
        _settingsChanged = 1;
}

void PresetStorage::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    Vorn::ZynObject::onSVChange(sv, changed, origin);
    reportFailure("Preset::onSVChange: ", [&] {
        if (!_configured)
            return;
        const unsigned short id = sv.getId();
        if (id == _storeSessionPresetId) {
            storeSessionPreset(presets::presetNumber(sv.getValueAsUnits(Admin, false)));
            return;
        }
        if (id == _recallSessionPresetId) {
            recallSessionPreset(presets::presetNumber(sv.getValueAsUnits(Admin, false)));
            return;
        }
        const Vorn::ZynString name = sv.getName();
        if (name == "MoveScene") {
            const double value = sv.getValueAsUnits(Admin, false);
            std::cout << "MoveScene Value: " << value << std::endl;
            if (value < 0.5)
                return;
            unsigned short from = getSVValue<unsigned short>(findSV("MoveSceneSource", Admin, true));
            unsigned short to = getSVValue<unsigned short>(findSV("MoveSceneDestination", Admin, true));
            moveScenePreset(from, to);
            products::pause(std::chrono::milliseconds(500));
            setSVValue<int>(id, 0);
        } else if (name == "CurrentSettingsEnabled") {
            setCurrentSettingsEnabled(sv.getValueAsUnits(Admin, false) != 0.0);
        }
    });
}

void PresetStorage::sceneObjectcallback(Vorn::SVBase& sv, bool, const Vorn::GlobalAddress&)
{
    reportFailure("Preset::onSVChange: ", [&] {
        if (!_configured)
            return;
        if (sv.getId() == _storeScenePresetId)
            storeScenePreset(presets::presetNumber(sv.getValueAsUnits(Admin, false)));
        else if (sv.getId() == _recallScenePresetId)
            recallScenePreset(presets::presetNumber(sv.getValueAsUnits(Admin, false)));
    });
}

// --- Blocks ------------------------------------------------------------------------------

bool PresetStorage::writeSceneToDisk(const Vorn::Scene& scene, const std::string& name)
{
    return presets::storePreset(_storageProvider, name, presets::encodeScene(scene));
}

bool PresetStorage::readSceneFromDisk(Vorn::Scene& scene, const std::string& name)
{
    std::vector<unsigned char> bytes;
    if (!presets::loadPreset(_storageProvider, name, bytes))
        return false;
    std::string why;
    if (presets::decodeScene(bytes, scene, &why))
        return true;
    std::cout << "Exception recalling Preset" << std::endl << why << std::endl;
    return false;
}

std::string PresetStorage::currentSettingsName(const char* leaf) const
{
    std::ostringstream name;
    name << presets::PRESET_FILES_PATH << "Config_" << _currentConfiguration << "/" << leaf;
    return name.str();
}

void PresetStorage::rotateAndWrite(const Vorn::Scene& scene, const std::string& name, const std::string& previous)
{
    Vorn::DataBlockProvider& store = *checkedProvider();
    const std::vector<unsigned char> encoded = presets::encodeScene(scene);
    // Settings stored as they are already, with a previous copy, write nothing: each switch
    // of the configuration stores them twice, and the flash wears by what is written, not by
    // what changed. The previous copy stays the last one that differed.
    std::vector<unsigned char> stored;
    const bool read = store.hasDataBlock(name) && presets::readBlock(store, name, stored);
    if (read && stored == encoded && store.hasDataBlock(previous))
        return;
    if (read && store.isTransactional()) {
        // In a transaction the generations move in place: the bytes stored go to `previous`
        // and the new ones to `name`, two rows rewritten where they stand (of a block of the
        // same size only the pages whose bytes changed), where a new row and two renames
        // rewrote both rows whole and their keys. A kill leaves both or neither.
        Vorn::BlockTransaction transaction(store);
        if (!presets::writeBlock(store, previous, stored) || !presets::writeBlock(store, name, encoded))
            throw Vorn::VornException("Cannot write block " + name);
        transaction.commit();
        return;
    }
    const std::string fresh = name + NEW_SUFFIX;
    if (!presets::writeBlock(store, fresh, encoded))
        throw Vorn::VornException("Cannot write block " + fresh);
    store.deleteDataBlock(previous);
    store.renameDataBlock(name, previous);
    store.renameDataBlock(fresh, name);
    if (store.hasDataBlock(fresh) || !store.hasDataBlock(name))
        throw Vorn::VornException("Cannot rotate block " + name);
}

template <typename Member>
void PresetStorage::applyScene(Vorn::Scene entries, Member member, bool validation)
{
    Vorn::Node& node = *getDevice().getNode();
    struct Restore {
        Vorn::Node& node;
        bool on;
        ~Restore()
        {
            if (on)
                node.enableValidation(true);
        }
    } restore { node, !validation };
    if (!validation)
        node.enableValidation(false);
    for (const auto& entry : entries) {
        if (!member(entry.first) || !node.svExists(entry.first, Admin))
            continue;
        try {
            node.findSV(entry.first, Admin)->setValueFromZynValue(entry.second, Admin, true);
        } catch (const Vorn::VornException&) {
        }
    }
}

template <typename Use>
void PresetStorage::recallWithFallback(Vorn::Scene& scene, const std::string& name, const std::string& previous,
                                       Use use)
{
    const bool read = readSceneFromDisk(scene, name);
    const bool fallback = checkPresetExists(previous);
    if (read || !fallback) {
        try {
            use(scene, true);
            return;
        } catch (const Vorn::VornException&) {
            // Without a previous generation the failure is the caller's; the block stays.
            if (!fallback)
                throw;
        }
    }
    scene.removeAll();
    const bool readPrevious = readSceneFromDisk(scene, previous);
    // The previous generation becomes the current one before it is applied: applying may
    // save the settings, which rotates the generations again.
    presets::inTransaction(_storageProvider, [&] {
        _storageProvider->deleteDataBlock(name);
        _storageProvider->renameDataBlock(previous, name);
    });
    if (readPrevious)
        use(scene, false);
}

// --- Current and node settings -----------------------------------------------------------

void PresetStorage::getCurrentSettings()
{
    reportFailure("Getting Current Settings Failed: ", [&] {
        _currentPreset.removeAll();
        _currentPreset.setSVFilterFlags(Vorn::Scene::IN_CURRENT_FLAG, Vorn::Scene::SENSOR_FLAG);
        Vorn::VD& config = configVD();
        if (_nodeSettingsRecalled) {
            _nodeSettings.removeAll();
            _nodeSettings.setSVFilterFlags(Vorn::Scene::IN_CURRENT_FLAG, Vorn::Scene::SENSOR_FLAG);
            nodeVD().addToScene(_nodeSettings);
        }
        for (unsigned int id : _currentSettingsObjects)
            config.findChildObject(id, Admin)->addToScene(_currentPreset);
        for (unsigned int id : _sessionObjects)
            config.findChildObject(id, Admin)->addToScene(_currentPreset);
        for (const auto& entry : _sessionObjMap)
            config.findChildObject(entry.first, Admin)->addToScene(_currentPreset);
        _currentPreset[presets::VERSION_ADDRESS] = Vorn::ZynValue(presets::PRESET_VERSION);
    });
}

void PresetStorage::storeCurrentSettings(bool nodeSettings)
{
    reportFailure("Storing Current Preset Failed: ", [&] {
        getCurrentSettings();
        Vorn::traceOutput("storeCurrentSettings");
        const std::string path = presets::PRESET_FILES_PATH;
        // Node settings never stored are stored at once.
        if (!nodeSettings && _nodeSettingsRecalled && !_storageProvider->hasDataBlock(path + CURRENT_SETTINGS))
            nodeSettings = true;
        presets::inTransaction(_storageProvider, [&] {
            if (nodeSettings)
                rotateAndWrite(_nodeSettings, path + CURRENT_SETTINGS, path + CURRENT_PREV);
            rotateAndWrite(_currentPreset, currentSettingsName(CURRENT_PRESET), currentSettingsName(CURRENT_OLD));
        });
        // Node settings left out are stored by the next autosave.
        _settingsChanged = nodeSettings ? 0 : 1;
    });
}

void PresetStorage::storeNodeSettings()
{
    if (_currentSettingsEnabled && _configured)
        storeCurrentSettings(true);
}

void PresetStorage::recallNodeSettings()
{
    reportFailure("Recalling Node Preset Failed: ", [&] {
        _nodeSettingsRecalled = 0;
        _nodeSettings.removeAll();
        const std::string path = presets::PRESET_FILES_PATH;
        recallWithFallback(_nodeSettings, path + CURRENT_SETTINGS, path + CURRENT_PREV,
                           [&](Vorn::Scene& scene, bool) { applyScene(scene, [](auto&) { return true; }, false); });
        _settingsChanged = 0;
        _nodeSettingsRecalled = 1;
    });
}

void PresetStorage::recallCurrentSettings()
{
    reportFailure("Recalling Current Preset Failed: ", [&] {
        _currentPreset.removeAll();
        auto use = [&](Vorn::Scene& scene, bool convert) {
            if (convert) {
                try {
                    Vorn::traceOutput(Vorn::joined("Read Current Settings: ", scene.size()));
                    const float version = GetCurrentSettingsVersion(scene);
                    Vorn::traceOutput(Vorn::joined("Current Version detected as ", version));
                    if (version < 1.18f)
                        UpgradeCurrentSettings(scene);
                    else
                        Vorn::traceOutput("Skipping upgrade");
                } catch (const Vorn::VornException& e) {
                    Vorn::traceOutput(Vorn::joined("Exception: ", "Recalling Current Preset Failed: ", e.what()));
                    std::cout << "Reading old scene from disk..." << std::endl;
                    throw;
                }
            }
            applyScene(scene, [](auto&) { return true; }, false);
        };
        recallWithFallback(_currentPreset, currentSettingsName(CURRENT_PRESET), currentSettingsName(CURRENT_OLD), use);
        _settingsChanged = 0;
    });
}

void PresetStorage::configureCurrentSettings()
{
    reportFailure("Configuring Current Preset Settings Failed: ", [&] {
        Vorn::VD& config = configVD();
        Vorn::VD& node = nodeVD();
        _currentSettingsObjects.clear();
        for (const char* name : CURRENT_SETTINGS_OBJECT_NAMES) {
            Vorn::ZynObject* object = config.findChildObject(name, Admin, true);
            _currentSettingsObjects.push_back(object->getObjectId());
            auto* callback = new PresetStorageSVCallback(this);
            _objectCallbacks.push_back(callback);
            object->addCallback(callback);
        }
        auto* callback = new PresetStorageSVCallback(this);
        _objectCallbacks.push_back(callback);
        node.addCallback(callback);
    });
}

void PresetStorage::setCurrentSettingsEnabled(bool enable, bool nodeSettings)
{
    unsigned char on = getSVValue<unsigned char>(findSV("CurrentSettingsEnabled", Admin, true));
    if (enable && on) {
        _currentSettingsEnabled = 1;
        storeCurrentSettings(nodeSettings);
    } else {
        _currentSettingsEnabled = 0;
    }
}

void PresetStorage::disconnectConfiguration()
{
    // The configuration's own settings go with it; the node settings (the configuration
    // chosen among them) change with every switch and are left to the autosave (onTimeout).
    if (_currentSettingsEnabled && _settingsChanged && _configured)
        storeCurrentSettings(false);
    _configured = 0;
    setCurrentSettingsEnabled(false);
    while (!_objectCallbacks.empty()) {
        delete _objectCallbacks.back();
        _objectCallbacks.pop_back();
    }
    clearObjMaps(_sceneObjMap);
    _bassManager = nullptr;
}

// --- Binding -----------------------------------------------------------------------------

void PresetStorage::setCurrentConfiguration(unsigned int config)
{
    reportFailure("Setting Current Configuration Failed: ", [&] {
        _currentConfiguration = config;
        Vorn::VD& vd = configVD();
        _scenePresetsObject = vd.findChildObject("ScenePresets", Admin, true);
        _bassManager = vd.findChildObject("BassManager", Admin, true);
        _storeScenePresetId = _scenePresetsObject->findSV("StoreScenePreset", Admin, true);
        _recallScenePresetId = _scenePresetsObject->findSV("RecallScenePreset", Admin, true);
        _sceneChangedId = _scenePresetsObject->findSV("SceneChanged", Admin, true);
        _currentScenePresetId = _scenePresetsObject->findSV("CurrentScenePreset", Admin, true);
        // A callback left on an object of the same configuration goes first.
        delete _sceneCallback;
        _sceneCallback = new PresetSceneCallback(this);
        _scenePresetsObject->addCallback(_sceneCallback);
        configureScenePresets(_currentConfiguration);
        configureSessionPresets(_currentConfiguration);
        configureCurrentSettings();
        checkCreateDefaultPresets();
        recallCurrentSettings();
        _configured = 1;
        _switchedSinceAutosave = true;
        setCurrentSettingsEnabled(true, false);
        _settingsChanged = 1;
    });
}

void PresetStorage::configureScenePresets(unsigned int config)
{
    reportFailure("Configuring Scene Presets Failed: ", [&] {
        Vorn::VD& vd = configVD();
        clearObjMaps(_sceneObjMap);
        const unsigned int inputs = inputsPerConfig(config);
        for (const std::string& name : stripNames(config)) {
            Vorn::ZynObject* strip = vd.findChildObject(name, Admin, true);
            std::vector<unsigned short> ids;
            for (unsigned int j = 1; j <= inputs; ++j)
                ids.push_back(strip->findSV("Input_" + std::to_string(j) + "_MixLevel", Admin, true));
            _sceneObjMap[strip->getObjectId()] = ids;
            auto* callback = new PresetStorageSVCallback(this);
            _objectCallbacks.push_back(callback);
            strip->addCallback(callback);
        }
    });
}

void PresetStorage::configureSessionPresets(unsigned int config)
{
    reportFailure("Configuring Session Presets Failed: ", [&] {
        Vorn::VD& vd = configVD();
        _sessionObjects.clear();
        clearObjMaps(_sessionObjMap);
        if (config == 2 || config == 4 || config == 6)
            _sessionObjects.push_back(vd.findChildObject("TalentStrip_23_24", Admin, true)->getObjectId());
        const unsigned int mains = mainsPerConfig(config);
        for (const std::string& name : stripNames(config)) {
            Vorn::ZynObject* strip = vd.findChildObject(name, Admin, true);
            std::vector<unsigned short> ids { strip->findSV("SpeakerTuning", Admin, true) };
            if (isMainStrip(name))
                ids.push_back(strip->findSV("IsBassManaged", Admin, true));
            if (isSubStrip(name))
                for (unsigned int m = 1; m <= mains; ++m)
                    ids.push_back(strip->findSV("Main_" + std::to_string(m) + "_MixLevel", Admin, true));
            _sessionObjMap[strip->getObjectId()] = ids;
        }
        for (const char* name : SESSION_PRESET_OBJECT_NAMES) {
            Vorn::ZynObject* object = vd.findChildObject(name, Admin, true);
            _sessionObjects.push_back(object->getObjectId());
            auto* callback = new PresetStorageSVCallback(this);
            _objectCallbacks.push_back(callback);
            object->addCallback(callback);
        }
    });
}

void PresetStorage::checkCreateDefaultPresets()
{
    reportFailure("Creating Default Presets Failed: ", [&] {
        Vorn::traceOutput("checkCreateDefaultPresets");
        // All the missing presets are made in one write of the store.
        Vorn::BlockTransaction transaction(*checkedProvider());
        bool sessionCreated = false;
        bool sceneCreated = false;
        for (unsigned short s = 1; s <= 30; ++s) {
            if (!checkPresetExists(presets::sessionBlockName(_currentConfiguration, s))) {
                storeSessionPreset(s);
                sessionCreated = true;
            }
            // A missing scene is made in the session being checked, whichever is current.
            for (unsigned short k = 1; k <= 30; ++k) {
                if (!checkPresetExists(presets::sceneBlockName(_currentConfiguration, s, k))) {
                    reportFailure("Storing Scene Preset Failed: ", [&] { storeSceneIn(presets::sessionText(s), k); });
                    sceneCreated = true;
                }
            }
            if (sceneCreated)
                recallScenePreset(1);
        }
        if (sessionCreated)
            recallSessionPreset(1);
        transaction.commit();
        Vorn::traceOutput(Vorn::joined("checkCreateDefaultPresets", ":Exit"));
    });
}

// --- Scene presets -----------------------------------------------------------------------

void PresetStorage::storeScenePreset(unsigned short n)
{
    reportFailure("Storing Scene Preset Failed: ",
                  [&] { storeSceneIn(presets::sessionText(unitsOf(*this, _currentSessionPresetId)), n); });
}

void PresetStorage::storeSceneIn(const std::string& session, unsigned short n)
{
    presets::BusyScope busy(*this, nullptr);
    const std::string name = presets::sceneBlockName(_currentConfiguration, session, n);
    Vorn::Scene scene(name, n);
    scene.setSVFilterFlags(Vorn::Scene::IN_PRESET_FLAG, Vorn::Scene::SENSOR_FLAG);
    Vorn::VD& vd = configVD();
    addListed(vd, _sceneObjMap, scene);
    scene[presets::VERSION_ADDRESS] = Vorn::ZynValue(presets::PRESET_VERSION);
    if (!writeSceneToDisk(scene, name))
        throw Vorn::VornException("Scene preset not stored: " + name);
    // The current scene number belongs to the current session.
    if (_scenePresetsObject && session == presets::sessionText(unitsOf(*this, _currentSessionPresetId))) {
        _scenePresetsObject->setSVValue<unsigned short>(_currentScenePresetId, n);
        _scenePresetsObject->setSVValue<unsigned char>(_sceneChangedId, 0);
    }
}

void PresetStorage::recallScenePreset(unsigned short n)
{
    reportFailure("Recalling Scene Preset Failed: ", [&] {
        presets::BusyScope busy(*this, _bassManager);
        const std::string name = presets::sceneBlockName(
            _currentConfiguration, presets::sessionText(unitsOf(*this, _currentSessionPresetId)), n);
        Vorn::Scene scene(name, n);
        readSceneFromDisk(scene, name);
        applyScene(std::move(scene), [this](const Vorn::LocalSVAddress& a) { return isSceneMember(a); }, true);
        if (_scenePresetsObject) {
            _scenePresetsObject->setSVValue<unsigned short>(_currentScenePresetId, n);
            _scenePresetsObject->setSVValue<unsigned char>(_sceneChangedId, 0);
        }
        _settingsChanged = 1;
    });
}

void PresetStorage::copySceneBlock(const std::string& from, const std::string& to)
{
    std::vector<unsigned char> bytes;
    if (!presets::readBlock(*_storageProvider, from, bytes)) {
        _storageProvider->deleteDataBlock(to);
        if (_storageProvider->hasDataBlock(to))
            throw Vorn::VornException("Cannot delete block " + to);
        return;
    }
    if (!presets::writeBlock(*_storageProvider, to, bytes))
        throw Vorn::VornException("Cannot write block " + to);
}

void PresetStorage::moveScenePreset(unsigned short from, unsigned short to)
{
    std::cout << "moveScenePreset" << ":" << from << "->" << to << std::endl;
    if (from == to)
        return;
    Vorn::BlockTransaction transaction(*checkedProvider());
    const std::string session = presets::sessionText(unitsOf(*this, _currentSessionPresetId));
    auto block = [&](unsigned short k) { return presets::sceneBlockName(_currentConfiguration, session, k); };
    const unsigned short firstName = _scenePresetsObject->findSV("ScenePreset_1", Admin, true);
    auto nameSV = [&](unsigned short k) { return static_cast<unsigned short>(firstName + k - 1); };
    // The moving preset, as stored (or missing), and its name.
    std::vector<unsigned char> moving;
    const bool present = presets::readBlock(*_storageProvider, block(from), moving);
    const Vorn::ZynString movingName = _scenePresetsObject->getSVValue<Vorn::ZynString>(nameSV(from));
    auto shift = [&](unsigned short k, unsigned short source) {
        copySceneBlock(block(source), block(k));
        _scenePresetsObject->setSVValue<Vorn::ZynString>(
            nameSV(k), _scenePresetsObject->getSVValue<Vorn::ZynString>(nameSV(source)));
    };
    if (from < to)
        for (unsigned int k = from; k < to; ++k)
            shift(static_cast<unsigned short>(k), static_cast<unsigned short>(k + 1));
    else
        for (unsigned int k = from; k > to; --k)
            shift(static_cast<unsigned short>(k), static_cast<unsigned short>(k - 1));
    if (present) {
        if (!presets::writeBlock(*_storageProvider, block(to), moving))
            throw Vorn::VornException("Cannot write block " + block(to));
    } else {
        _storageProvider->deleteDataBlock(block(to));
    }
    _scenePresetsObject->setSVValue<Vorn::ZynString>(nameSV(to), movingName);
    transaction.commit();
}

void PresetStorage::copyScenes(unsigned short fromSession, unsigned short toSession)
{
    reportFailure("Copying Scene Preset Failed: ", [&] {
        presets::inTransaction(_storageProvider, [&] {
            std::vector<unsigned char> bytes;
            for (unsigned short k = 1; k <= 30; ++k) {
                const std::string from = presets::sceneBlockName(_currentConfiguration, fromSession, k);
                const std::string to = presets::sceneBlockName(_currentConfiguration, toSession, k);
                // A preset is copied as stored; a missing one becomes an empty scene.
                if (!presets::readBlock(*_storageProvider, from, bytes))
                    bytes = presets::encodeScene(Vorn::Scene("Temp", 0));
                if (!presets::writeBlock(*_storageProvider, to, bytes))
                    throw Vorn::VornException("Cannot write block " + to);
            }
        });
    });
}

// --- Session presets ---------------------------------------------------------------------

void PresetStorage::storeSessionPreset(unsigned short n)
{
    reportFailure("Storing Session Preset Failed: ", [&] {
        presets::BusyScope busy(*this, nullptr);
        // The session and the scenes it takes along are stored together.
        Vorn::BlockTransaction transaction(*checkedProvider());
        const std::string name = presets::sessionBlockName(_currentConfiguration, n);
        Vorn::Scene scene(name, n);
        scene.setSVFilterFlags(Vorn::Scene::IN_PRESET_FLAG, Vorn::Scene::SENSOR_FLAG);
        Vorn::VD& vd = configVD();
        for (unsigned int id : _sessionObjects)
            vd.findChildObject(id, Admin)->addToScene(scene);
        addListed(vd, _sessionObjMap, scene);
        scene[presets::VERSION_ADDRESS] = Vorn::ZynValue(presets::PRESET_VERSION);
        if (!writeSceneToDisk(scene, name))
            throw Vorn::VornException("Session preset not stored: " + name);
        const unsigned short current = getSVValue<unsigned short>(_currentSessionPresetId);
        if (current != n)
            copyScenes(current, n);
        transaction.commit();
        setSVValue<unsigned short>(_currentSessionPresetId, n);
        setSVValue<unsigned char>(_sessionChangedId, 0);
    });
}

void PresetStorage::recallSessionPreset(unsigned short n)
{
    reportFailure("Recalling Session Preset Failed: ", [&] {
        presets::BusyScope busy(*this, _bassManager);
        setSVValue<unsigned short>(_currentSessionPresetId, n);
        const std::string name = presets::sessionBlockName(_currentConfiguration, n);
        Vorn::Scene scene(name, n);
        const bool read = readSceneFromDisk(scene, name);
        if (static_cast<double>(GetSessionVersion(scene)) < 1.19) {
            UpgradeSession(scene);
            // Only a preset that was read is rewritten: a missing or damaged block stays as it is.
            if (read && !writeSceneToDisk(scene, name))
                throw Vorn::VornException("Session preset not stored: " + name);
        }
        applyScene(std::move(scene), [this](const Vorn::LocalSVAddress& a) { return isSessionMember(a); }, true);
        if (_scenePresetsObject) {
            const unsigned short scene = _scenePresetsObject->getSVValue<unsigned short>(_currentScenePresetId);
            _scenePresetsObject->setSVValue<unsigned short>(_recallScenePresetId, scene);
        }
        setSVValue<unsigned char>(_sessionChangedId, 0);
        _settingsChanged = 1;
    });
}

std::set<unsigned int> PresetStorage::sessionObjectTree()
{
    std::set<unsigned int> ids;
    Vorn::VD& vd = configVD();
    std::function<void(Vorn::ZynObject&)> add = [&](Vorn::ZynObject& object) {
        ids.insert(object.getObjectId());
        for (const auto& child : object.getChildren())
            add(*child.second);
    };
    for (unsigned int id : _sessionObjects)
        add(*vd.findChildObject(id, Admin));
    return ids;
}

bool PresetStorage::isSessionMember(const Vorn::LocalSVAddress& address)
{
    if (address == presets::VERSION_ADDRESS)
        return true;
    if (!_configured || !_scenePresetsObject)
        return false;
    Vorn::Node& node = *getDevice().getNode();
    if (address.vd != _scenePresetsObject->getLocalAddress().vd || !node.svExists(address, Admin))
        return false;
    Vorn::SVBase& sv = *node.findSV(address, Admin);
    if (!sv.isInPresets() || sv.isSensor())
        return false;
    if (listed(_sessionObjMap, address.object, address.svId))
        return true;
    return sessionObjectTree().count(address.object) != 0;
}

bool PresetStorage::isSceneMember(const Vorn::LocalSVAddress& address) const
{
    if (address == presets::VERSION_ADDRESS)
        return true;
    if (!_configured || !_scenePresetsObject || address.vd != _scenePresetsObject->getLocalAddress().vd)
        return false;
    return listed(_sceneObjMap, address.object, address.svId);
}

// --- Versions ----------------------------------------------------------------------------

float PresetStorage::GetCurrentSettingsVersion(const Vorn::Scene& scene)
{
    auto found = scene.find(presets::VERSION_ADDRESS);
    if (found != scene.end())
        return found->second.get<float>();
    Vorn::VD& vd = configVD();
    Vorn::LocalSVAddress probe(vd.getVDId(), vd.findChildObject("Sub_Strip_1", Admin, true)->getObjectId(), 270);
    return scene.count(probe) ? 1.18f : 1.13f;
}

float PresetStorage::GetSessionVersion(const Vorn::Scene& scene)
{
    auto found = scene.find(presets::VERSION_ADDRESS);
    if (found != scene.end())
        return found->second.get<float>();
    if (_currentConfiguration == 0)
        return 1.19f;
    Vorn::VD& vd = configVD();
    Vorn::ZynObject* eq = vd.findChildObject("UserEQ", Admin, true);
    const unsigned int channels = eq->getAttributeValue<unsigned char>(eq->findAttribute("NumChannels"));
    const unsigned short last = eq->findSV("Channel_" + std::to_string(channels) + "_Band_8_Type", Admin, true);
    return scene.count(Vorn::LocalSVAddress(vd.getVDId(), eq->getObjectId(), last)) ? 1.18f : 1.13f;
}

void PresetStorage::UpgradeSession(Vorn::Scene& scene)
{
    const float version = GetSessionVersion(scene);
    std::cout << "Upgrading Session from version " << version << " To " << presets::PRESET_VERSION << std::endl;
    scene[presets::VERSION_ADDRESS] = Vorn::ZynValue(presets::PRESET_VERSION);
    if (version < 1.18f) {
        std::cout << "Upgrading Session" << std::endl;
        Vorn::ZynObject* eq = configVD().findChildObject("UserEQ", Admin, true);
        const unsigned int channels = eq->getAttributeValue<unsigned char>(eq->findAttribute("NumChannels"));
        const unsigned short last = eq->findSV("Channel_" + std::to_string(channels) + "_Band_8_Type", Admin, true);
        UpConvertEQ(scene, eq->getLocalAddress(), last, static_cast<int>(8 * channels));
    }
}

void PresetStorage::UpgradeCurrentSettings(Vorn::Scene& scene)
{
    reportFailure("Upgrading Current Settings Failed: ", [&] {
        std::cout << "Upgrade Current Settings" << std::endl;
        const std::vector<std::string> strips = stripNames(_currentConfiguration);
        Vorn::VD& vd = configVD();
        for (const std::string& name : strips) {
            Vorn::ZynObject* strip = vd.findChildObject(name, Admin, true);
            UpConvertEQ(scene, strip->getLocalAddress(), strip->findSV("RoomEQ_Band_12_Type", Admin, true), 12);
        }
        Vorn::ZynObject* eq = vd.findChildObject("UserEQ", Admin, true);
        const unsigned short last = eq->findSV("Channel_" + std::to_string(strips.size()) + "_Band_8_Type", Admin, true);
        UpConvertEQ(scene, eq->getLocalAddress(), last, static_cast<int>(8 * strips.size()));
    });
}

void PresetStorage::UpConvertEQ(Vorn::Scene& scene, const Vorn::LocalObjectAddress& object, unsigned short last,
                                int bands)
{
    if (bands <= 0)
        return;
    for (int t = 0; t < bands; ++t) {
        for (int j = 0; j <= 4; ++j) {
            const auto source = static_cast<unsigned short>(last + 1 - bands - 5 * t - j);
            const auto destination = static_cast<unsigned short>(last - 6 * t - j);
            if (source == destination)
                continue;
            auto found = scene.find(Vorn::LocalSVAddress(object, source));
            if (found == scene.end())
                continue;
            Vorn::ZynValue value = found->second;
            scene.erase(found);
            scene[Vorn::LocalSVAddress(object, destination)] = value;
        }
    }
}
