#include "framework/scripting/ScriptManager.h"

#include "framework/core/ZynDataType.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "framework/scripting/HostFunction.h"
#include "framework/scripting/ObjectScript.h"

#include <cstdio>
#include <string>

namespace Vorn {

namespace {

const char* const CONTEXT_KEY = "__context__";
const char* const NODE_KEY = "__node__";

// RGM[key] = value for a light user data, without metamethods; nothing when RGM is no
// table.
void storeScriptPointer(lua_State* state, const char* key, void* value)
{
    lua_checkstack(state, 4);
    lua_pushstring(state, "RGM");
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (lua_istable(state, -1)) {
        lua_pushstring(state, key);
        lua_pushlightuserdata(state, value);
        lua_rawset(state, -3);
    }
    lua_pop(state, 1);
}

void* readScriptPointer(lua_State* state, const char* key)
{
    pushGlobalScriptField(state, key);
    void* value = lua_touserdata(state, -1);
    lua_pop(state, 1);
    return value;
}

int gcStep(lua_State* state)
{
    lua_gc(state, LUA_GCSTEP, 1);
    return 0;
}

// One small collection step, protected: a finaliser that raises cannot reach the panic
// handler. Whatever it raised is left on the stack for the caller's guard to remove.
void collectStep(lua_State* state) { lua_cpcall(state, gcStep, nullptr); }

int registerHostFunctions(lua_State* state)
{
    lua_register(state, "CsetSv", ObjectScript::LuaSetSV);
    lua_register(state, "CenableSv", ObjectScript::LuaEnableSV);
    lua_register(state, "CgetSv", ObjectScript::LuaGetSV);
    lua_register(state, "CsetParameter", ObjectScript::LuaSetParameter);
    lua_register(state, "CgetParameter", ObjectScript::LuaGetParameter);
    lua_register(state, "CstartSensorRead", ObjectScript::LuaStartSensorParameterRead);
    lua_register(state, "Cbind", ObjectScript::LuaBind);
    lua_register(state, "CfindPO", ScriptManager::LuaFindPO);
    lua_register(state, "CgetVariable", ScriptManager::LuaGetVariable);
    lua_register(state, "Cprint", ScriptManager::LuaPrint);
    return 0;
}

// Puts the context of the evaluation in progress back to the one before it when the
// evaluation ends, so a nested evaluation hands the outer one its context again and no
// context outlives the evaluation it was given to.
class ContextScope {
public:
    ContextScope(ScriptManager& manager, ScriptVariableContext* context)
        : manager(manager)
        , previous(ScriptManager::getContext(manager.getVm()))
    {
        manager.setContext(context);
    }
    ~ContextScope() { manager.setContext(previous); }

private:
    ScriptManager& manager;
    ScriptVariableContext* previous;
};

}

int luaPanic(lua_State*) { return 0; }

ScriptManager::ScriptManager() { ScriptEngine::setScriptEngine(this); }

ScriptManager::~ScriptManager()
{
    if (ScriptEngine::getScriptEngine() == this)
        ScriptEngine::setScriptEngine(nullptr);
    vm.fDestroyVM();
    delete debugger;
    debugger = nullptr;
    objects.clear();
    ids.clear();
}

ScriptManager* ScriptManager::getScriptManager()
{
    static ScriptManager manager;
    return &manager;
}

void ScriptManager::registerFrameworkService()
{
    setFrameworkService(
        FrameworkService::ScriptManager, [] { getScriptManager()->startup(); },
        [] { getScriptManager()->shutdown(); });
}

namespace {
[[maybe_unused]] const bool scriptService = (ScriptManager::registerFrameworkService(), true);
}

void ScriptManager::startup()
{
    if (!vm.fInitialiseVM())
        return;
    lua_State* state = vm.getState();
    lua_atpanic(state, luaPanic);
    if (!debugger)
        debugger = new CLuaDebugger(vm);
    else
        vm.setDebugger(debugger);
    if (lua_cpcall(state, registerHostFunctions, nullptr) != 0) {
        lua_settop(state, 0);
        return;
    }
    {
        CLuaRestoreStack restore(vm);
        std::string script(_global_script);
        if (vm.fRunBuffer(reinterpret_cast<const unsigned char*>(script.data()),
                          static_cast<unsigned int>(script.size()), "GlobalScript.lua")) {
            std::printf("Global script compiled ok! \n");
            std::fflush(stdout);
        }
    }
    storeScriptPointer(state, NODE_KEY, nullptr);
}

void ScriptManager::shutdown() {}

void ScriptManager::setContext(ScriptVariableContext* context)
{
    if (vm.fOk())
        storeScriptPointer(vm, CONTEXT_KEY, context);
}

void ScriptManager::setNode(Node* node)
{
    if (vm.fOk())
        storeScriptPointer(vm, NODE_KEY, node);
}

ScriptVariableContext* ScriptManager::getContext(lua_State* state)
{
    return state ? static_cast<ScriptVariableContext*>(readScriptPointer(state, CONTEXT_KEY)) : nullptr;
}

Node* ScriptManager::getNode(lua_State* state)
{
    return state ? static_cast<Node*>(readScriptPointer(state, NODE_KEY)) : nullptr;
}

bool ScriptManager::runExpression(const ZynString& expression, ScriptVariableContext* context, bool parenthesised)
{
    lua_State* state = vm.getState();
    int base = lua_gettop(state);
    std::string text = "setfenv(1, RGM.ExpressionEnvironment)\n";
    text += parenthesised ? "return (" : "return ";
    text += expression;
    if (parenthesised)
        text += ")";
    ContextScope scope(*this, context);
    if (!vm.fRunBuffer(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()),
                       nullptr))
        return false;
    // A chunk that returned nothing has no value of its own on top.
    return lua_gettop(state) > base;
}

double ScriptManager::evaluate(const ZynString& expression, ScriptVariableContext* context, double defaultValue)
{
    if (!vm.fOk())
        return defaultValue;
    CLuaRestoreStack restore(vm);
    collectStep(vm);
    if (!runExpression(expression, context, false))
        return defaultValue;
    switch (lua_type(vm, -1)) {
    case LUA_TNUMBER:
        return lua_tonumber(vm, -1);
    case LUA_TSTRING:
        return lua_isnumber(vm, -1) ? lua_tonumber(vm, -1) : defaultValue;
    case LUA_TBOOLEAN:
        return lua_toboolean(vm, -1) ? 1.0 : 0.0;
    default:
        return defaultValue;
    }
}

void ScriptManager::evaluate(const ZynString& expression, ScriptVariableContext* context, ZynString& result)
{
    if (!vm.fOk())
        return;
    CLuaRestoreStack restore(vm);
    collectStep(vm);
    if (!runExpression(expression, context, true))
        return;
    size_t length = 0;
    switch (lua_type(vm, -1)) {
    case LUA_TNUMBER:
    case LUA_TSTRING: {
        const char* text = lua_tolstring(vm, -1, &length);
        result = ZynString(text, length);
        break;
    }
    case LUA_TBOOLEAN:
        // Lua's own text for a boolean.
        result = lua_toboolean(vm, -1) ? "true" : "false";
        break;
    default:
        break;
    }
}

bool ScriptManager::evaluate(const ZynString& expression, ScriptVariableContext* context, ZynString& textResult,
                             double& numberResult)
{
    if (!vm.fOk())
        return false;
    CLuaRestoreStack restore(vm);
    collectStep(vm);
    if (!runExpression(expression, context, true))
        return false;
    size_t length = 0;
    switch (lua_type(vm, -1)) {
    case LUA_TSTRING: {
        const char* text = lua_tolstring(vm, -1, &length);
        textResult = ZynString(text, length);
        return false;
    }
    case LUA_TNUMBER:
        numberResult = lua_tonumber(vm, -1);
        return true;
    case LUA_TBOOLEAN:
        numberResult = lua_toboolean(vm, -1) ? 1.0 : 0.0;
        return true;
    default:
        return false;
    }
}

double ScriptManager::evaluate(const ZynString& expression, double defaultValue)
{
    return evaluate(expression, nullptr, defaultValue);
}

uint32_t ScriptManager::findScriptId(ZynObject* object) const
{
    auto it = ids.find(object);
    return it == ids.end() ? 0 : it->second;
}

uint32_t ScriptManager::scriptIdOf(ZynObject* object)
{
    uint32_t id = findScriptId(object);
    if (id != 0)
        return id;
    do {
        ++lastId;
    } while (lastId == 0 || objects.count(lastId) != 0);
    ids[object] = lastId;
    objects[lastId] = object;
    return lastId;
}

// Script ids travel to Lua as their 32 bits read as a signed integer.
static double scriptIdNumber(uint32_t id) { return static_cast<double>(static_cast<int32_t>(id)); }

void ScriptManager::callGlobalScript(const char* name, double first, const double* second)
{
    if (!vm.fOk())
        return;
    CLuaRestoreStack restore(vm);
    pushGlobalScriptField(vm, name);
    if (!lua_isfunction(vm, -1))
        return;
    lua_checkstack(vm, 2);
    lua_pushnumber(vm, first);
    if (second)
        lua_pushnumber(vm, *second);
    vm.fCallFunction(second ? 2 : 1, 0);
}

void ScriptManager::objectCreated(ZynObject* object, bool scripted)
{
    if (!object)
        return;
    uint32_t id = scriptIdOf(object);
    double idNumber = scriptIdNumber(id);
    callGlobalScript(scripted ? "AddScriptedObject" : "AddObject", object->getClassId(), &idNumber);
}

void ScriptManager::objectDestroyed(ZynObject* object)
{
    auto it = ids.find(object);
    if (it == ids.end())
        return;
    uint32_t id = it->second;
    ids.erase(it);
    objects.erase(id);
    callGlobalScript("RemoveObject", scriptIdNumber(id), nullptr);
}

void ScriptManager::onSvChange(VD*, ZynObject* object, SVBase* sv, const GlobalAddress&)
{
    if (!object || !sv || sv->isSensor())
        return;
    uint32_t id = findScriptId(object);
    if (id == 0)
        return;
    double svId = sv->getId();
    callGlobalScript("TriggerEvents", scriptIdNumber(id), &svId);
}

int ScriptManager::LuaGetVariable(lua_State* state)
{
    ScriptVariableContext* context = getContext(state);
    int type = lua_type(state, 1);
    if (!context || (type != LUA_TSTRING && type != LUA_TNUMBER))
        return 0;
    size_t length = 0;
    const char* name = lua_tolstring(state, 1, &length);
    bool found = false;
    bool isText = false;
    double number = 0;
    guardHostWork([&] {
        ZynString key(name, length);
        for (ScriptVariableContext* at = context; at;) {
            if (at->hasVariable(key)) {
                ZynValue value = at->getVariable(key);
                isText = value.getZynDataType() == STRING;
                if (isText)
                    hostResultText() = value.get<ZynString>();
                else
                    number = value.toDouble();
                found = true;
                return;
            }
            try {
                at = at->getParentContext();
            } catch (const ParentPoNotSetException&) {
                // An object without a parent ends the chain.
                at = nullptr;
            }
        }
    });
    if (!found)
        return 0;
    lua_checkstack(state, 1);
    if (isText)
        lua_pushlstring(state, hostResultText().data(), hostResultText().size());
    else
        lua_pushnumber(state, number);
    return 1;
}

int ScriptManager::LuaFindPO(lua_State* state)
{
    Node* node = getNode(state);
    if (!node)
        return 0;
    unsigned char vdId = static_cast<unsigned char>(luaNumberToU32(lua_tonumber(state, 1)) & 0xFF);
    uint32_t objectId = luaNumberToU32(lua_tonumber(state, 2));
    uint32_t scriptId = 0;
    guardHostWork([&] {
        ZynObject* object = node->findVD(vdId, Admin)->findChildObject(objectId, Admin);
        if (object)
            scriptId = getScriptManager()->scriptIdOf(object);
    });
    if (scriptId == 0)
        return 0;
    lua_checkstack(state, 1);
    lua_pushnumber(state, scriptIdNumber(scriptId));
    return 1;
}

int ScriptManager::LuaPrint(lua_State* state)
{
    (void)getNode(state);
    int type = lua_type(state, 1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        (void)lua_tostring(state, 1);
    return 0;
}

}

// Keeps this file, and so the script manager's service, in every program linking scripting.
extern "C" void vantle_services_framework_scripting() {}
