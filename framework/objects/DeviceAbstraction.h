#pragma once
// A device abstraction: one processing block of the unit, a set of typed parameters with
// instance properties, update deferral by a lock depth and sensor polling.
#include "framework/core/Address.h"
#include "framework/objects/DAParameterBase.h"

#include <map>
#include <vector>

namespace Vorn {

class DeviceAbstractionInterface;
class DeviceAbstractionDefinition;
class ZynObject;
template <typename T>
class DAParameter;

// The parameter id of every device abstraction's "lock" parameter.
constexpr unsigned int PARAMETER_LOCK_DEPTH = 0xFFFFFFFF;

class DeviceAbstraction {
public:
    DeviceAbstraction(unsigned int id, ZynString name, DeviceAbstractionInterface& interface,
                      DeviceAbstractionDefinition* definition);
    // An empty abstraction for reading from a stream.
    explicit DeviceAbstraction(DeviceAbstractionDefinition* definition);
    DeviceAbstraction(const DeviceAbstraction&) = delete;
    DeviceAbstraction& operator=(const DeviceAbstraction&) = delete;
    virtual ~DeviceAbstraction();

    virtual void removeParameters();
    virtual void init();
    virtual unsigned int getType() const;
    virtual bool isLocked() const;
    virtual void update();
    virtual void optionsInit();
    virtual void startSensorRead(unsigned int parameterId, const DAParameterIndex& index);
    virtual void startSensorRead(DAParameterBase& parameter, const DAParameterIndex& index);
    virtual DeviceAbstractionDefinition* getDefinition() const;
    virtual void pushParameters();
    virtual void readSensor(unsigned int parameterId, const DAParameterIndex& index);
    virtual void timerTick(unsigned int elapsed);
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);
    virtual void lock();
    virtual void unlock();
    virtual void updateHardware();
    virtual void parameterHasBeenSet(DAParameterBase& parameter, const DAParameterIndex& index, bool changed);

    unsigned int getId() const { return id; }
    void setId(unsigned int newId) { id = newId; }
    const ZynString& getName() const { return name; }
    void setName(const ZynString& newName) { name = newName; }
    void setParentPO(ZynObject* parent) { parentPO = parent; }
    ZynObject* getParentObject() const;
    bool hasParentObject() const { return parentPO != nullptr; }
    LocalDeviceAbstractionAddress getAddress() const;
    bool isUpdatePending() const { return updatePending != 0; }
    unsigned int getLockDepth() const;

    // Takes ownership; a taken id throws BadDAParameterException and the caller keeps it.
    void addParameter(DAParameterBase* parameter);
    std::map<unsigned int, DAParameterBase*>& getParameterMap() { return parameters; }
    const std::map<unsigned int, DAParameterBase*>& getParameterMap() const { return parameters; }
    DAParameterBase& getParameterBase(unsigned int parameterId) const;
    // The typed lookups; defined with the typed parameter template.
    template <typename T>
    DAParameter<T>& getParameter(unsigned int parameterId);
    template <typename T>
    T getParameterValue(unsigned int parameterId, const DAParameterIndex& index);
    unsigned int findParameter(const ZynString& name) const;
    void getMatchingParameters(unsigned int flags, std::vector<DAParameterBase*>& out) const;

    void setParameterFromString(unsigned int parameterId, const ZynString& text, const DAParameterIndex& index);
    void setParameterFromDouble(unsigned int parameterId, double value, const DAParameterIndex& index);
    void setParameterFromZynValue(unsigned int parameterId, const ZynValue& value, const DAParameterIndex& index);
    void setParameterFromDouble(const ZynString& parameterName, double value, const DAParameterIndex& index);
    ZynString getParameterAsString(unsigned int parameterId, const DAParameterIndex& index);
    double getParameterAsDouble(unsigned int parameterId, const DAParameterIndex& index);
    ZynValue getParameterAsZynValue(unsigned int parameterId, const DAParameterIndex& index);
    double getParameterAsDouble(const ZynString& parameterName, const DAParameterIndex& index);
    bool isDirty(unsigned int parameterId, const DAParameterIndex& index, bool clear);
    void clean(unsigned int parameterId, const DAParameterIndex& index);

    std::map<ZynString, ZynValue>& getInstanceProperties() { return instanceProperties; }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const;
    void getProperties(std::map<ZynString, ZynValue>& out) const;
    void setInstanceProperty(const ZynString& name, const ZynValue& value);
    void addInstanceProperties(const std::map<ZynString, ZynValue>& table);
    void setInstanceProperties(const std::map<ZynString, ZynValue>& table);

protected:
    // Throws VornException when the parameters' elements together go beyond the bounds of
    // DAParameterBase::checkElementTotals.
    void checkElementTotals(unsigned long long elements, unsigned long long bytes) const;
    // Reads a sensor element before it is returned.
    DAParameterBase& prepareRead(unsigned int parameterId, const DAParameterIndex& index);

    unsigned int id = 0;
    ZynString name;
    unsigned int type = 0;
    std::map<unsigned int, DAParameterBase*> parameters;
    ZynObject* parentPO = nullptr;
    unsigned int updatePending = 0;
    DAParameterBase* lockParameter = nullptr;
    std::map<ZynString, ZynValue> instanceProperties;
    DeviceAbstractionDefinition* definition = nullptr;
};

}
