#include "framework/objects/SVBinding.h"

#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/SVBase.h"

namespace Vorn {

SVBindingInfo::SVBindingInfo(unsigned short svId, unsigned int daId, unsigned int parameterId,
                             const ZynString& script, bool rawCopy, bool onChange, DAParameterIndex index)
    : svId(svId)
    , daId(daId)
    , parameterId(parameterId)
    , index(index)
    , script(script)
    , rawCopy(rawCopy)
    , onChange(onChange)
{
}

void SVBindingInfo::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(svId);
    stream.writeZynULong(daId);
    stream.writeZynULong(parameterId);
    stream.writeZynULong(index.column);
    stream.writeZynULong(index.row);
    stream.writeZynString(script);
    stream.writeZynUByte(rawCopy ? 1 : 0);
    stream.writeZynUByte(onChange ? 1 : 0);
}

void SVBindingInfo::deserialize(ZynStream& stream)
{
    svId = stream.readZynUWord();
    daId = stream.readZynULong();
    parameterId = stream.readZynULong();
    index.column = stream.readZynULong();
    index.row = stream.readZynULong();
    stream.readZynString(script);
    rawCopy = stream.readZynUByte() != 0;
    onChange = stream.readZynUByte() != 0;
}

const char* const SVBinding::svString = "sv";

SVBinding::SVBinding(ScriptVariableContext* parent, SVBase& sv, DeviceAbstraction& da, const SVBindingInfo& info)
    : parentContext(parent)
    , sv(sv)
    , deviceAbstraction(da)
    , parameter(da.getParameterBase(info.parameterId))
    , info(info)
    , hasScript(!info.script.empty())
    , isSensor(parameter.isSensor())
{
    // Its onChange acts on its own element only.
    parameter.addListener(this, info.index);
}

SVBinding::~SVBinding() { parameter.removeListener(this); }

ZynValue SVBinding::getVariable(const ZynString&)
{
    if (isSensor)
        return ZynValue(sensorValue);
    return ZynValue(sv.getValueAsUnits(Admin, true));
}

bool SVBinding::hasVariable(const ZynString& name) { return name == svString; }

ScriptVariableContext* SVBinding::getParentContext() { return parentContext; }

void SVBinding::copyFromSV(SVBase& source, bool changed)
{
    if (isSensor)
        return;
    if (!changed && info.onChange)
        return;
    if (info.rawCopy) {
        deviceAbstraction.setParameterFromZynValue(info.parameterId, source.getValueAsZynValue(Admin, true),
                                                   info.index);
        return;
    }
    double units = source.getValueAsUnits(Admin, true);
    if (hasScript)
        units = ScriptEngine::getScriptEngine()->evaluate(info.script, this, units);
    deviceAbstraction.setParameterFromDouble(info.parameterId, units, info.index);
}

void SVBinding::copyFromParameter(DAParameterBase& source)
{
    if (!isSensor)
        return;
    if (info.rawCopy) {
        sv.setValueFromZynValue(source.getValueAsZynValue(info.index), Admin, true);
        return;
    }
    sensorValue = source.getValueAsDouble(info.index);
    if (hasScript)
        sensorValue = ScriptEngine::getScriptEngine()->evaluate(info.script, this, sensorValue);
    sv.setValueFromUnits(sensorValue, Admin, true);
}

void SVBinding::onChange(DAParameterBase& source, const DAParameterIndex& index, bool)
{
    if (index == info.index)
        copyFromParameter(source);
}

void SVBinding::startSensorRead()
{
    if (isSensor)
        deviceAbstraction.startSensorRead(parameter, info.index);
}

}
