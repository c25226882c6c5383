#include "app/products/PresetImportExport.h"

#include "app/products/PresetStorage.h"
#include "framework/core/ZynBlock.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/storage/Storage.h"

#include <iostream>

using Vorn::Admin;
using presets::reportFailure;

const char* const PresetImportExport::CLASS_NAME = "PresetImportExport";

PresetImportExport::PresetImportExport(unsigned short classId)
    : Vorn::ZynObject(classId)
{
}

PresetImportExport::PresetImportExport(unsigned int objectId, unsigned short classId, const Vorn::ZynString& name,
                                       const Vorn::ZynObjectStructureBase& structure)
    : Vorn::ZynObject(objectId, classId, name, structure)
{
}

void PresetImportExport::init(const Vorn::ZynObjectSettings& settings)
{
    reportFailure("PresetImportExport::onSVChange: ", [&] {
        Vorn::ZynObject::init(settings);
        getDevice().getNode()->findVD("Node", Admin, true);
        _sessionPresetImportId = findSV("SessionPresetImport", Admin, true);
        _sessionPresetExportId = findSV("SessionPresetExport", Admin, true);
        _sessionPresetId = findSV("SessionPreset", Admin, true);
        _scenePresetIds.clear();
        for (int k = 1; k <= 30; ++k)
            _scenePresetIds.push_back(findSV("ScenePreset_" + std::to_string(k), Admin, true));
    });
}

void PresetImportExport::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    Vorn::ZynObject::onSVChange(sv, changed, origin);
    reportFailure("PresetImportExport::onSVChange: ", [&] {
        const unsigned short id = sv.getId();
        if (id != _sessionPresetImportId && id != _sessionPresetExportId)
            return;
        const double value = sv.getValueAsUnits(Admin, false);
        if (value == 0.0)
            return;
        if (id == _sessionPresetImportId)
            importSession(presets::presetNumber(value));
        else
            exportSession(presets::presetNumber(value));
    });
}

void PresetImportExport::setNodeBusy(bool busy)
{
    presets::setNodeBusy(*this, busy);
}

unsigned int PresetImportExport::configuration()
{
    Vorn::VD* node = getDevice().getNode()->findVD("Node", Admin, true);
    const double value = node->findSV(node->findSV("Configuration", Admin, true), Admin)->getValueAsUnits(Admin, false);
    return value > 0.0 ? static_cast<unsigned int>(value) : 0;
}

PresetStorage& PresetImportExport::presetStore()
{
    auto* store = dynamic_cast<PresetStorage*>(getDevice().getNode()->getNodeManagerVD()->findChildObject(
        "Presets", Admin, true));
    if (!store)
        throw Vorn::VornException("No preset store");
    return *store;
}

Vorn::ZynBigBlock PresetImportExport::bigBlock(unsigned short id)
{
    return getSVValue<Vorn::ZynBigBlock>(id);
}

void PresetImportExport::importSession(unsigned short n)
{
    presets::BusyScope busy(*this, nullptr);
    if (!_storageProvider)
        throw Vorn::VornException("No configuration store");
    const unsigned int c = configuration();
    PresetStorage& store = presetStore();
    if (!store.isConfigured() || store.currentConfiguration() != c)
        throw Vorn::VornException("Session import refused: configuration " + std::to_string(c) + " is not bound");
    // Every block is checked before the first is stored.
    std::vector<std::pair<std::string, std::vector<unsigned char>>> blocks;
    std::string why;
    auto take = [&](unsigned short id, const std::string& name, auto member) {
        const Vorn::ZynBigBlock value = bigBlock(id);
        std::vector<unsigned char> bytes(value.begin(), value.end());
        if (!checkBlock(bytes, member, why))
            throw Vorn::VornException("Session import refused: " + name + ": " + why);
        blocks.emplace_back(name, std::move(bytes));
    };
    take(_sessionPresetId, presets::sessionBlockName(c, n),
         [&](const Vorn::LocalSVAddress& a) { return store.isSessionMember(a); });
    for (unsigned short k = 1; k <= 30; ++k)
        take(_scenePresetIds[k - 1], presets::sceneBlockName(c, n, k),
             [&](const Vorn::LocalSVAddress& a) { return store.isSceneMember(a); });
    presets::inTransaction(_storageProvider, [&] {
        for (const auto& block : blocks)
            if (!presets::writeBlock(*_storageProvider, block.first, block.second))
                throw Vorn::VornException("Cannot write block " + block.first);
    });
    setSVValue<unsigned short>(_sessionPresetImportId, 0);
}

void PresetImportExport::exportSession(unsigned short n)
{
    presets::BusyScope busy(*this, nullptr);
    Vorn::ZynMemoryStream stream(100);
    readSceneFromDisk(stream, presets::sessionBlockName(configuration(), n));
    Vorn::ZynBigBlock block;
    stream.readZynBigBlock(block);
    setSVValue<Vorn::ZynBigBlock>(_sessionPresetId, block);
    for (unsigned short k = 1; k <= 30; ++k)
        exportScene(k);
    setSVValue<unsigned short>(_sessionPresetExportId, 0);
}

void PresetImportExport::exportScene(unsigned short k)
{
    const std::string session = presets::sessionText(findSV(_sessionPresetExportId, Admin)->getValueAsUnits(Admin, false));
    Vorn::ZynMemoryStream stream(100);
    readSceneFromDisk(stream, presets::sceneBlockName(configuration(), session, k));
    Vorn::ZynBigBlock block;
    stream.readZynBigBlock(block);
    setSVValue<Vorn::ZynBigBlock>(_scenePresetIds.at(k - 1), block);
}

bool PresetImportExport::writeSceneToDisk(Vorn::ZynMemoryStream& stream, const std::string& name)
{
    Vorn::ZynBigBlock block;
    try {
        stream.readZynBigBlock(block);
    } catch (const Vorn::VornException& e) {
        std::cout << "Exception storing preset" << std::endl << e.what() << std::endl;
        return false;
    }
    return presets::storePreset(_storageProvider, name, std::vector<unsigned char>(block.begin(), block.end()));
}

bool PresetImportExport::readSceneFromDisk(Vorn::ZynMemoryStream& stream, const std::string& name)
{
    std::vector<unsigned char> bytes;
    if (!presets::loadPreset(_storageProvider, name, bytes))
        return false;
    stream.writeZynBigBlock(Vorn::ZynBigBlock::fromData(bytes.data(), static_cast<unsigned int>(bytes.size())));
    return true;
}
