#pragma once
// The link between one state variable and one element of a device-abstraction parameter.
#include "framework/core/DAParameterIndex.h"
#include "framework/objects/DAParameterBase.h"
#include "framework/objects/ScriptEngine.h"

namespace Vorn {

class SVBase;
class DeviceAbstraction;

class SVBindingInfo {
public:
    SVBindingInfo() = default;
    SVBindingInfo(unsigned short svId, unsigned int daId, unsigned int parameterId, const ZynString& script,
                  bool rawCopy, bool onChange, DAParameterIndex index);
    SVBindingInfo(const SVBindingInfo&) = default;
    SVBindingInfo& operator=(const SVBindingInfo&) = default;
    virtual ~SVBindingInfo() = default;
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);

    bool operator==(const SVBindingInfo& o) const
    {
        return svId == o.svId && daId == o.daId && parameterId == o.parameterId && index == o.index &&
            script == o.script && rawCopy == o.rawCopy && onChange == o.onChange;
    }

    unsigned short svId = 0;
    unsigned int daId = 0;
    unsigned int parameterId = 0;
    DAParameterIndex index;
    ZynString script;
    bool rawCopy = false;
    bool onChange = false;
};

class SVBinding : public ScriptVariableContext, public DAParameterListener {
public:
    static const char* const svString;

    SVBinding(ScriptVariableContext* parent, SVBase& sv, DeviceAbstraction& da, const SVBindingInfo& info);
    SVBinding(const SVBinding&) = delete;
    SVBinding& operator=(const SVBinding&) = delete;

    ZynValue getVariable(const ZynString& name) override;
    bool hasVariable(const ZynString& name) override;
    ScriptVariableContext* getParentContext() override;
    virtual ~SVBinding();
    virtual void copyFromSV(SVBase& sv, bool changed);
    virtual void copyFromParameter(DAParameterBase& parameter);
    // Registered for its own element (addListener with the index), so not to be replaced.
    void onChange(DAParameterBase& parameter, const DAParameterIndex& index, bool changed) final;
    virtual void startSensorRead();

    const SVBindingInfo& getInfo() const { return info; }
    SVBase& getSV() const { return sv; }
    DeviceAbstraction& getDeviceAbstraction() const { return deviceAbstraction; }

private:
    ScriptVariableContext* parentContext;
    SVBase& sv;
    DeviceAbstraction& deviceAbstraction;
    DAParameterBase& parameter;
    SVBindingInfo info;
    bool hasScript;
    bool isSensor;
    double sensorValue = 0.0;
};

}
