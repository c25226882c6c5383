#include "framework/objects/ScriptManager.h"

namespace Vorn {

ZynValue ScriptVariableContext::getVariable(const ZynString&) { return ZynValue(ZynString("Variable Not Found!")); }
bool ScriptVariableContext::hasVariable(const ZynString&) { return false; }
ScriptVariableContext* ScriptVariableContext::getParentContext() { return nullptr; }

namespace {

class NoScriptManager : public ScriptManager {
public:
    double evaluate(const ZynString&, ScriptVariableContext*, double defaultValue) override { return defaultValue; }
    void objectDestroyed(ZynObject*) override {}
};

NoScriptManager noScripts;
ScriptManager* installed = nullptr;

}

ScriptManager* ScriptManager::getScriptManager() { return installed ? installed : &noScripts; }

void ScriptManager::setScriptManager(ScriptManager* manager) { installed = manager; }

}
