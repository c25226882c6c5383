#pragma once
// The process's one Lua interpreter and its bridge to the object model: runs the
// bootstrap script, offers the host functions to scripts, evaluates the expressions of
// class definitions against a chain of variable contexts and tells the scripts of the
// processing objects they address.
#include "framework/core/Address.h"
#include "framework/objects/ScriptEngine.h"
#include "framework/scripting/LuaDebugger.h"
#include "framework/scripting/LuaScript.h"

#include <cstdint>
#include <map>

namespace Vorn {

class Node;
class SVBase;
class VD;

// The panic handler of the manager's state: does nothing, so the Lua library ends the
// process.
int luaPanic(lua_State* state);

class ScriptManager : public ScriptEngine {
public:
    using ObjectsMap = std::map<uint32_t, ZynObject*>;

    // The single instance, built on first use and installed as the object model's
    // script engine; destroyed at process exit.
    static ScriptManager* getScriptManager();
    // Makes framework start-up and shut-down start and stop the manager; done before main
    // in every program linking scripting.
    static void registerFrameworkService();

    void startup();
    void shutdown();
    CLuaVirtualMachine& getVm() { return vm; }
    CLuaDebugger* getDebugger() const { return debugger; }
    // Script id to object, for every scripted object alive and every object a script found.
    ObjectsMap& getObjectsMap() { return objects; }

    double evaluate(const ZynString& expression, ScriptVariableContext* context, double defaultValue) override;
    void evaluate(const ZynString& expression, ScriptVariableContext* context, ZynString& result) override;
    bool evaluate(const ZynString& expression, ScriptVariableContext* context, ZynString& textResult,
                  double& numberResult) override;
    double evaluate(const ZynString& expression, double defaultValue);
    void objectCreated(ZynObject* object, bool scripted) override;
    void objectDestroyed(ZynObject* object) override;
    // Runs the script events registered for a state variable of a known object.
    void onSvChange(VD* vd, ZynObject* object, SVBase* sv, const GlobalAddress& origin);

    // The script id of an object, drawn when it has none yet: unique among the objects
    // the manager knows, never 0.
    uint32_t scriptIdOf(ZynObject* object);
    // The script id of a known object, or 0.
    uint32_t findScriptId(ZynObject* object) const;

    void setContext(ScriptVariableContext* context);
    void setNode(Node* node);
    static ScriptVariableContext* getContext(lua_State* state);
    static Node* getNode(lua_State* state);

    // Host functions CgetVariable, CfindPO and Cprint.
    static int LuaGetVariable(lua_State* state);
    static int LuaFindPO(lua_State* state);
    static int LuaPrint(lua_State* state);

    // The bootstrap script run by startup.
    static const char* const _global_script;

    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;
    ~ScriptManager() override;

private:
    ScriptManager();
    // Loads and runs "setfenv(1, RGM.ExpressionEnvironment)\n<prefix><expression><suffix>"
    // with the context stored; true when it ran and left a value on top.
    bool runExpression(const ZynString& expression, ScriptVariableContext* context, bool parenthesised);
    // Calls RGM[name] with the numbers, no results, when it is a function.
    void callGlobalScript(const char* name, double first, const double* second);

    CLuaVirtualMachine vm;
    CLuaDebugger* debugger = nullptr;
    ObjectsMap objects;
    std::map<ZynObject*, uint32_t> ids;
    uint32_t lastId = 0;
};

}
