#include "framework/scripting/ObjectScript.h"

#include "framework/core/DAParameterIndex.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"
#include "framework/scripting/HostFunction.h"
#include "framework/scripting/ScriptManager.h"

#include <cstring>
#include <vector>

namespace Vorn {

const char* const strGetObjectFunctions = "GetObjectFunctions";
const char* const strCallObjectInit = "CallObjectInit";
const char* const strCallObjectOnSvChange = "CallObjectOnSvChange";
const char* const strCallObjectValidateSvChange = "CallObjectValidateSvChange";
const char* const strCallObjectOnParameterChange = "CallObjectOnParameterChange";

namespace {

// The object's script id as scripts receive it; 0 for an object the manager does not know.
int scriptIdParameter(ZynObject* object)
{
    return static_cast<int32_t>(ScriptManager::getScriptManager()->findScriptId(object));
}

// How argument `index` names a state variable: by id (a number or a text that reads as
// one) or by exact name; anything else names none.
struct SVName {
    bool valid = false;
    bool byId = false;
    unsigned short id = 0;
    const char* name = nullptr;
    size_t length = 0;
};

SVName readSVName(lua_State* state, int index)
{
    SVName result;
    if (lua_isnumber(state, index)) {
        result.valid = true;
        result.byId = true;
        result.id = static_cast<unsigned short>(luaNumberToU32(lua_tonumber(state, index)));
    } else if (lua_type(state, index) == LUA_TSTRING) {
        result.valid = true;
        result.name = lua_tolstring(state, index, &result.length);
    }
    return result;
}

SVBase* findNamedSV(ZynObject* object, const SVName& name)
{
    if (name.byId)
        return object->findSV(name.id, Admin);
    return object->findSV(object->findSV(ZynString(name.name, name.length), Admin, true), Admin);
}

// The text of a text or number argument; null otherwise.
const char* readText(lua_State* state, int index, size_t& length)
{
    int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return nullptr;
    return lua_tolstring(state, index, &length);
}

// The block id and parameter id that the parameter host functions take as their second
// and third arguments.
struct ParameterArgs {
    uint32_t da;
    uint32_t parameter;
};

ParameterArgs readParameterArgs(lua_State* state)
{
    return {luaNumberToU32(lua_tonumber(state, 2)), luaNumberToU32(lua_tonumber(state, 3))};
}

// Hands one number back to the script.
int returnNumber(lua_State* state, double value)
{
    lua_checkstack(state, 1);
    lua_pushnumber(state, value);
    return 1;
}

}

ObjectScript::ObjectScript(unsigned short classId, CLuaVirtualMachine& vm)
    : CLuaScript(vm)
    , classId(classId)
{
}

ObjectScript::~ObjectScript() = default;

void ObjectScript::compileScript(const std::string& text)
{
    if (!vm.fOk())
        return;
    std::vector<unsigned char> buffer(text.begin(), text.end());
    bool compiled = fCompileBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), text.c_str());
    if (!compiled)
        return;
    getFunctions();
}

bool ObjectScript::getFunctions()
{
    if (!vm.fOk())
        return false;
    CLuaRestoreStack restore(vm);
    if (!fSelectScriptFunction(strGetObjectFunctions))
        return false;
    vAddParam(static_cast<int>(classId));
    return fGo(4);
}

void ObjectScript::vHandleReturns(CLuaVirtualMachine& machine, const char* functionName)
{
    if (!functionName)
        return;
    if (std::strcmp(functionName, strGetObjectFunctions) == 0) {
        hasInitFunction = !lua_isnil(machine, -4);
        hasValidateSvChangeFunction = !lua_isnil(machine, -3);
        hasOnSvChangeFunction = !lua_isnil(machine, -2);
        hasOnParameterChangeFunction = !lua_isnil(machine, -1);
    } else if (std::strcmp(functionName, strCallObjectValidateSvChange) == 0) {
        validationResult = lua_isnumber(machine, -1) ? lua_tonumber(machine, -1) : 0.0;
    }
}

bool ObjectScript::runInitfunction(ZynObject* object)
{
    if (!hasInitFunction || !object || !vm.fOk())
        return false;
    CLuaRestoreStack restore(vm);
    int id = scriptIdParameter(object);
    if (id == 0 || !fSelectScriptFunction(strCallObjectInit))
        return false;
    vAddParam(id);
    return fGo(0);
}

bool ObjectScript::callWithSv(const char* function, ZynObject* object, unsigned short svId, SVBase* sv, int results,
                              double& value)
{
    int id = scriptIdParameter(object);
    if (id == 0)
        return false;
    value = sv->getValueAsUnits(Admin, true);
    if (!fSelectScriptFunction(function))
        return false;
    vAddParam(id);
    vAddParam(static_cast<int>(svId));
    vAddParam(value);
    return fGo(results);
}

bool ObjectScript::runOnSvChange(ZynObject* object, unsigned short svId, SVBase* sv)
{
    if (!hasOnSvChangeFunction || !object || !sv || !vm.fOk())
        return false;
    CLuaRestoreStack restore(vm);
    double value = 0;
    return callWithSv(strCallObjectOnSvChange, object, svId, sv, 0, value);
}

bool ObjectScript::runValidateSvChange(ZynObject* object, unsigned short svId, SVBase* sv)
{
    if (!hasValidateSvChangeFunction || !object || !sv || !vm.fOk())
        return false;
    CLuaRestoreStack restore(vm);
    double value = 0;
    if (!callWithSv(strCallObjectValidateSvChange, object, svId, sv, 1, value))
        return false;
    sv->setValueFromUnits(validationResult, Admin, false);
    return validationResult != value;
}

ZynObject* ObjectScript::getObjectFromStack(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_checkstack(state, 2);
    lua_pushstring(state, "id");
    lua_rawget(state, 1);
    uint32_t id = lua_isnumber(state, -1) ? luaNumberToU32(lua_tonumber(state, -1)) : 0;
    lua_pop(state, 1);
    if (id == 0)
        return nullptr;
    auto& objects = ScriptManager::getScriptManager()->getObjectsMap();
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second;
}

int ObjectScript::LuaSetSV(lua_State* state)
{
    ZynObject* object = getObjectFromStack(state);
    if (!object)
        return 0;
    SVName sv = readSVName(state, 2);
    if (!sv.valid)
        return 0;
    int type = lua_type(state, 3);
    if (type == LUA_TNUMBER) {
        double units = lua_tonumber(state, 3);
        guardHostWork([&] { findNamedSV(object, sv)->setValueFromUnits(units, Admin, true); });
    } else if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(state, 3, &length);
        guardHostWork([&] { findNamedSV(object, sv)->setValueFromString(ZynString(text, length), Admin, true); });
    }
    return 0;
}

int ObjectScript::LuaEnableSV(lua_State* state)
{
    ZynObject* object = getObjectFromStack(state);
    if (!object)
        return 0;
    SVName sv = readSVName(state, 2);
    if (!sv.valid)
        return 0;
    bool enabled = false;
    switch (lua_type(state, 3)) {
    case LUA_TNUMBER:
        enabled = lua_tonumber(state, 3) > 0;
        break;
    case LUA_TBOOLEAN:
        enabled = lua_toboolean(state, 3) != 0;
        break;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(state, 3, &length);
        enabled = length == 6 && std::memcmp(text, "enable", 6) == 0;
        break;
    }
    default:
        break;
    }
    guardHostWork([&] { findNamedSV(object, sv)->setEnabled(enabled, Admin); });
    return 0;
}

int ObjectScript::LuaGetSV(lua_State* state)
{
    ZynObject* object = getObjectFromStack(state);
    if (!object)
        return 0;
    SVName sv = readSVName(state, 2);
    double units = 0.0;
    if (sv.valid && !guardHostWork([&] { units = findNamedSV(object, sv)->getValueAsUnits(Admin, true); }))
        return 0;
    return returnNumber(state, units);
}

int ObjectScript::LuaSetParameter(lua_State* state)
{
    ZynObject* object = getObjectFromStack(state);
    if (!object)
        return 0;
    const ParameterArgs args = readParameterArgs(state);
    double value = lua_tonumber(state, 4);
    guardHostWork([&] {
        object->findDeviceAbstraction(args.da)->setParameterFromDouble(args.parameter, value, DAParameterIndex(0, 0));
    });
    return 0;
}

int ObjectScript::LuaGetParameter(lua_State* state)
{
    ZynObject* object = getObjectFromStack(state);
    if (!object)
        return 0;
    const ParameterArgs args = readParameterArgs(state);
    double value = 0;
    if (!guardHostWork([&] {
            value =
                object->findDeviceAbstraction(args.da)->getParameterAsDouble(args.parameter, DAParameterIndex(0, 0));
        }))
        return 0;
    return returnNumber(state, value);
}

int ObjectScript::LuaStartSensorParameterRead(lua_State* state)
{
    ZynObject* object = getObjectFromStack(state);
    if (!object)
        return 0;
    const ParameterArgs args = readParameterArgs(state);
    guardHostWork([&] { object->startSensorRead(args.da, args.parameter, DAParameterIndex(0, 0)); });
    return 0;
}

int ObjectScript::LuaBind(lua_State* state)
{
    ZynObject* object = getObjectFromStack(state);
    if (!object)
        return 0;
    size_t scriptLength = 0;
    const char* script = readText(state, 5, scriptLength);
    if (lua_isnumber(state, 2) && lua_isnumber(state, 3) && lua_isnumber(state, 4)) {
        unsigned short svId = static_cast<unsigned short>(luaNumberToU32(lua_tonumber(state, 2)));
        uint32_t da = luaNumberToU32(lua_tonumber(state, 3));
        uint32_t parameter = luaNumberToU32(lua_tonumber(state, 4));
        guardHostWork([&] {
            object->bind(svId, da, parameter, script ? ZynString(script, scriptLength) : ZynString(), false, false,
                         DAParameterIndex(0, 0));
        });
        return 0;
    }
    size_t svLength = 0, daLength = 0, parameterLength = 0;
    const char* svName = readText(state, 2, svLength);
    const char* daName = readText(state, 3, daLength);
    const char* parameterName = readText(state, 4, parameterLength);
    if (!svName || !daName || !parameterName)
        return 0;
    guardHostWork([&] {
        object->bind(ZynString(svName, svLength), ZynString(daName, daLength), ZynString(parameterName, parameterLength),
                     script ? ZynString(script, scriptLength) : ZynString(), false, false, DAParameterIndex(0, 0));
    });
    return 0;
}

}
