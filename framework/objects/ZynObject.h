#pragma once
// The processing object: a node of the object tree with state variables, attributes,
// child objects, device-abstraction references, ports, wires, layouts, permissions and
// the callbacks registered on it.
#include "framework/core/Address.h"
#include "framework/core/ObjectOutput.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/ObjectCallback.h"
#include "framework/objects/ObjectSecurity.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ScriptEngine.h"
#include "framework/objects/Wiring.h"
#include "framework/objects/ZynObjectSettings.h"

#include <iostream>
#include <list>
#include <map>
#include <set>
#include <vector>

namespace Vorn {

class AttributeBase;
class DAParameterBase;
class Device;
class DeviceAbstraction;
class Scene;
class SVBase;
class ZynObjectStructureBase;

// Shorter strings first; equal lengths by their bytes.
struct QuickStringCompare {
    bool operator()(const ZynString& a, const ZynString& b) const;
};
bool quickStringCompare(const ZynString& a, const ZynString& b);

class ZynObject : public ScriptVariableContext {
public:
    using CallbackSet = std::multiset<ObjectCallbackContainer*, CallbackCompare>;
    using CallbackRange = std::pair<CallbackSet::iterator, CallbackSet::iterator>;

    explicit ZynObject(unsigned short classId);
    ZynObject(unsigned int objectId, unsigned short classId, const ZynString& name,
              const ZynObjectStructureBase& structure);
    ZynObject(const ZynObject&) = delete;
    ZynObject& operator=(const ZynObject&) = delete;

    ZynValue getVariable(const ZynString& name) override;
    bool hasVariable(const ZynString& name) override;
    ScriptVariableContext* getParentContext() override;
    virtual ~ZynObject();
    virtual void addPath(ZynStringOStream& out);
    virtual void changeObjectId(unsigned int oldId, unsigned int newId);
    virtual void changeObjectName(const ZynString& oldName, const ZynString& newName);
    virtual Device& getDevice();
    virtual void getNetAddress(NetObjectAddress& address);
    virtual LocalObjectAddress getLocalAddress() const;
    virtual void init(const ZynObjectSettings& settings);
    virtual void initDeviceAbstractions(bool recurse);
    virtual void reinit();
    virtual ZynString getTypeName();
    virtual const std::map<ZynString, unsigned short>& getNameMap() const;
    virtual void addAttribute(AttributeBase* attribute);
    virtual void onSVChange(SVBase& sv, bool changed, const GlobalAddress& caller);
    virtual void validateSVChange(SVBase& sv, ZynValue& newValue, const GlobalAddress& caller);
    virtual bool isSVLocked(SVBase& sv, const GlobalAddress& caller);
    virtual unsigned int getPermissions(const GlobalAddress& caller) const;
    virtual bool checkPermissions(const GlobalAddress& caller, unsigned int mask) const;
    virtual unsigned int getSVPermissions(const GlobalAddress& caller, unsigned short svId) const;
    virtual bool checkSVPermissions(const GlobalAddress& caller, unsigned short svId, unsigned int mask) const;
    virtual bool onChildPoIsSVLocked(ZynObject& child, SVBase& sv, const GlobalAddress& caller);
    virtual bool isValidationEnabled() const;
    virtual void enableValidation(bool on);
    virtual void onSVRead(unsigned short svId, const SVBase& sv);
    virtual void startSensorRead(SVBase& sv);
    virtual void startSensorRead(const ZynString& daName, const ZynString& parameterName, DAParameterIndex index);
    virtual void onAttributeChange(unsigned short id, AttributeBase& attribute, const GlobalAddress& caller);
    virtual void onSvAttributeChange(SVBase& sv, unsigned short attributeId, const GlobalAddress& caller);
    virtual void onChildObjectIdChanged(unsigned int oldId, unsigned int newId);
    virtual void onChildObjectNameChanged(const ZynString& oldName, const ZynString& newName);
    virtual void onPortChange(ZynObjectPort& port, const GlobalAddress& caller);
    virtual void onCallbackChange(ObjectCallback* callback, bool enabled);
    virtual void onChildObjectCreated(ZynObject* child);
    virtual void onChildObjectDestroyed(ZynObject* child);
    virtual AttributeBase* findAttribute(unsigned short id);
    virtual unsigned short findAttribute(const ZynString& name);
    virtual bool hasAttribute(unsigned short id);
    virtual bool hasAttribute(const ZynString& name);
    virtual ZynObject* findChildObject(unsigned int id, const GlobalAddress& caller);
    virtual ZynObject* findChildObject(const ZynString& name, const GlobalAddress& caller, bool exact);
    virtual bool hasProcessingObject(unsigned int id, const GlobalAddress& caller);
    virtual bool hasProcessingObject(const ZynString& name, const GlobalAddress& caller, bool exact);
    virtual void addToScene(Scene& scene);
    virtual SVBase* findSV(unsigned short id, const GlobalAddress& caller);
    virtual bool hasSV(unsigned short id, const GlobalAddress& caller);
    virtual bool hasSV(const ZynString& name, const GlobalAddress& caller, bool exact) const;
    virtual unsigned short findSV(const ZynString& name, const GlobalAddress& caller, bool exact) const;
    virtual void getSVName(unsigned short id, ZynString& name);
    virtual void onParameterChange(unsigned int daId, unsigned int parameterId, const DAParameterIndex& index,
                                   DAParameterBase& parameter);
    virtual void onChildPoParameterChange(ZynObject& child, unsigned int daId, unsigned int parameterId,
                                          const DAParameterIndex& index, DAParameterBase& parameter);
    virtual ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const;
    virtual void getProperties(std::map<ZynString, ZynValue>& out) const;
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);
    virtual void getObjectSettings(ZynObjectSettings& settings) const;
    virtual void timerTick(unsigned int elapsed);
    virtual void overrideSvFlags(const SVBase& sv, unsigned int& flags);
    virtual void deserialize(ZynStream& stream, Device& device);
    virtual void onChildPoSvChange(ZynObject& child, SVBase& sv, bool changed, const GlobalAddress& caller);
    virtual void onChildPoSvValidate(ZynObject& child, SVBase& sv, ZynValue& newValue, const GlobalAddress& caller);
    virtual void onChildPoAttributeChange(ZynObject& child, unsigned short id, AttributeBase& attribute,
                                          const GlobalAddress& caller);
    virtual void onChildPoSvAttributeChange(ZynObject& child, SVBase& sv, unsigned short attributeId,
                                            const GlobalAddress& caller);
    virtual void onChildPoPortChange(ZynObject& child, ZynObjectPort& port, const GlobalAddress& caller);
    virtual void onChildPoCallbackChange(ZynObject& child, ObjectCallback* callback, bool enabled);

    // Identity and parent.
    const ZynString& getName() const { return name; }
    unsigned int getObjectId() const { return objectId; }
    unsigned short getClassId() const { return classId; }
    const NetObjectAddress& getMyAddress() const { return myAddress; }
    bool isInitialised() const { return initialised; }
    bool hasParent() const { return parent != nullptr; }
    ZynObject* getParentObject() const;
    void setParentPO(ZynObject* newParent);
    // Ask the parent to rename or re-key this object; no parent throws ParentPoNotSetException.
    void setObjectName(const ZynString& newName);
    void setObjectId(unsigned int newId);
    void updateMyAddress();
    ZynString getPath();
    ZynString getSVPath(unsigned short id);
    ZynString getAttributePath(unsigned short id);
    void deserialize(ZynStream& stream, unsigned int id, const ZynString& newName, Device& device);
    ZynObjectStructureBase* getStructure() const { return structure; }
    ObjectSecurity& getSecurity() { return security; }

    // Members.
    void addSV(SVBase* sv);
    void addSV(SVBase* sv, const ZynString& name);
    void addSVAlias(SVBase* sv, const ZynString& alias);
    void addAttribute(AttributeBase* attribute, const ZynObjectSettings& settings);
    // The same for a new attribute: it is deleted when the object refuses it.
    void addNewAttribute(AttributeBase* attribute, const ZynObjectSettings& settings);
    void addDeviceAbstractionReference(unsigned int id, const ZynString& name, DeviceAbstraction* da, bool owned);
    void addChildPO(ZynObject* child);
    void removeChildPO(unsigned int id);
    void initChildren();
    void removeChildren();
    void getObjectIds(std::vector<unsigned int>& ids, const GlobalAddress& caller) const;
    void getSVIds(std::vector<unsigned short>& ids, const GlobalAddress& caller) const;
    void getSensorSVIds(std::vector<unsigned short>& ids, const GlobalAddress& caller) const;
    void getAttributeIds(std::vector<unsigned short>& ids, const GlobalAddress& caller) const;
    const std::map<unsigned int, ZynObject*>& getChildren() const { return children; }
    const std::map<unsigned short, SVBase*>& getSVs() const { return svs; }
    const std::map<ZynString, unsigned short, QuickStringCompare>& getSVNames() const { return svNames; }
    const std::map<unsigned short, AttributeBase*>& getAttributes() const { return attributes; }

    // Properties and settings.
    void setInstanceProperty(const ZynString& key, const ZynValue& value) { properties[key] = value; }
    const std::map<ZynString, ZynValue>& getInstanceProperties() const { return properties; }
    void addInstancePermissions(const std::map<ZynString, ObjectSecurityUserInstance>& table);

    // Ports, wires and layouts.
    void addInput(const ZynObjectPort& port) { inputs.push_back(port); }
    void addOutput(const ZynObjectPort& port) { outputs.push_back(port); }
    void addWire(const Wire& wire) { wires.push_back(wire); }
    void addWires(const std::vector<Wire>& list) { wires.insert(wires.end(), list.begin(), list.end()); }
    void addWiring(const DALayout& layout) { wiring.push_back(layout); }
    const std::vector<ZynObjectPort>& getInputs() const { return inputs; }
    const std::vector<ZynObjectPort>& getOutputs() const { return outputs; }
    const std::vector<Wire>& getWires() const { return wires; }
    const std::vector<DALayout>& getWiring() const { return wiring; }
    int getInputIndex(const ZynString& portName) const;
    int getOutputIndex(const ZynString& portName) const;
    ZynObjectPort& getInput(const ZynString& portName) { return inputs[getInputIndex(portName)]; }
    ZynObjectPort& getOutput(const ZynString& portName) { return outputs[getOutputIndex(portName)]; }
    void getInternalWiring(WireMap& wireMap);

    // Bindings and device abstractions.
    void bind(unsigned short svId, unsigned int daId, unsigned int parameterId, const ZynString& script,
              bool rawCopy, bool onChangeOnly, DAParameterIndex index);
    void bind(unsigned short svId, unsigned int daId, const ZynString& parameterName, const ZynString& script,
              bool rawCopy, bool onChangeOnly, DAParameterIndex index);
    void bind(const ZynString& svName, const ZynString& daName, const ZynString& parameterName,
              const ZynString& script, bool rawCopy, bool onChangeOnly, DAParameterIndex index);
    const std::list<BindingCallback*>& getBindings() const { return bindings; }
    unsigned int findDeviceAbstractionId(const ZynString& daName) const;
    DeviceAbstraction* findDeviceAbstraction(unsigned int id) const;
    DeviceAbstraction* findDeviceAbstraction(const ZynString& daName) const;
    DeviceAbstraction* findDeviceAbstraction(unsigned int id, unsigned int type) const;
    bool hasDeviceAbstraction(unsigned int id) const { return deviceAbstractions.count(id) != 0; }
    bool hasDeviceAbstraction(const ZynString& daName) const { return deviceAbstractionNames.count(daName) != 0; }
    void getDeviceAbstractionIds(std::vector<unsigned int>& ids) const;
    void startSensorRead(unsigned int daId, unsigned int parameterId, DAParameterIndex index);

    // Attributes with permission.
    void setAttributeValueFromZynValue(unsigned short id, const ZynValue& value, const GlobalAddress& caller);
    void setAttributeValueFromDouble(unsigned short id, double value, const GlobalAddress& caller);
    void setAttributeValueFromString(unsigned short id, const ZynString& text, const GlobalAddress& caller);

    // Typed access to the object's own state variables and attributes by id, as the
    // administrator (definitions below the class).
    template <typename T>
    void setSVValue(unsigned short id, const T& value);
    template <typename T>
    T getSVValue(unsigned short id);
    template <typename T>
    void setAttributeValue(unsigned short id, const T& value);
    template <typename T>
    T getAttributeValue(unsigned short id);

    // Tree-wide operations.
    void enableSVs(bool enable, bool recurse);
    void pushSVs(bool recurse);

    // Callback registry.
    void addCallback(ObjectCallback* callback);
    void removeCallback(ObjectCallback* callback);
    // Called by a callback's destructor: this object no longer needs to detach it.
    void forgetCallback(ObjectCallback* callback) { linkedCallbacks.erase(callback); }
    const CallbackSet& getCallbacks() const { return callbacks; }
    CallbackRange getCallbackRange(unsigned short svId);
    void resetCallbackRanges();
    void onCallbackIteratorCreated();
    void onCallbackIteratorDestroyed();
    void doCallbackOnSvValidate(ZynObject& object, SVBase& sv, ZynValue& newValue, const GlobalAddress& caller);
    void doCallbackOnSvChange(ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& caller);
    void doCallbackOnSvAttributeChange(ZynObject& object, SVBase& sv, unsigned short attributeId,
                                       const GlobalAddress& caller);
    void doCallbackOnAttributeChange(ZynObject& object, AttributeBase& attribute, const GlobalAddress& caller);
    void doCallbackOnPortChange(ZynObject& object, ZynObjectPort& port, const GlobalAddress& caller);
    void doCallbackOnPoChange(ZynObject& parentObject, ZynObject& child, int kind);

protected:
    // Holds a callback walk open for its scope.
    class WalkGuard {
    public:
        explicit WalkGuard(ZynObject& object)
            : object(object)
        {
            object.onCallbackIteratorCreated();
        }
        ~WalkGuard() { object.onCallbackIteratorDestroyed(); }

    private:
        ZynObject& object;
    };

    bool isSelf(const GlobalAddress& caller) const;
    // The node manager's password attributes: readable by nobody, settable by the
    // administrator only.
    bool isSecretAttribute(unsigned short id) const;
    void checkAttributeWrite(unsigned short id, const GlobalAddress& caller) const;
    void applyPendingCallbacks();
    // Enters a child read from a stream into both tables without the duplicate checks.
    void enterChild(ZynObject* child);
    // Reports the destruction of every object below child, deepest first.
    void reportSubtreeDestroyed(ZynObject* child);
    template <typename F>
    void walkAll(F&& call);
    template <typename F>
    void walkRange(CallbackRange range, F&& call);
    CallbackRange objectRange();

    unsigned int objectId = 0;
    unsigned short classId = 0;
    ZynString name;
    std::map<unsigned int, DeviceAbstraction*> deviceAbstractions;
    std::vector<DeviceAbstraction*> ownedDeviceAbstractions;
    std::map<unsigned short, SVBase*> svs;
    std::map<ZynString, unsigned short, QuickStringCompare> svNames;
    std::map<unsigned short, AttributeBase*> attributes;
    std::map<ZynString, unsigned short> attributeNames;
    std::list<BindingCallback*> bindings;
    std::vector<ZynObjectPort> inputs;
    std::vector<ZynObjectPort> outputs;
    std::vector<DALayout> wiring;
    std::map<ZynString, unsigned int> deviceAbstractionNames;
    std::map<unsigned int, ZynObject*> children;
    std::map<ZynString, ZynObject*, QuickStringCompare> childNames;
    ObjectOutput output;
    ZynObjectStructureBase* structure = nullptr;
    bool initialised = false;
    ZynObject* parent = nullptr;
    bool validationEnabled = false;
    CallbackSet callbacks;
    std::map<ZynString, ZynValue> properties;
    std::vector<Wire> wires;
    ObjectSecurity security;
    NetObjectAddress myAddress;
    mutable std::map<unsigned short, SVBase*>::iterator lastSV;
    CallbackRange svCallbackRange;
    bool svRangeValid = false;
    int callbackIterations = 0;
    std::list<ObjectCallbackContainer*> pendingCallbackAdds;
    std::list<ObjectCallback*> pendingCallbackRemovals;
    // Every callback whose object link points here, removed ones included.
    std::set<ObjectCallback*> linkedCallbacks;
};

// Sets the state variable from a value of T through the full change road; a value of
// another type is converted by the state variable. A type mismatch on the way prints
// "Bad Sv Type, Should be <type>" and becomes BadSVTypeException.
template <typename T>
void ZynObject::setSVValue(unsigned short id, const T& value)
{
    SVBase* sv = findSV(id, Admin);
    try {
        FastZynValue<T> wrapped(value);
        sv->setValueFromZynValue(wrapped, Admin, true);
    } catch (const ZynValueTypeException&) {
        std::cout << "Bad Sv Type, Should be " << static_cast<unsigned int>(sv->getZynDataType()) << std::endl;
        throw BadSVTypeException(id);
    }
}

// The state variable's value as T, read with a report to the object.
template <typename T>
T ZynObject::getSVValue(unsigned short id)
{
    SVBase* sv = findSV(id, Admin);
    try {
        ZynValue value = sv->getValueAsZynValue(Admin, true);
        return value.get<T>();
    } catch (const ZynValueTypeException&) {
        std::cout << "Bad Sv Type, Should be " << static_cast<unsigned int>(sv->getZynDataType()) << std::endl;
        throw BadSVTypeException(id);
    }
}

// Sets the attribute (another type through its text) and reports the change.
template <typename T>
void ZynObject::setAttributeValue(unsigned short id, const T& value)
{
    if (!checkPermissions(Admin, 0x2))
        throw SecurityException("User cannot change attribute");
    AttributeBase* attribute = findAttribute(id);
    try {
        FastZynValue<T> wrapped(value);
        attribute->setValueFromZynValue(wrapped);
        onAttributeChange(id, *attribute, Admin);
    } catch (const ZynValueTypeException&) {
        throw BadAttributeTypeException(id);
    }
}

// The attribute's value as T; no permission is needed.
template <typename T>
T ZynObject::getAttributeValue(unsigned short id)
{
    AttributeBase* attribute = findAttribute(id);
    try {
        ZynValue value = attribute->getValueAsZynValue();
        return value.get<T>();
    } catch (const ZynValueTypeException&) {
        throw BadAttributeTypeException(id);
    }
}

}
