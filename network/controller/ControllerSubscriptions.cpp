#include "network/controller/ControllerSubscriptions.h"

#include "network/controller/ZynBusControllerImpl.h"

#include <algorithm>

using zynbuslibrary::ZynbusAddressImpl;

void ControllerSubscriptions::sendDiscovery(unsigned short node) const
{
    if (zynbuslibrary::Consumer* consumer = controller->getConsumer()) {
        const ZynbusAddressImpl address(node, 0, 0);
        consumer->discoverNode(address);
        consumer->getVirtualDevices(address);
    }
}

bool ControllerSubscriptions::addSubscription(std::shared_ptr<ControllerSubscription>& subscription)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = nodes.find(subscription->node);
    if (found != nodes.end()) {
        for (const auto& held : found->second.subscriptions)
            if (held->sameAs(*subscription))
                return false;
        found->second.subscriptions.push_back(subscription);
        return true;
    }
    nodes[subscription->node].subscriptions.push_back(subscription);
    sendDiscovery(subscription->node);
    return true;
}

void ControllerSubscriptions::addDiscoverySubscription(unsigned short node)
{
    removeDiscoverySubscription(node);
    auto discovery = std::make_shared<ControllerSubscription>();
    discovery->node = node;
    discovery->type = ControllerSubscription::Discovery;
    addSubscription(discovery);
}

template <class Drop>
void ControllerSubscriptions::removeWhere(unsigned short node, Drop drop)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = nodes.find(node);
    if (found == nodes.end())
        return;
    found->second.subscriptions.remove_if([&](const std::shared_ptr<ControllerSubscription>& s) { return drop(*s); });
    if (found->second.subscriptions.empty())
        nodes.erase(found);
}

void ControllerSubscriptions::removeDiscoverySubscription(unsigned short node)
{
    removeWhere(node, [](const ControllerSubscription& s) { return s.type == ControllerSubscription::Discovery; });
}

void ControllerSubscriptions::removeSvSubscription(unsigned short node, const Vorn::LocalSVAddress& sv)
{
    removeWhere(node, [&](const ControllerSubscription& s) {
        return s.type == ControllerSubscription::StateVariable && s.svAddress() == sv;
    });
}

void ControllerSubscriptions::removeObjectSubscription(const Vorn::NetObjectAddress& address)
{
    removeWhere(address.device, [&](const ControllerSubscription& s) {
        return s.type != ControllerSubscription::StateVariable && s.node == address.device &&
               s.object == address.getLocalObjectAddress();
    });
}

void ControllerSubscriptions::removeSubscriptionsForNode(unsigned short node)
{
    std::lock_guard<std::mutex> lock(mutex);
    nodes.erase(node);
}

void ControllerSubscriptions::nodeDisconnected(unsigned short node)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = nodes.find(node);
    if (found != nodes.end())
        found->second.vds.clear();
}

template <class Match>
void ControllerSubscriptions::resubscribe(unsigned short node, Match match, bool firstOnly)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = nodes.find(node);
    if (found == nodes.end())
        return;
    for (const auto& s : found->second.subscriptions) {
        if (!match(*s))
            continue;
        if (s->type == ControllerSubscription::StateVariable)
            controller->svSubscribe(node, s->svAddress(), s->percent, s->period, true);
        else if (s->type == ControllerSubscription::Object)
            controller->objectSubscribeAll(node, s->object.vd, s->object.object, true, true, s->objectFlag);
        else
            continue;
        if (firstOnly)
            return;
    }
}

void ControllerSubscriptions::resubscribeToNode(unsigned short node)
{
    resubscribe(node, [](const ControllerSubscription&) { return true; }, false);
}

void ControllerSubscriptions::resubscribeForVDChange(unsigned short node, unsigned char vd)
{
    resubscribe(node, [vd](const ControllerSubscription& s) { return s.object.vd == vd; }, false);
}

void ControllerSubscriptions::resubscribeObject(const Vorn::NetObjectAddress& address)
{
    resubscribe(
        address.device,
        [&](const ControllerSubscription& s) {
            return s.type == ControllerSubscription::Object && s.object == address.getLocalObjectAddress();
        },
        true);
}

void ControllerSubscriptions::resubscribeSV(unsigned short node, const Vorn::LocalSVAddress& sv)
{
    resubscribe(
        node,
        [&](const ControllerSubscription& s) {
            return s.type == ControllerSubscription::StateVariable && s.svAddress() == sv;
        },
        true);
}

void ControllerSubscriptions::activelyMonitorNodes()
{
    std::vector<unsigned short> monitored;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : nodes)
            monitored.push_back(entry.first);
    }
    for (unsigned short node : monitored)
        sendDiscovery(node);
}

void ControllerSubscriptions::activeMonitorVDResults(unsigned short node, const unsigned char& vd,
                                                     const unsigned short& classId)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = nodes.find(node);
        if (found == nodes.end())
            return;
        auto& vds = found->second.vds;
        auto known = std::find_if(vds.begin(), vds.end(), [&](const VD_INFO& v) { return v.vd == vd; });
        if (known != vds.end()) {
            if (known->classId == classId)
                return;
            known->classId = classId;
        } else {
            vds.push_back(VD_INFO{vd, classId});
        }
    }
    resubscribeForVDChange(node, vd);
}

std::map<unsigned short, ControllerSubscriptions::NODE_INFO> ControllerSubscriptions::getNodes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return nodes;
}
