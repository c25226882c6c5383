#include "framework/objects/ObjectCallback.h"

#include "framework/objects/ZynObject.h"

namespace Vorn {

ObjectCallback::~ObjectCallback()
{
    if (object) {
        object->removeCallback(this);
        object->forgetCallback(this);
    }
}

void ObjectCallback::onSvChange(ZynObject&, SVBase&, bool, const GlobalAddress&) {}
void ObjectCallback::onSvValidate(ZynObject&, SVBase&, ZynValue&, const GlobalAddress&) {}
void ObjectCallback::onSvAttributeChange(ZynObject&, SVBase&, unsigned short, const GlobalAddress&) {}
void ObjectCallback::onAttributeChange(ZynObject&, AttributeBase&, const GlobalAddress&) {}
void ObjectCallback::onPortChange(ZynObject&, ZynObjectPort&, const GlobalAddress&) {}
void ObjectCallback::startSensorRead(ZynObject&, SVBase&) {}
bool ObjectCallback::isLocked(ZynObject&, SVBase&, const GlobalAddress&) { return false; }

void ObjectCallback::setEnabled(bool on)
{
    enabled = on;
    if (object)
        object->onCallbackChange(this, enabled);
}

ObjectCallbackOwner* ObjectCallback::getOwner() { return nullptr; }
ZynString ObjectCallback::toString() { return "Callback"; }
int ObjectCallback::getType() const { return 0; }
unsigned short ObjectCallback::getSVId() const { return 0; }
void ObjectCallback::onPoChange(ZynObject&, ZynObject&, int) {}

BindingCallback::BindingCallback(ScriptVariableContext* context, SVBase& sv, DeviceAbstraction& da,
                                 const SVBindingInfo& info)
    : binding(context, sv, da, info)
{
}

BindingCallback::~BindingCallback() = default;

void BindingCallback::onSvChange(ZynObject&, SVBase& sv, bool changed, const GlobalAddress&)
{
    binding.copyFromSV(sv, changed);
}

void BindingCallback::startSensorRead(ZynObject&, SVBase&) { binding.startSensorRead(); }

ZynString BindingCallback::toString() { return "Binding callback to " + std::to_string(binding.getInfo().svId); }

int BindingCallback::getType() const { return 1; }

unsigned short BindingCallback::getSVId() const { return binding.getInfo().svId; }

SVBinding& BindingCallback::getBinding() { return binding; }

}
