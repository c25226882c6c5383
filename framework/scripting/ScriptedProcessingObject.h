#pragma once
// A processing object of a class that carries a Lua change script: its initialisation
// and its state-variable changes also run the class's script functions.
#include "framework/objects/ZynObject.h"

namespace Vorn {

class ObjectScript;

class ScriptedProcessingObject : public ZynObject {
public:
    // How many change handlings of one object's script may run one inside another.
    static const int MAX_CHANGE_DEPTH = 5;

    ScriptedProcessingObject(unsigned short classId, ObjectScript* script);
    ScriptedProcessingObject(unsigned int objectId, unsigned short classId, const ZynString& name,
                             const ZynObjectStructureBase& structure, ObjectScript* script);
    ~ScriptedProcessingObject() override;

    void init(const ZynObjectSettings& settings) override;
    // The base handling, then the class's onSvChange for a change; a change nested
    // deeper than MAX_CHANGE_DEPTH throws "Recursion detected in onSVChange".
    void onSVChange(SVBase& sv, bool changed, const GlobalAddress& origin) override;
    void validateSVChange(SVBase& sv, ZynValue& value, const GlobalAddress& origin) override;

    ObjectScript* getScript() const { return script; }
    int getChangeDepth() const { return changeDepth; }

private:
    ObjectScript* script;
    int changeDepth = 0;
};

}
