#pragma once
// Builds the objects of every class that carries a Lua change script as scripted
// processing objects, and owns the class scripts.
#include "framework/objects/ZynObjectFactory.h"

#include <map>
#include <string>

namespace Vorn {

class ObjectScript;

class ScriptedProcessingObjectFactory : public ZynObjectFactory {
public:
    ScriptedProcessingObjectFactory();
    ScriptedProcessingObjectFactory(const ScriptedProcessingObjectFactory&) = delete;
    ScriptedProcessingObjectFactory& operator=(const ScriptedProcessingObjectFactory&) = delete;
    // Deletes the class scripts and leaves the object model's registry.
    ~ScriptedProcessingObjectFactory() override;

    // The process-wide factory used by the class-file parser.
    static ScriptedProcessingObjectFactory* getDefaultFactory();

    // Builds "RGM.AddObjectClass(<id>)\r\n" followed by the init and change assignments
    // and adds it; two empty scripts add nothing.
    void addObjectScripts(unsigned short classId, const std::string& initScript, const std::string& changeScript);
    // Becomes the creator of the class and compiles the text as its script (again, when
    // the class has one).
    void addScript(unsigned short classId, const std::string& text);
    void addFile(unsigned short classId, const char* path);
    void removeScript(unsigned short classId);

    ZynObject* create(unsigned int objectId, unsigned short classId, const ZynString& name,
                      const ZynObjectStructureBase& structure) override;
    ZynObject* create(unsigned short classId) override;
    // A new, empty class structure, owned by the caller.
    ZynObjectStructureBase* createStructure() override;

    void shutdown();
    ObjectScript* getScript(unsigned short classId) const;

private:
    ObjectScript* scriptFor(unsigned short classId) const;

    std::map<unsigned short, ObjectScript*> scripts;
};

}
