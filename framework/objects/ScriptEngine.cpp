#include "framework/objects/ScriptEngine.h"

namespace Vorn {

ZynValue ScriptVariableContext::getVariable(const ZynString&) { return ZynValue(ZynString("Variable Not Found!")); }
bool ScriptVariableContext::hasVariable(const ZynString&) { return false; }
ScriptVariableContext* ScriptVariableContext::getParentContext() { return nullptr; }

namespace {

class NoScriptEngine : public ScriptEngine {
public:
    double evaluate(const ZynString&, ScriptVariableContext*, double defaultValue) override { return defaultValue; }
    void evaluate(const ZynString&, ScriptVariableContext*, ZynString&) override {}
    bool evaluate(const ZynString&, ScriptVariableContext*, ZynString&, double&) override { return false; }
    void objectCreated(ZynObject*, bool) override {}
    void objectDestroyed(ZynObject*) override {}
};

NoScriptEngine noScripts;
ScriptEngine* installed = nullptr;

}

ScriptEngine* ScriptEngine::getScriptEngine() { return installed ? installed : &noScripts; }

void ScriptEngine::setScriptEngine(ScriptEngine* engine) { installed = engine; }

}
