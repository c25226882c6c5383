#include "ui/ModelDriver.h"

#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"

#include <algorithm>

ModelDriver::ModelDriver(Vorn::Node*)
    : listeners(new ListenerList())
{
}

ModelDriver::~ModelDriver()
{
    delete listeners;
}

void ModelDriver::Link(Objects, Svs, Callback) {}
void ModelDriver::LinkFloatSv(Objects, Svs) {}
void ModelDriver::LinkBoolSv(Objects, Svs) {}

void ModelDriver::AddListener(IListener* listener)
{
    listeners->AddListener(listener);
}

void ModelDriver::RemoveListener(IListener* listener)
{
    listeners->RemoveListener(listener);
}

void ModelDriver::onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool flag, const Vorn::GlobalAddress&)
{
    if (!flag)
        return;
    for (auto& entry : links) {
        SvLink& link = entry.second;
        if (link.object != &object || link.svId != sv.getId())
            continue;
        if (link.callback) {
            const Vorn::ZynValue value = sv.getValueAsZynValue(Vorn::Admin, true);
            link.callback(value);
        }
        return;
    }
}

void ListenerList::RemoveListener(ModelDriver::IListener* listener)
{
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end())
        listeners.erase(it);
}
