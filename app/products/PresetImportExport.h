#pragma once
// The preset import/export object "PresetImportExport" (class 1923) of the node-manager
// virtual device: a control application backs up and restores a whole session (one session
// preset with its 30 scene presets) through big-block state variables.
//
// Export: setting "SessionPresetExport" to n copies the stored blocks of session n of the
// active configuration into "SessionPreset" and "ScenePreset_1" to "ScenePreset_30", byte
// for byte. Import: the application sets those 31 state variables, then
// "SessionPresetImport" to n. Every block is decoded and checked against the bound
// configuration before anything is stored: each entry must be a state variable of the
// configuration's session (or, for scenes, of its scene) members, or the version entry. A
// refused import stores nothing and reports why to the setter.
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/ZynObject.h"

#include <string>
#include <vector>

namespace Vorn {
class DataBlockProvider;
}
class PresetStorage;

class PresetImportExport : public Vorn::ZynObject {
public:
    static const char* const CLASS_NAME; // "PresetImportExport"

    explicit PresetImportExport(unsigned short classId);
    PresetImportExport(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                       const Vorn::ZynObjectStructureBase& structure);

    void init(const Vorn::ZynObjectSettings& settings) override;
    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;

    // The configuration store (set by the device manager at start-up).
    void setStorageProvider(Vorn::DataBlockProvider* provider) { _storageProvider = provider; }
    Vorn::DataBlockProvider* storageProvider() const { return _storageProvider; }

    void importSession(unsigned short n);
    void exportSession(unsigned short n);
    void exportScene(unsigned short k);
    void setNodeBusy(bool busy);

    // `stream` holds a big block at its read position; its bytes become block `name`.
    bool writeSceneToDisk(Vorn::ZynMemoryStream& stream, const std::string& name);
    // Appends block `name` to `stream` as a big block; nothing when there is none.
    bool readSceneFromDisk(Vorn::ZynMemoryStream& stream, const std::string& name);

    // Whether `bytes` are a preset block in the form the store writes whose every entry
    // passes `member`; `why` tells what is wrong otherwise.
    template <typename Member>
    static bool checkBlock(const std::vector<unsigned char>& bytes, Member member, std::string& why);

private:
    unsigned int configuration();
    PresetStorage& presetStore();
    Vorn::ZynBigBlock bigBlock(unsigned short id);

    Vorn::DataBlockProvider* _storageProvider = nullptr;
    unsigned short _sessionPresetImportId = 0;
    unsigned short _sessionPresetExportId = 0;
    unsigned short _sessionPresetId = 0;
    std::vector<unsigned short> _scenePresetIds;
};

#include "app/products/PresetBlocks.h"

template <typename Member>
bool PresetImportExport::checkBlock(const std::vector<unsigned char>& bytes, Member member, std::string& why)
{
    Vorn::Scene scene;
    if (!presets::decodeScene(bytes, scene, &why))
        return false;
    if (presets::encodeScene(scene) != bytes) {
        why = "not in the stored form";
        return false;
    }
    for (const auto& entry : scene) {
        if (entry.first == presets::VERSION_ADDRESS) {
            if (entry.second.getZynDataType() != Vorn::FLOAT32) {
                why = "version entry is not a FLOAT32";
                return false;
            }
            continue;
        }
        if (!member(entry.first)) {
            why = "entry " + std::to_string(entry.first.vd) + "." + std::to_string(entry.first.object) + "."
                + std::to_string(entry.first.svId) + " is not a member";
            return false;
        }
    }
    return true;
}
