#include "framework/scripting/ScriptedProcessingObjectFactory.h"

#include "framework/core/VornException.h"
#include "framework/scripting/ObjectScript.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/scripting/ScriptedProcessingObject.h"
#include "framework/structure/ZynObjectStructure.h"
#include "platform/core/Paths.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace Vorn {

// Not deleted by the object factory's shut-down: the default factory is a static object.
ScriptedProcessingObjectFactory::ScriptedProcessingObjectFactory()
    : ZynObjectFactory(false)
{
    // The registry must outlive the factory, whose destructor leaves it.
    getCreatorsMap();
}

ScriptedProcessingObjectFactory::~ScriptedProcessingObjectFactory()
{
    shutdown();
    auto& creators = getCreatorsMap();
    for (auto it = creators.begin(); it != creators.end();)
        it = it->second == this ? creators.erase(it) : std::next(it);
}

ScriptedProcessingObjectFactory* ScriptedProcessingObjectFactory::getDefaultFactory()
{
    static ScriptedProcessingObjectFactory factory;
    return &factory;
}

void ScriptedProcessingObjectFactory::addObjectScripts(unsigned short classId, const std::string& initScript,
                                                       const std::string& changeScript)
{
    if (initScript.empty() && changeScript.empty())
        return;
    std::string id = std::to_string(classId);
    std::string text = "RGM.AddObjectClass(" + id + ")\r\n";
    if (!initScript.empty())
        text += "RGM.ObjectClasses[" + id + "].init = " + initScript;
    // A function text ends in "end": without a break the next assignment would run into it.
    if (!initScript.empty() && !changeScript.empty())
        text += "\r\n";
    if (!changeScript.empty())
        text += "RGM.ObjectClasses[" + id + "].onSvChange = " + changeScript;
    addScript(classId, text);
}

void ScriptedProcessingObjectFactory::addScript(unsigned short classId, const std::string& text)
{
    getCreatorsMap()[classId] = this;
    ObjectScript* script = scriptFor(classId);
    if (script) {
        script->compileScript(text);
        return;
    }
    script = new ObjectScript(classId, ScriptManager::getScriptManager()->getVm());
    script->compileScript(text);
    scripts[classId] = script;
}

void ScriptedProcessingObjectFactory::addFile(unsigned short classId, const char* path)
{
    std::ifstream file(platform::hostPath(path ? path : ""), std::ios::binary | std::ios::ate);
    if (!path || !file) {
        std::printf("Unable to open file %s\n", path ? path : "");
        std::fflush(stdout);
        return;
    }
    std::streamoff size = file.tellg();
    if (size < 0)
        size = 0;
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    file.seekg(0);
    file.read(buffer.data(), size);
    file.close();
    addScript(classId, std::string(buffer.data()));
}

void ScriptedProcessingObjectFactory::removeScript(unsigned short classId)
{
    getCreatorsMap().erase(classId);
    auto it = scripts.find(classId);
    if (it == scripts.end())
        return;
    delete it->second;
    scripts.erase(it);
}

ObjectScript* ScriptedProcessingObjectFactory::scriptFor(unsigned short classId) const
{
    auto it = scripts.find(classId);
    return it == scripts.end() ? nullptr : it->second;
}

ObjectScript* ScriptedProcessingObjectFactory::getScript(unsigned short classId) const { return scriptFor(classId); }

ZynObject* ScriptedProcessingObjectFactory::create(unsigned int objectId, unsigned short classId,
                                                   const ZynString& name, const ZynObjectStructureBase& structure)
{
    ObjectScript* script = scriptFor(classId);
    if (!script)
        throw BadProcessingObjectTypeException(classId);
    return new ScriptedProcessingObject(objectId, classId, name, structure, script);
}

ZynObject* ScriptedProcessingObjectFactory::create(unsigned short classId)
{
    ObjectScript* script = scriptFor(classId);
    if (!script)
        throw BadProcessingObjectTypeException(classId);
    return new ScriptedProcessingObject(classId, script);
}

ZynObjectStructureBase* ScriptedProcessingObjectFactory::createStructure() { return new ZynObjectStructure(); }

void ScriptedProcessingObjectFactory::shutdown()
{
    for (auto& entry : scripts)
        delete entry.second;
    scripts.clear();
}

}
