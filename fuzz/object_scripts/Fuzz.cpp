// Class scripts as a class file or a script file brings them: the text runs in the
// scripting machine's global environment (beside the global script), an object of the
// class is built, initialised and has its state variables changed, which calls the
// class's functions through the global script, and the class is removed again. The
// first byte chooses the source: even, the rest is the init script and the change
// script split at the first NUL byte; odd, the rest is a script file of the class. The
// machine starts afresh for every input; its instruction budget and memory ceiling are
// tighter than the unit's so that every input stays short, and the Lua stack must be
// empty after each one.
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/scripting/ScriptedProcessingObjectFactory.h"
#include "fuzz/Check.h"
#include "fuzz/TempRoot.h"
#include "platform/core/Paths.h"
#include "tests/framework/objects/Fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using fuzzcheck::check;
using namespace Vorn;

namespace {

constexpr unsigned short kClass = 500;

void prepareRoot()
{
    static bool done = false;
    if (done)
        return;
    std::filesystem::create_directories(fuzzcheck::temporaryRoot() + "/mnt/nandfs/classes");
    done = true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    prepareRoot();
    ScriptManager* manager = ScriptManager::getScriptManager();
    manager->startup();
    manager->getVm().setLimits(200000, 2u << 20);
    ScriptedProcessingObjectFactory& factory = *ScriptedProcessingObjectFactory::getDefaultFactory();

    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        const size_t split = text.find('\0');
        factory.addObjectScripts(kClass, text.substr(0, split), split == std::string::npos ? "" : text.substr(split + 1));
    } else {
        const char* const path = "/mnt/nandfs/classes/500.lua";
        std::ofstream(platform::hostPath(path), std::ios::binary | std::ios::trunc) << text;
        factory.addFile(kClass, path);
    }
    {
        test::Tree tree;
        ZynObject* object = ZynObjectFactory::createProcessingObject(9, kClass, "Scripted", test::stripClass());
        tree.main->addChildPO(object);
        object->init(ZynObjectSettings());
        for (unsigned short id : {1, 2, 3}) {
            if (SVBase* sv = object->findSV(id, Admin)) {
                sv->setValueFromUnits(id * 2.5, Admin, true);
                sv->getValueAsUnits(Admin, false);
            }
        }
        object->onSVChange(*object->findSV(1, Admin), false, Admin);
    }
    factory.removeScript(kClass);
    check(lua_gettop(manager->getVm()) == 0, "the Lua stack was left with values on it");
    return 0;
}
