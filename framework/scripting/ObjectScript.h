#pragma once
// The Lua code of one processing-object class: compiles the class's script text, learns
// which class functions it defined and calls them for an object; and the host functions
// through which a running script reads and changes an object's state variables and
// device-abstraction parameters.
#include "framework/scripting/LuaScript.h"

#include <string>

namespace Vorn {

class SVBase;
class ZynObject;

extern const char* const strGetObjectFunctions;
extern const char* const strCallObjectInit;
extern const char* const strCallObjectOnSvChange;
extern const char* const strCallObjectValidateSvChange;
extern const char* const strCallObjectOnParameterChange;

class ObjectScript : public CLuaScript {
public:
    ObjectScript(unsigned short classId, CLuaVirtualMachine& vm);
    ~ObjectScript() override;

    // Runs the text in the global environment, then reads which class functions exist.
    // A text that fails leaves the flags as they were.
    void compileScript(const std::string& text);
    bool getFunctions();
    // Each calls the class function for the object when the class has it; true when the
    // call succeeded.
    bool runInitfunction(ZynObject* object);
    bool runOnSvChange(ZynObject* object, unsigned short svId, SVBase* sv);
    // Lets validateSvChange replace the value (stored without notification); true when it
    // changed it. A failed call changes nothing.
    bool runValidateSvChange(ZynObject* object, unsigned short svId, SVBase* sv);
    void vHandleReturns(CLuaVirtualMachine& vm, const char* functionName) override;

    unsigned short getClassId() const { return classId; }
    bool hasInit() const { return hasInitFunction != 0; }
    bool hasOnSvChange() const { return hasOnSvChangeFunction != 0; }
    bool hasValidateSvChange() const { return hasValidateSvChangeFunction != 0; }
    bool hasOnParameterChange() const { return hasOnParameterChangeFunction != 0; }
    double getValidationResult() const { return validationResult; }

    // The object addressed by argument 1 (an object table) of a host function, or null
    // when its id is no known script id. Argument 1 not a table raises a Lua error: call
    // it only where no C++ object with a destructor is live.
    static ZynObject* getObjectFromStack(lua_State* state);

    static int LuaSetSV(lua_State* state);
    static int LuaEnableSV(lua_State* state);
    static int LuaGetSV(lua_State* state);
    static int LuaSetParameter(lua_State* state);
    static int LuaGetParameter(lua_State* state);
    static int LuaStartSensorParameterRead(lua_State* state);
    static int LuaBind(lua_State* state);

private:
    // Calls the class function with the object's script id, the state variable's id and
    // its value in units (returned in value), expecting that many results; the caller
    // restores the stack.
    bool callWithSv(const char* function, ZynObject* object, unsigned short svId, SVBase* sv, int results,
                    double& value);

    unsigned short classId;
    double validationResult = 0;
    int hasInitFunction = 0;
    int hasOnSvChangeFunction = 0;
    int hasValidateSvChangeFunction = 0;
    int hasOnParameterChangeFunction = 0;
};

}
