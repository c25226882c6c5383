#pragma once
// What the object model needs of the scripting engine: the variable context of script
// expressions and the process-wide engine. The scripting glue installs its engine with
// setScriptEngine; until then an engine that runs no script serves.
#include "framework/core/ZynValue.h"

namespace Vorn {

class ZynObject;

class ScriptVariableContext {
public:
    virtual ZynValue getVariable(const ZynString& name);
    virtual bool hasVariable(const ZynString& name);
    virtual ScriptVariableContext* getParentContext();

protected:
    ~ScriptVariableContext() = default;
};

class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    // Runs the expression with the context as the source of variables; a non-numeric
    // result or a failing expression gives defaultValue.
    virtual double evaluate(const ZynString& expression, ScriptVariableContext* context, double defaultValue) = 0;
    // Told when a processing object is destroyed.
    virtual void objectDestroyed(ZynObject* object) = 0;

    // The installed engine, or one that evaluates nothing (it returns the default).
    static ScriptEngine* getScriptEngine();
    // Installs an engine (not owned); null goes back to the one that evaluates nothing.
    static void setScriptEngine(ScriptEngine* engine);
};

}
