#pragma once
// The preset store: the object "Presets" (class 1920) of the node-manager virtual device.
//
// It lives as long as the node and is bound to one speaker configuration after the other.
// In the configuration store it keeps the node settings (the InCurrent state variables of
// virtual device 0 and everything in it), the current settings of each configuration (those
// of the configuration's current-settings and session objects), and 30 session presets of
// 30 scene presets each per configuration (PresetBlocks.h gives the block names and
// format). It follows changes through object callbacks, saves the current and node settings
// every 5 s while they differ from what is stored, and serves the commands of its own state
// variables and of the configuration's "ScenePresets" object.
//
// Settings are saved so that a process killed at any point leaves a readable generation:
// in a transactional store the block stored moves to the previous name and the new one takes
// its place in one transaction; in another, the new block is written under a temporary name,
// then the generations are rotated by renames. A missing or undecodable current block is
// recalled from the previous one.
#include "app/products/ProductObjects.h"
#include "framework/core/Dispatcher.h"
#include "framework/objects/ObjectCallback.h"
#include "framework/objects/Scene.h"
#include "framework/objects/ZynObject.h"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Vorn {
class DataBlockProvider;
class VD;
}
class PresetStorage;

// Tells the store of every change of the object it is registered on (and, on a virtual
// device, of the objects inside it).
class PresetStorageSVCallback : public Vorn::ObjectCallback {
public:
    explicit PresetStorageSVCallback(PresetStorage* owner);
    void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    Vorn::ObjectCallbackOwner* getOwner() override;

private:
    PresetStorage* owner;
};

// The scene commands of "ScenePresets".
class PresetSceneCallback : public Vorn::ObjectCallback {
public:
    explicit PresetSceneCallback(PresetStorage* owner);
    void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    Vorn::ObjectCallbackOwner* getOwner() override;

private:
    PresetStorage* owner;
};

class PresetStorage;
// The autosave tick, every 5000 ms on the main thread.
using PresetTimer = products::ProductTimer<PresetStorage>;

class PresetStorage : public Vorn::ZynObject, public Vorn::ObjectCallbackOwner {
public:
    using ObjMap = std::map<unsigned int, std::vector<unsigned short>>;

    static const char* const CURRENT_SETTINGS_OBJECT_NAMES[5];
    static const char* const SESSION_PRESET_OBJECT_NAMES[5];
    static constexpr unsigned int AUTOSAVE_PERIOD_MS = 5000;

    explicit PresetStorage(unsigned short classId);
    PresetStorage(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                  const Vorn::ZynObjectStructureBase& structure);
    ~PresetStorage() override;

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    void destroyCallback(Vorn::ObjectCallback* callback) override;

    // --- Start-up and binding ---
    void setDispatcher(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher);
    void configure(Vorn::DataBlockProvider* provider);
    void setCurrentConfiguration(unsigned int config);
    void disconnectConfiguration();
    void configureScenePresets(unsigned int config);
    void configureSessionPresets(unsigned int config);
    void configureCurrentSettings();
    void checkCreateDefaultPresets();

    // --- Current and node settings ---
    void getCurrentSettings();
    // `nodeSettings` false: the current settings alone (the node settings at the next autosave).
    void storeCurrentSettings(bool nodeSettings = true);
    // The node settings (with the current settings) now, while a configuration is bound and
    // its settings are kept: for a switch that stays, what the autosave would store later.
    void storeNodeSettings();
    void recallNodeSettings();
    void recallCurrentSettings();
    void setCurrentSettingsEnabled(bool enable, bool nodeSettings = true);
    void onTimeout();

    // --- Change tracking ---
    void callback(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin);
    void sceneObjectcallback(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin);

    // --- Scene and session presets ---
    void storeScenePreset(unsigned short n);
    void recallScenePreset(unsigned short n);
    void moveScenePreset(unsigned short from, unsigned short to);
    void copyScenes(unsigned short fromSession, unsigned short toSession);
    void storeSessionPreset(unsigned short n);
    void recallSessionPreset(unsigned short n);

    // --- Versions ---
    float GetCurrentSettingsVersion(const Vorn::Scene& scene);
    float GetSessionVersion(const Vorn::Scene& scene);
    void UpgradeCurrentSettings(Vorn::Scene& scene);
    void UpgradeSession(Vorn::Scene& scene);
    static void UpConvertEQ(Vorn::Scene& scene, const Vorn::LocalObjectAddress& object, unsigned short last, int bands);

    // --- Blocks ---
    // True when the block was written / read and decoded; failures are also printed.
    bool writeSceneToDisk(const Vorn::Scene& scene, const std::string& name);
    bool readSceneFromDisk(Vorn::Scene& scene, const std::string& name);
    bool checkPresetExists(const std::string& name);

    // Whether an entry of a stored preset belongs to the bound configuration's sessions or
    // scenes (the version entry counts as a member of both). False while unbound.
    bool isSessionMember(const Vorn::LocalSVAddress& address);
    bool isSceneMember(const Vorn::LocalSVAddress& address) const;

    void setNodeBusy(bool busy);
    static bool isMainStrip(const std::string& name);
    static bool isSubStrip(const std::string& name);
    static void clearObjMaps(ObjMap& objMap);
    // The strips of a configuration in table order (none for 0 or above 6), and its counts.
    static std::vector<std::string> stripNames(unsigned int config);
    static unsigned int mainsPerConfig(unsigned int config);
    static unsigned int inputsPerConfig(unsigned int config);

    // --- State, for the device manager and tests ---
    bool isConfigured() const { return _configured != 0; }
    bool settingsChanged() const { return _settingsChanged != 0; }
    bool currentSettingsEnabled() const { return _currentSettingsEnabled != 0; }
    bool nodeSettingsRecalled() const { return _nodeSettingsRecalled != 0; }
    unsigned int currentConfiguration() const { return _currentConfiguration; }
    Vorn::DataBlockProvider* storageProvider() const { return _storageProvider; }
    const Vorn::Scene& currentPreset() const { return _currentPreset; }
    const Vorn::Scene& nodeSettings() const { return _nodeSettings; }
    const std::vector<unsigned int>& currentSettingsObjects() const { return _currentSettingsObjects; }
    const std::vector<unsigned int>& sessionObjects() const { return _sessionObjects; }
    const ObjMap& sceneObjMap() const { return _sceneObjMap; }
    const ObjMap& sessionObjMap() const { return _sessionObjMap; }
    size_t objectCallbackCount() const { return _objectCallbacks.size(); }
    PresetTimer* presetTimer() const { return _presetTimer.get(); }
    // The node's current session ("CurrentSessionPreset").
    unsigned short currentSession();

private:
    Vorn::VD& configVD();
    // The configuration store; VornException when there is none yet.
    Vorn::DataBlockProvider* checkedProvider();
    Vorn::VD& nodeVD();
    std::string currentSettingsName(const char* leaf) const;
    // Stores scene n of `session` (the current one unless given).
    void storeSceneIn(const std::string& session, unsigned short n);
    // Applies a stored scene: every entry that passes `member` and names a live state variable,
    // with notification; with `validation` off the node's validation is suspended meanwhile.
    // Entries that do not resolve or whose set fails are skipped. The scene is walked as
    // given here: a set may rebuild a scene the store keeps, so one of those comes as a copy.
    template <typename Member>
    void applyScene(Vorn::Scene scene, Member member, bool validation);
    // Writes `scene` as `name` through a temporary block, keeping the block stored before
    // under `previous`. Throws when a step fails; the last saved generation stays readable.
    void rotateAndWrite(const Vorn::Scene& scene, const std::string& name, const std::string& previous);
    // Recalls `name`, or when it is missing or undecodable (or `use` fails) `previous`, which
    // then takes the current name.
    template <typename Use>
    void recallWithFallback(Vorn::Scene& scene, const std::string& name, const std::string& previous, Use use);
    void copySceneBlock(const std::string& from, const std::string& to);
    std::set<unsigned int> sessionObjectTree();

    std::vector<PresetStorageSVCallback*> _nodeCallbacks;
    std::vector<PresetStorageSVCallback*> _objectCallbacks;
    PresetSceneCallback* _sceneCallback = nullptr;
    unsigned int _settingsChanged = 0;
    // A configuration was bound since the last autosave: the node settings wait for the next.
    bool _switchedSinceAutosave = false;
    unsigned int _configured = 0;
    unsigned int _currentSettingsEnabled = 0;
    unsigned int _nodeSettingsRecalled = 0;
    unsigned int _currentConfiguration = 0;
    Vorn::DataBlockProvider* _storageProvider = nullptr;
    Vorn::Scene _currentPreset { "CurrentPreset", 1 };
    Vorn::Scene _nodeSettings { "NodeSettings", 2 };
    Vorn::ZynObject* _scenePresetsObject = nullptr;
    Vorn::ZynObject* _bassManager = nullptr;
    unsigned short _storeSessionPresetId = 0;
    unsigned short _storeScenePresetId = 0;
    unsigned short _recallSessionPresetId = 0;
    unsigned short _recallScenePresetId = 0;
    unsigned short _sessionChangedId = 0;
    unsigned short _sceneChangedId = 0;
    unsigned short _currentSessionPresetId = 0;
    unsigned short _currentScenePresetId = 0;
    std::vector<unsigned int> _currentSettingsObjects;
    std::vector<unsigned int> _sessionObjects;
    ObjMap _sceneObjMap;
    ObjMap _sessionObjMap;
    std::unique_ptr<PresetTimer> _presetTimer;
};
