#include "framework/scripting/ScriptedProcessingObject.h"

#include "framework/objects/SVBase.h"
#include "framework/scripting/ObjectScript.h"
#include "framework/scripting/ScriptManager.h"

namespace Vorn {

ScriptedProcessingObject::ScriptedProcessingObject(unsigned short classId, ObjectScript* script)
    : ZynObject(classId)
    , script(script)
{
    ScriptManager::getScriptManager()->objectCreated(this, true);
}

ScriptedProcessingObject::ScriptedProcessingObject(unsigned int objectId, unsigned short classId,
                                                   const ZynString& name, const ZynObjectStructureBase& structure,
                                                   ObjectScript* script)
    : ZynObject(objectId, classId, name, structure)
    , script(script)
{
    ScriptManager::getScriptManager()->objectCreated(this, true);
}

ScriptedProcessingObject::~ScriptedProcessingObject() = default;

void ScriptedProcessingObject::init(const ZynObjectSettings& settings)
{
    ZynObject::init(settings);
    if (script)
        script->runInitfunction(this);
}

void ScriptedProcessingObject::onSVChange(SVBase& sv, bool changed, const GlobalAddress& origin)
{
    ZynObject::onSVChange(sv, changed, origin);
    if (changeDepth >= MAX_CHANGE_DEPTH)
        throw VornException("Recursion detected in onSVChange");
    if (!changed || !script)
        return;
    struct DepthStep {
        int& depth;
        explicit DepthStep(int& depth)
            : depth(depth)
        {
            ++depth;
        }
        ~DepthStep() { --depth; }
    } step(changeDepth);
    script->runOnSvChange(this, sv.getId(), &sv);
}

void ScriptedProcessingObject::validateSVChange(SVBase& sv, ZynValue& value, const GlobalAddress& origin)
{
    ZynObject::validateSVChange(sv, value, origin);
}

}
