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

// The two expression forms that class definitions evaluate.
class ScriptInterpreter {
public:
    // Runs the expression with the context as the source of variables; a non-numeric
    // result or a failing expression gives defaultValue.
    virtual double evaluate(const ZynString& expression, ScriptVariableContext* context, double defaultValue) = 0;
    // Stores a text or numeric result as text; any other outcome leaves result unchanged.
    virtual void evaluate(const ZynString& expression, ScriptVariableContext* context, ZynString& result) = 0;

protected:
    ~ScriptInterpreter() = default;
};

class ScriptEngine : public ScriptInterpreter {
public:
    using ScriptInterpreter::evaluate;
    virtual ~ScriptEngine() = default;
    // A text result goes to textResult (false); a number, or a boolean as 1 or 0, goes to
    // numberResult (true); any other outcome gives false with both unchanged.
    virtual bool evaluate(const ZynString& expression, ScriptVariableContext* context, ZynString& textResult,
                          double& numberResult) = 0;
    // Told when a processing object is created (scripted objects tell it) and destroyed.
    virtual void objectCreated(ZynObject* object, bool scripted) = 0;
    virtual void objectDestroyed(ZynObject* object) = 0;

    // The installed engine, or one that evaluates nothing (it returns the default).
    static ScriptEngine* getScriptEngine();
    // Installs an engine (not owned); null goes back to the one that evaluates nothing.
    static void setScriptEngine(ScriptEngine* engine);
};

}
