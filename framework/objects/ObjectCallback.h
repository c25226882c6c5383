#pragma once
// Callbacks registered on processing objects, their registry entries and the binding
// callback that forwards a bound state variable's changes to its parameter.
#include "framework/core/Address.h"
#include "framework/objects/SVBinding.h"

namespace Vorn {

class ZynObject;
class SVBase;
class AttributeBase;
class ZynObjectPort;
class ObjectCallbackOwner;

class ObjectCallback {
public:
    ObjectCallback() = default;
    ObjectCallback(const ObjectCallback&) = delete;
    ObjectCallback& operator=(const ObjectCallback&) = delete;
    // Unregisters itself from its object.
    virtual ~ObjectCallback();
    virtual void onSvChange(ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& caller);
    virtual void onSvValidate(ZynObject& object, SVBase& sv, ZynValue& newValue, const GlobalAddress& caller);
    virtual void onSvAttributeChange(ZynObject& object, SVBase& sv, unsigned short attributeId,
                                     const GlobalAddress& caller);
    virtual void onAttributeChange(ZynObject& object, AttributeBase& attribute, const GlobalAddress& caller);
    virtual void onPortChange(ZynObject& object, ZynObjectPort& port, const GlobalAddress& caller);
    virtual void startSensorRead(ZynObject& object, SVBase& sv);
    virtual bool isLocked(ZynObject& object, SVBase& sv, const GlobalAddress& caller);
    // Reports the change to the object it is registered on.
    virtual void setEnabled(bool enabled);
    virtual ObjectCallbackOwner* getOwner();
    virtual ZynString toString();
    // 0: object-wide; 1: one state variable (getSVId).
    virtual int getType() const;
    virtual unsigned short getSVId() const;
    virtual void onPoChange(ZynObject& parent, ZynObject& child, int kind);

    bool isEnabled() const { return enabled; }
    ZynObject* getObject() const { return object; }
    bool hasPO() const { return object != nullptr; }
    void setPO(ZynObject* po) { object = po; }
    void clearPO() { object = nullptr; }

private:
    ZynObject* object = nullptr;
    bool enabled = true;
};

class ObjectCallbackOwner {
public:
    virtual void destroyCallback(ObjectCallback* callback) = 0;

protected:
    ~ObjectCallbackOwner() = default;
};

struct ObjectCallbackContainer {
    ObjectCallback* callback;
    int type;
    unsigned short svId;
};

struct CallbackCompare {
    bool operator()(const ObjectCallbackContainer* a, const ObjectCallbackContainer* b) const
    {
        if (a->type != b->type)
            return a->type < b->type;
        return a->svId < b->svId;
    }
};

class BindingCallback : public ObjectCallback {
public:
    BindingCallback(ScriptVariableContext* context, SVBase& sv, DeviceAbstraction& da, const SVBindingInfo& info);
    ~BindingCallback() override;
    void onSvChange(ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& caller) override;
    void startSensorRead(ZynObject& object, SVBase& sv) override;
    ZynString toString() override;
    int getType() const override;
    unsigned short getSVId() const override;
    virtual SVBinding& getBinding();

private:
    SVBinding binding;
};

}
