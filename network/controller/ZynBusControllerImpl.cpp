#include "network/controller/ZynBusControllerImpl.h"

#include "framework/objects/ZynInterface.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/agent/ZynEventLog.h"
#include "network/agent/ZynbusClientImpl.h"
#include "network/messages/NetworkException.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <type_traits>

using namespace zynbuslibrary;

constexpr unsigned int ZynBusControllerImpl::SUBSCRIPTION_TICK_MS;
constexpr unsigned int ZynBusControllerImpl::ACTIVE_MONITOR_MS;
constexpr unsigned int ZynBusControllerImpl::SENSOR_UNSUBSCRIBE_DELAY_MS;
constexpr unsigned char ZynBusControllerImpl::CONTROLLER_VD;

// Carries one timer tick (or a reconfiguration) to the main thread.
class ZynBusControllerImpl::ZynControllerHandler : public Vorn::DispatchHandler {
public:
    enum Kind : unsigned int { Subscriptions = 0, ActiveMonitor = 1, Reconfigure = 2 };

    ZynControllerHandler(ZynBusControllerImpl* controller, unsigned int kind) : controller(controller), kind(kind) {}
    void runHandler(Vorn::DispatcherBase*, bool removed) override
    {
        if (removed || !controller->consumer)
            return;
        if (kind == Subscriptions)
            controller->onSubscriptionTimerTimeout();
        else if (kind == ActiveMonitor)
            controller->onActiveMonotorTimerTimeout();
        else if (kind == Reconfigure)
            controller->onReconfigure();
    }
    bool needsDelete() override { return true; }
    bool isOwnedBy(void* owner) override { return owner == controller; }

private:
    ZynBusControllerImpl* controller;
    unsigned int kind;
};

namespace {

// The origin of a change that arrives from a remote object. Applied to the proxy model, it
// is never sent back to the network (its protocol is 0).
Vorn::NetObjectAddress originOf(const ZynbusAddress& source, bool administrator)
{
    Vorn::NetObjectAddress origin(source.getNode(), source.getVD(), source.getObject());
    if (administrator)
        origin.session.userId = 1;
    return origin;
}

// Stores a value received in its wire form into a value of the object model, narrowed to
// the value's own type. False (value unchanged) when the type does not take that form.
template <class V>
bool storeWireValue(Vorn::ZynValue& value, V received)
{
    if constexpr (std::is_same<V, const char*>::value) {
        // Text reaches only the block and string types.
        const int type = value.getZynDataType();
        if (type != Vorn::BLOCK && type != Vorn::STRING && type != Vorn::BIGBLOCK)
            return false;
        value.fromString(Vorn::ZynString(received ? received : ""));
        return true;
    } else {
        return ZynConversionUtils::putNumber(value, received);
    }
}

std::string svText(const ZynbusAddress& src, unsigned short svId)
{
    std::ostringstream text;
    text << "SV NOT FOUND " << src.getNode() << ":" << static_cast<int>(src.getVD()) << ":" << src.getObject()
         << ":SV " << svId << "\n";
    return text.str();
}

std::string attributeText(const char* prefix, unsigned char vd, unsigned int object, unsigned short id)
{
    std::ostringstream text;
    text << prefix << static_cast<int>(vd) << ":" << object << ":ID " << id << "\n";
    return text.str();
}

std::string svAttributeText(const ZynbusAddress& src, unsigned short svId, unsigned short id)
{
    std::ostringstream text;
    text << "SV ATTRIBUTE NOT FOUND " << static_cast<int>(src.getVD()) << ":" << src.getObject() << ": SV " << svId
         << ", ATTR ID " << id << "\n";
    return text.str();
}

ZynbusAddressImpl targetOf(const Vorn::NetObjectAddress& target)
{
    return ZynbusAddressImpl(target.device, target.vd, target.object);
}

} // namespace

// ---- lifecycle

ZynBusControllerImpl::ZynBusControllerImpl(Vorn::ZynInterface* localInterface,
                                           std::vector<Vorn::ZynInterface*>& proxyInterfaces,
                                           Vorn::DispatcherBase* dispatcher, ZynEventLog* eventLog,
                                           bool discoverAllNodes)
    : localInterface(localInterface), proxyInterfaces(proxyInterfaces), dispatcher(dispatcher),
      subscriptions(std::make_shared<ControllerSubscriptions>(this)), eventLog(eventLog),
      discoverAllNodes(discoverAllNodes)
{
}

ZynBusControllerImpl::~ZynBusControllerImpl()
{
    if (dispatcher)
        dispatcher->removeHandlers(this, true);
    disableSVsForAllProxyModelNodes();
    if (started) {
        if (client)
            client->getLibrary()->getConsumer()->unsubscribe(this);
        stopZynBus();
    }
}

void ZynBusControllerImpl::start(ZynbusClientImpl* handle)
{
    disableSVsForAllProxyModelNodes();
    client = handle;
    nodeAddress = localInterface->getNodeAddress();
    client->getLibrary()->getConsumer()->subscribe(this);
    startZynBus();
    started = true;
    for (Vorn::ZynInterface* proxy : std::vector<Vorn::ZynInterface*>(proxyInterfaces))
        subscriptions->addDiscoverySubscription(proxy->getNodeAddress());
}

void ZynBusControllerImpl::startZynBus()
{
    if (!client) {
        ownClient.reset(new ZynbusClientImpl(discoverAllNodes));
        client = ownClient.get();
    }
    ZynbusLibrary* library = client->getLibrary();
    consumer = library->getConsumer();
    // Both timers exist before either is armed: the sink tells them apart on the network thread.
    subscriptionTimer.reset(new Timer(library->getIoService()));
    activeMonitorTimer.reset(new Timer(library->getIoService()));
    subscriptionTimer->subscribe(this);
    activeMonitorTimer->subscribe(this);
    subscriptionTimer->wait(SUBSCRIPTION_TICK_MS);
    subscriptionTimer->running = true;
    activeMonitorTimer->wait(ACTIVE_MONITOR_MS);
    activeMonitorTimer->running = true;
}

void ZynBusControllerImpl::stop()
{
    disableSVsForAllProxyModelNodes();
    if (!started)
        return;
    client->getLibrary()->getConsumer()->unsubscribe(this);
    stopZynBus();
}

void ZynBusControllerImpl::releaseTimer(std::unique_ptr<Timer>& timer)
{
    if (!timer)
        return;
    if (timer->running) {
        timer->cancel();
        timer->running = false;
    }
    // Once unsubscribed, no call of onTimeout is under way or follows.
    timer->unsubscribe(this);
}

void ZynBusControllerImpl::stopZynBus()
{
    if (client) {
        // The sink of either timer reads both pointers: both are left before either goes.
        releaseTimer(subscriptionTimer);
        releaseTimer(activeMonitorTimer);
        subscriptionTimer.reset();
        activeMonitorTimer.reset();
        consumer = nullptr;
    }
    started = false;
}

void ZynBusControllerImpl::onTimeout(const Timer& timer)
{
    if (!started || !dispatcher)
        return;
    if (&timer == subscriptionTimer.get())
        dispatcher->post(new ZynControllerHandler(this, ZynControllerHandler::Subscriptions));
    else if (&timer == activeMonitorTimer.get())
        dispatcher->post(new ZynControllerHandler(this, ZynControllerHandler::ActiveMonitor));
}

void ZynBusControllerImpl::onError(const char* text)
{
    const std::string message = text ? text : "";
    debugTrace("%s", message.c_str());
    // The network thread reports here too: the event log is touched on the dispatcher's.
    if (eventLog && dispatcher)
        dispatcher->postFunction([this, message] { report(ZynEventLog::LibraryError, message); }, this);
    else
        report(ZynEventLog::LibraryError, message);
}

void ZynBusControllerImpl::report(unsigned short code, const std::string& text) const
{
    if (eventLog) {
        const ZynEventLog::EventPriority priority =
            code == ZynEventLog::LibraryError ? ZynEventLog::Priority0 : ZynEventLog::Priority2;
        eventLog->reportControlNetworkEvent(code, priority, STRING(text.c_str()), nullptr);
    }
}

void ZynBusControllerImpl::addZynInterface(Vorn::ZynInterface* proxy)
{
    auto found = std::find(proxyInterfaces.begin(), proxyInterfaces.end(), proxy);
    if (found != proxyInterfaces.end())
        proxyInterfaces.erase(found);
    subscriptions->removeDiscoverySubscription(proxy->getNodeAddress());
    proxyInterfaces.push_back(proxy);
    proxy->enableNodeSVs(false, true);
    subscriptions->addDiscoverySubscription(proxy->getNodeAddress());
}

void ZynBusControllerImpl::removeZynInterface(Vorn::ZynInterface* proxy)
{
    auto found = std::find(proxyInterfaces.begin(), proxyInterfaces.end(), proxy);
    if (found != proxyInterfaces.end())
        proxyInterfaces.erase(found);
    subscriptions->removeDiscoverySubscription(proxy->getNodeAddress());
}

Vorn::ZynInterface* ZynBusControllerImpl::getZynInterfaceForNode(const ZynbusAddress& address) const
{
    for (Vorn::ZynInterface* proxy : proxyInterfaces)
        if (proxy->getNodeAddress() == address.getNode())
            return proxy;
    return nullptr;
}

void ZynBusControllerImpl::setSubscriptionsToTest(int mode)
{
    subscriptionsToTest = (mode >= 1 && mode <= 3) ? static_cast<unsigned int>(mode) : 0;
}

ZynbusAddressImpl ZynBusControllerImpl::sourceFor(unsigned int object) const
{
    return ZynbusAddressImpl(nodeAddress, CONTROLLER_VD, object);
}

// ---- discovery

void ZynBusControllerImpl::startDiscovery(unsigned short node)
{
    subscriptions->addDiscoverySubscription(node);
}

void ZynBusControllerImpl::stopDiscovery(unsigned short node)
{
    subscriptions->removeDiscoverySubscription(node);
}

void ZynBusControllerImpl::disableSVsForProxyModelNode(const ZynbusAddress& address)
{
    if (Vorn::ZynInterface* proxy = getZynInterfaceForNode(address))
        proxy->enableNodeSVs(false, true);
}

void ZynBusControllerImpl::disableSVsForAllProxyModelNodes()
{
    for (Vorn::ZynInterface* proxy : proxyInterfaces)
        proxy->enableNodeSVs(false, true);
}

void ZynBusControllerImpl::nodeConnected(const ZynbusAddress& address)
{
    if ((!getZynInterfaceForNode(address) && !discoverAllNodes) || !consumer)
        return;
    consumer->getVirtualDevices(address);
    subscriptions->resubscribeToNode(address.getNode());
    if (discoverAllNodes && discoveredNode(address.getNode()))
        consumer->getVirtualDevices(address);
}

void ZynBusControllerImpl::nodeDisconnected(const ZynbusAddress& address)
{
    if (Vorn::ZynInterface* proxy = getZynInterfaceForNode(address)) {
        proxy->enableNodeSVs(false, true);
        subscriptions->nodeDisconnected(address.getNode());
    }
    if (discoverAllNodes)
        discoveredNodeDisconnected(address.getNode());
}

void ZynBusControllerImpl::removingNode(const ZynbusAddress& address)
{
    if (getZynInterfaceForNode(address) && subscriptionsToTest == 1 && consumer)
        consumer->svUnSubscribeAll(ZynbusAddressImpl(nodeAddress, 0, 0), address);
}

void ZynBusControllerImpl::virtualDeviceDetected(const ZynbusAddress& address, const unsigned char& vd,
                                                 const unsigned short& classId)
{
    if (!consumer)
        return;
    ZynbusAddressImpl ofVD(address);
    ofVD.setVD(vd);
    switch (subscriptionsToTest) {
    case 0:
        subscriptions->activeMonitorVDResults(address.getNode(), vd, classId);
        if (discoverAllNodes && discoveredVD(address.getNode(), vd, classId))
            consumer->getObjects(ofVD);
        break;
    case 1:
        consumer->svSubscribeAll(sourceFor(0), ofVD, true, false);
        break;
    case 2:
    case 3:
        consumer->getObjects(ofVD);
        break;
    default:
        break;
    }
}

void ZynBusControllerImpl::objectDetected(const ZynbusAddress& address, const unsigned int& object,
                                          unsigned short classId)
{
    if (!consumer)
        return;
    ZynbusAddressImpl ofObject(address);
    ofObject.setObject(object);
    if (discoverAllNodes) {
        if (discoveredObject(address.getNode(), address.getVD(), object, classId))
            consumer->getStateVariables(ofObject);
    } else if (subscriptionsToTest == 2 || subscriptionsToTest == 3) {
        consumer->getStateVariables(ofObject);
    }
}

void ZynBusControllerImpl::stateVariableDetected(const ZynbusAddress& address, const unsigned short& svId,
                                                 const unsigned short& classId)
{
    if (!consumer)
        return;
    if (discoverAllNodes) {
        // Each state variable found is asked for its attributes; a short pause spaces the
        // requests of a long list.
        if (discoveredSV(address.getNode(), address.getVD(), address.getObject(), svId, classId)) {
            consumer->getAttributes(address, svId);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return;
    }
    const std::vector<unsigned short> ids{svId};
    if (subscriptionsToTest == 2)
        consumer->svSubscribePercent(sourceFor(address.getObject()), address, ids, 0);
    else if (subscriptionsToTest == 3)
        consumer->svSubscribeString(sourceFor(address.getObject()), address, ids);
}

bool ZynBusControllerImpl::discoveredNode(unsigned short)
{
    return true;
}

void ZynBusControllerImpl::discoveredNodeDisconnected(unsigned short node)
{
    std::lock_guard<std::mutex> lock(discoveryMutex);
    discoveredNodes.erase(node);
}

bool ZynBusControllerImpl::discoveredVD(unsigned short node, unsigned char vd, unsigned short classId)
{
    std::lock_guard<std::mutex> lock(discoveryMutex);
    auto& vds = discoveredNodes[node].vds;
    auto found = vds.find(vd);
    if (found == vds.end()) {
        vds[vd].classId = classId;
        return true;
    }
    if (found->second.classId == classId)
        return false;
    found->second.classId = classId;
    found->second.objects.clear();
    return true;
}

bool ZynBusControllerImpl::discoveredObject(unsigned short node, unsigned char vd, unsigned int object,
                                            unsigned short classId)
{
    std::lock_guard<std::mutex> lock(discoveryMutex);
    auto n = discoveredNodes.find(node);
    if (n == discoveredNodes.end())
        return false;
    auto v = n->second.vds.find(vd);
    if (v == n->second.vds.end())
        return false;
    if (v->second.objects.count(object))
        return false;
    v->second.objects[object].classId = classId;
    return true;
}

bool ZynBusControllerImpl::discoveredSV(unsigned short node, unsigned char vd, unsigned int object,
                                        unsigned short svId, unsigned short classId)
{
    std::lock_guard<std::mutex> lock(discoveryMutex);
    auto n = discoveredNodes.find(node);
    if (n == discoveredNodes.end())
        return false;
    auto v = n->second.vds.find(vd);
    if (v == n->second.vds.end())
        return false;
    auto o = v->second.objects.find(object);
    if (o == v->second.objects.end())
        return false;
    o->second.svs.emplace(svId, classId);
    return true;
}

std::map<unsigned short, DISCOVERED_VDS> ZynBusControllerImpl::getDiscoveredNodes() const
{
    std::lock_guard<std::mutex> lock(discoveryMutex);
    return discoveredNodes;
}

// ---- requests to remote nodes

void ZynBusControllerImpl::sendSVSet(const Vorn::NetObjectAddress& target, unsigned short svId,
                                     const Vorn::ZynValue& value)
{
    if (!consumer)
        return;
    const ZynbusAddressImpl source = sourceFor(target.object), destination = targetOf(target);
    if (value.getZynDataType() == Vorn::PERCENT) {
        const unsigned short percent = static_cast<unsigned short>(value.toDouble() / 100.0 * 32768.0);
        consumer->setSVValuePercent(source, destination, svId, percent);
        return;
    }
    ZynConversionUtils::withWireValue(value, [&](DataType type, const auto& wire) {
        using W = std::decay_t<decltype(wire)>;
        if constexpr (std::is_same<W, STRING>::value)
            consumer->setSVValue(source, destination, svId, type, wire.c_str());
        else
            consumer->setSVValue(source, destination, svId, type, wire);
    });
}

void ZynBusControllerImpl::getSVValue(const Vorn::NetObjectAddress& target, unsigned short svId)
{
    if (consumer)
        consumer->consumeSVValue(sourceFor(target.object), targetOf(target), svId);
}

void ZynBusControllerImpl::getSVValues(const Vorn::NetObjectAddress& target, std::vector<unsigned short>& svIds)
{
    if (consumer)
        consumer->consumeSVValues(sourceFor(target.object), targetOf(target), svIds.data(),
                                  static_cast<unsigned int>(svIds.size()));
}

void ZynBusControllerImpl::sendGetSvAttributes(const Vorn::NetObjectAddress& target,
                                               const std::vector<unsigned short>& ids)
{
    if (consumer)
        consumer->getAttributes(targetOf(target), ids.empty() ? nullptr : ids.data(),
                                static_cast<unsigned int>(ids.size()));
}

void ZynBusControllerImpl::sendSetSvAttributes(const Vorn::NetObjectAddress& from, const Vorn::NetObjectAddress& to,
                                               unsigned short svId)
{
    if (consumer)
        consumer->sendSetSvAttributes(targetOf(from), targetOf(to), svId);
}

void ZynBusControllerImpl::sendSetAttributes(const Vorn::NetObjectAddress& from, const Vorn::NetObjectAddress& to)
{
    if (consumer)
        consumer->sendSetAttributes(targetOf(from), targetOf(to));
}

void ZynBusControllerImpl::sendMultiSVSet(const Vorn::NetObjectAddress& target, ValueList& values)
{
    if (consumer)
        consumer->setSVValues(sourceFor(target.object), targetOf(target), values);
}

void ZynBusControllerImpl::sendMultiObjectSVSet(const Vorn::NetObjectAddress& target, ObjectCollection& values)
{
    if (consumer)
        consumer->sendMultiObjectSVSetInfo(sourceFor(0), ZynbusAddressImpl(target.device, target.vd, 0), values);
}

void ZynBusControllerImpl::sendGetVenueTable(unsigned short node) const
{
    if (consumer)
        consumer->requestVenueTable(ZynbusAddressImpl(node, 0, 0));
}

void ZynBusControllerImpl::sendSetVenueTable(unsigned short node)
{
    Vorn::ZynInterface* proxy = getZynInterfaceForNode(ZynbusAddressImpl(node, 0, 0));
    if (!proxy || !consumer)
        return;
    VenueTable table;
    ZynConversionUtils::convertVenueTable(proxy->getVenueTable(), table);
    consumer->sendVenueTable(ZynbusAddressImpl(node, 0, 0), table);
}

void ZynBusControllerImpl::sendStoreAction(unsigned short node, unsigned short number, unsigned char action) const
{
    if (consumer)
        consumer->requestStore(ZynbusAddressImpl(node, 0, 0), number, action);
}

void ZynBusControllerImpl::sendRecallAction(unsigned short node, unsigned short number, unsigned char action) const
{
    if (consumer)
        consumer->requestRecall(ZynbusAddressImpl(node, 0, 0), number, action);
}

void ZynBusControllerImpl::sendRecall(unsigned short number, int type)
{
    std::vector<unsigned short> nodes;
    switch (type) {
    case 2: recallTable.getNodesForScene(number, nodes); break;
    case 3: recallTable.getNodesForSnapshot(number, nodes); break;
    case 4: recallTable.getNodesForDevicePreset(number, nodes); break;
    case 5: recallTable.getNodesForVenuePreset(number, nodes); break;
    default: return;
    }
    for (unsigned short node : nodes)
        if (node != nodeAddress)
            sendRecallAction(node, number, static_cast<unsigned char>(type));
}

void ZynBusControllerImpl::sendRequestEventLog(unsigned short node)
{
    if (consumer)
        consumer->sendRequestEventLog(ZynbusAddressImpl(node, 0, 0));
}

void ZynBusControllerImpl::sendSubscribeEventLog(unsigned short node, unsigned int category)
{
    if (consumer)
        consumer->sendSubscribeEventLog(ZynbusAddressImpl(node, 0, 0), category);
}

void ZynBusControllerImpl::sendUnSubscribeEventLog(unsigned short node, unsigned int category)
{
    if (consumer)
        consumer->sendUnSubscribeEventLog(ZynbusAddressImpl(node, 0, 0), category);
}

bool ZynBusControllerImpl::sendRequestEventLogInfo(const ZynbusAddress& peer, const EventLogInfoList& entries)
{
    if (!consumer)
        return false;
    consumer->sendRequestEventLogInfo(peer, entries);
    return true;
}

// ---- subscriptions

void ZynBusControllerImpl::svSubscribe(unsigned short node, const Vorn::LocalSVAddress& sv, bool percent,
                                       unsigned short period, bool resubscribe)
{
    if (!consumer)
        return;
    if (!resubscribe && period != 0 && isSensorSvActive(node, sv))
        return;
    const ZynbusAddressImpl source = sourceFor(sv.object), destination(node, sv.vd, sv.object);
    const unsigned short id = sv.svId;
    if (percent)
        consumer->svSubscribePercent(source, destination, std::vector<unsigned short>{id}, period);
    else
        consumer->svSubscribe(source, destination, &id, 1, period);
    if (resubscribe)
        return;
    auto subscription = std::make_shared<ControllerSubscription>();
    subscription->node = node;
    subscription->object = sv.getLocalObjectAddress();
    subscription->svId = id;
    subscription->type = ControllerSubscription::StateVariable;
    subscription->period = period;
    subscription->percent = percent;
    subscriptions->addSubscription(subscription);
}

void ZynBusControllerImpl::svUnSubscribe(unsigned short node, const Vorn::LocalSVAddress& sv, bool forget)
{
    if (consumer) {
        const unsigned short id = sv.svId;
        consumer->svUnSubscribe(sourceFor(sv.object), ZynbusAddressImpl(node, sv.vd, sv.object), &id, 1);
    }
    if (forget)
        subscriptions->removeSvSubscription(node, sv);
}

void ZynBusControllerImpl::objectSubscribeAll(unsigned short node, unsigned char vd, unsigned int object, bool,
                                              bool resubscribe, bool objectFlag)
{
    if (!consumer)
        return;
    consumer->svSubscribeAll(sourceFor(object), ZynbusAddressImpl(node, vd, object), true, objectFlag);
    if (resubscribe)
        return;
    auto subscription = std::make_shared<ControllerSubscription>();
    subscription->node = node;
    subscription->object = Vorn::LocalObjectAddress(vd, object);
    subscription->type = ControllerSubscription::Object;
    subscription->objectFlag = objectFlag;
    subscriptions->addSubscription(subscription);
}

void ZynBusControllerImpl::objectUnSubscribeAll(unsigned short node, unsigned char vd, unsigned int object)
{
    if (consumer)
        consumer->svUnSubscribeAll(sourceFor(object), ZynbusAddressImpl(node, vd, object));
    subscriptions->removeObjectSubscription(Vorn::NetObjectAddress(node, vd, object));
}

bool ZynBusControllerImpl::isSensorSvActive(unsigned short node, const Vorn::LocalSVAddress& sv)
{
    std::lock_guard<std::mutex> lock(sensorMutex);
    return sensorUnsubscribes.count(SVSubscriberAddress{node, sv}) != 0;
}

void ZynBusControllerImpl::markSensorSvForUnsubscribe(unsigned short node, const Vorn::LocalSVAddress& sv)
{
    std::lock_guard<std::mutex> lock(sensorMutex);
    sensorUnsubscribes.emplace(SVSubscriberAddress{node, sv}, sensorUnsubscribeDelay);
}

void ZynBusControllerImpl::markSensorSvAsActive(unsigned short node, const Vorn::LocalSVAddress& sv)
{
    std::lock_guard<std::mutex> lock(sensorMutex);
    auto found = sensorUnsubscribes.find(SVSubscriberAddress{node, sv});
    if (found != sensorUnsubscribes.end())
        found->second = sensorUnsubscribeDelay;
}

void ZynBusControllerImpl::onSubscriptionTimerTimeout()
{
    std::lock_guard<std::mutex> lock(sensorMutex);
    for (auto entry = sensorUnsubscribes.begin(); entry != sensorUnsubscribes.end();) {
        if (entry->second >= SUBSCRIPTION_TICK_MS) {
            entry->second -= SUBSCRIPTION_TICK_MS;
            ++entry;
        } else if (entry->second == 0) {
            const Vorn::LocalSVAddress& sv = entry->first.sv;
            const unsigned short id = sv.svId;
            if (consumer)
                consumer->svUnSubscribe(sourceFor(sv.object), ZynbusAddressImpl(entry->first.node, sv.vd, sv.object),
                                        &id, 1);
            entry = sensorUnsubscribes.erase(entry);
        } else {
            ++entry;
        }
    }
}

void ZynBusControllerImpl::onActiveMonotorTimerTimeout()
{
    subscriptions->activelyMonitorNodes();
    std::vector<unsigned short> nodes;
    recallTable.getAllNodes(nodes);
    for (unsigned short node : nodes)
        if (node != nodeAddress && consumer)
            consumer->discoverNode(ZynbusAddressImpl(node, 0, 0));
}

// ---- incoming state-variable values

bool ZynBusControllerImpl::reportBadSv(const ZynbusAddress& address, const Vorn::LocalSVAddress& sv)
{
    return badSvs[address.getNode()].first({ sv.vd, sv.object, sv.svId });
}

Vorn::ZynInterface* ZynBusControllerImpl::proxyFor(const ZynbusAddress& src, const Vorn::LocalSVAddress& sv)
{
    Vorn::ZynInterface* proxy = getZynInterfaceForNode(src);
    if (!proxy)
        return nullptr;
    if (!proxy->svExists(sv, Vorn::Admin)) {
        if (reportBadSv(src, sv)) {
            const std::string text = svText(src, sv.svId);
            debugTrace("%s", text.c_str());
            report(ZynEventLog::MissingStateVariable, text);
        }
        return nullptr;
    }
    if (!proxy->isSVEnabled(sv, Vorn::Admin))
        proxy->enableSV(sv, true, Vorn::Admin);
    return proxy;
}

template <class Apply>
void ZynBusControllerImpl::toProxySV(const ZynbusAddress& src, unsigned short svId, Apply apply)
{
    const Vorn::LocalSVAddress sv(src.getVD(), src.getObject(), svId);
    if (Vorn::ZynInterface* proxy = proxyFor(src, sv))
        apply(*proxy, sv, originOf(src, true));
}

template <class V>
void ZynBusControllerImpl::storeSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                        V received)
{
    if (dst.getVD() != CONTROLLER_VD)
        return;
    const Vorn::LocalSVAddress sv(src.getVD(), src.getObject(), svId);
    Vorn::ZynInterface* proxy = proxyFor(src, sv);
    if (!proxy)
        return;
    const Vorn::NetObjectAddress origin = originOf(src, true);
    if constexpr (std::is_same<V, const char*>::value) {
        proxy->setSVValueFromString(sv, Vorn::ZynString(received ? received : ""), origin);
    } else if constexpr (std::is_same<V, const std::vector<unsigned char>*>::value) {
        Vorn::ZynValue value = proxy->getSVValueAsZynValue(sv, Vorn::Admin);
        if (value.getZynDataType() == Vorn::BLOCK)
            value.set(Vorn::ZynBlock(Vorn::ByteString(received->begin(), received->end())));
        else if (value.getZynDataType() == Vorn::BIGBLOCK)
            value.set(Vorn::ZynBigBlock(Vorn::ByteString(received->begin(), received->end())));
        else
            return;
        proxy->setSVValueFromZynValue(sv, value, origin);
    } else {
        Vorn::ZynValue value = proxy->getSVValueAsZynValue(sv, Vorn::Admin);
        storeWireValue(value, received);
        proxy->setSVValueFromZynValue(sv, value, origin);
    }
}

void ZynBusControllerImpl::svValueChanged(const ZynbusAddress& src, const ZynbusAddress& dst,
                                          const unsigned short& svId, const std::vector<unsigned char>& value)
{
    storeSVValue(src, dst, svId, &value);
}

#define VANTLE_CONTROLLER_INCOMING(V)                                                                            \
    void ZynBusControllerImpl::svValueChanged(const ZynbusAddress& src, const ZynbusAddress& dst,               \
                                              const unsigned short& svId, V value)                              \
    {                                                                                                            \
        storeSVValue(src, dst, svId, value);                                                                     \
    }                                                                                                            \
    void ZynBusControllerImpl::attributeDetected(const ZynbusAddress& src, const ZynbusAddress& dst,            \
                                                 const unsigned short& id, V value)                             \
    {                                                                                                            \
        if (dst.getVD() == CONTROLLER_VD)                                                                        \
            attributeValueChanged(src, dst, id, value);                                                          \
    }                                                                                                            \
    void ZynBusControllerImpl::attributeValueChanged(const ZynbusAddress& src, const ZynbusAddress& dst,        \
                                                     const unsigned short& id, V value)                         \
    {                                                                                                            \
        storeAttribute(src, dst, id, value);                                                                     \
    }                                                                                                            \
    void ZynBusControllerImpl::svAttributeDetected(const ZynbusAddress& src, const ZynbusAddress& dst,          \
                                                   const unsigned short& svId, const unsigned short& id,        \
                                                   V value)                                                     \
    {                                                                                                            \
        storeSVAttribute(src, dst, svId, id, value);                                                             \
    }

VANTLE_CONTROLLER_INCOMING(int)
VANTLE_CONTROLLER_INCOMING(long long)
VANTLE_CONTROLLER_INCOMING(double)
VANTLE_CONTROLLER_INCOMING(const char*)

#undef VANTLE_CONTROLLER_INCOMING

void ZynBusControllerImpl::svValueChangedPercent(const ZynbusAddress& src, const ZynbusAddress&,
                                                 const unsigned short& svId, unsigned short percent)
{
    toProxySV(src, svId, [&](auto& proxy, const auto& sv, const auto& origin) {
        proxy.setSVValueFromNormalized(sv, percent / 32767.0, origin);
    });
}

void ZynBusControllerImpl::svValueChangedString(const ZynbusAddress& src, const ZynbusAddress&,
                                                const unsigned short& svId, const STRING& text)
{
    toProxySV(src, svId, [&](auto& proxy, const auto& sv, const auto& origin) {
        proxy.setSVValueFromString(sv, Vorn::ZynString(text.c_str()), origin);
    });
}

void ZynBusControllerImpl::svValueBumped(const ZynbusAddress& src, const ZynbusAddress&, const unsigned short& svId,
                                         int amount)
{
    toProxySV(src, svId, [&](auto& proxy, const auto& sv, const auto& origin) {
        proxy.bumpSVValueFromUnits(sv, static_cast<double>(amount), origin);
    });
}

void ZynBusControllerImpl::svValueBumped(const ZynbusAddress& src, const ZynbusAddress&, const unsigned short& svId,
                                         double amount)
{
    toProxySV(src, svId, [&](auto& proxy, const auto& sv, const auto& origin) {
        proxy.bumpSVValueFromUnits(sv, amount, origin);
    });
}

void ZynBusControllerImpl::svValueBumpedPercent(const ZynbusAddress& src, const ZynbusAddress&,
                                                const unsigned short& svId, unsigned short percent)
{
    toProxySV(src, svId, [&](auto& proxy, const auto& sv, const auto& origin) {
        proxy.bumpSVValueFromNormalized(sv, static_cast<short>(percent) / 32767.0, origin);
    });
}

// ---- incoming attributes

bool ZynBusControllerImpl::reportBadAttribute(const ZynbusAddress& address, const Vorn::LocalAttributeAddress& attribute)
{
    return badAttributes[address.getNode()].first({ attribute.vd, attribute.object, attribute.attributeId });
}

// A remote node writes the attributes of its own proxy only, with no raised rights: the
// proxy's own permissions decide.
template <class V>
void ZynBusControllerImpl::storeAttribute(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short id,
                                          V received)
{
    if (dst.getVD() != CONTROLLER_VD)
        return;
    const Vorn::LocalAttributeAddress attribute(src.getVD(), src.getObject(), id);
    Vorn::ZynInterface* proxy = getZynInterfaceForNode(src);
    if (!proxy)
        return;
    if (!proxy->attributeExists(attribute, Vorn::Admin)) {
        if (reportBadAttribute(src, attribute)) {
            const std::string text = "ATTRIBUTE NOT FOUND " + std::to_string(src.getNode()) + ":" +
                                     attributeText("", src.getVD(), src.getObject(), id);
            debugTrace("%s", text.c_str());
            report(ZynEventLog::MissingAttribute, text);
        }
        return;
    }
    const Vorn::NetObjectAddress origin = originOf(src, false);
    if constexpr (std::is_same<V, const char*>::value) {
        proxy->setAttributeValueFromString(attribute, Vorn::ZynString(received ? received : ""), origin);
    } else {
        Vorn::ZynValue value = proxy->getAttributeValueAsZynValue(attribute, Vorn::Admin);
        storeWireValue(value, received);
        proxy->setAttributeValueFromZynValue(attribute, value, origin);
    }
}

// A remote node's state-variable attributes go to its own proxy, with no raised rights.
template <class V>
void ZynBusControllerImpl::storeSVAttribute(const ZynbusAddress& src, const ZynbusAddress& dst,
                                            unsigned short svId, unsigned short id, V received)
{
    if (dst.getVD() != CONTROLLER_VD)
        return;
    const Vorn::LocalSVAddress sv(src.getVD(), src.getObject(), svId);
    const std::string missing = svAttributeText(src, svId, id);
    Vorn::ZynInterface* proxy = getZynInterfaceForNode(src);
    if (!proxy)
        return;
    try {
        if (!proxy->svExists(sv, Vorn::Admin))
            throw std::runtime_error("no such state variable");
        Vorn::ZynValue value = proxy->getSVAttributeAsZynValue(sv, id, Vorn::Admin);
        storeWireValue(value, received);
        proxy->setSVAttributeFromZynValue(sv, id, value, originOf(src, false));
    } catch (...) {
        debugTrace("%s", missing.c_str());
        report(ZynEventLog::MissingAttribute, missing);
    }
}

void ZynBusControllerImpl::attributesRequested(const ZynbusAddress& dst, const ZynbusAddress& src,
                                               const unsigned short* ids, unsigned int count)
{
    if (dst.getNode() == nodeAddress || !consumer)
        return;
    const std::vector<unsigned short> asked = ids ? std::vector<unsigned short>(ids, ids + count)
                                                  : std::vector<unsigned short>();
    for (unsigned short id : asked) {
        const Vorn::LocalAttributeAddress attribute(dst.getVD(), dst.getObject(), id);
        if (!localInterface->attributeExists(attribute, Vorn::Admin)) {
            if (reportBadAttribute(src, attribute))
                report(ZynEventLog::MissingAttribute,
                       attributeText("ATTRIBUTE NOT FOUND ", dst.getVD(), dst.getObject(), id));
            continue;
        }
        const Vorn::ZynValue value = localInterface->getAttributeValueAsZynValue(attribute, Vorn::Admin);
        ZynConversionUtils::withWireValue(value, [&](DataType type, const auto& wire) {
            using W = std::decay_t<decltype(wire)>;
            if constexpr (std::is_same<W, STRING>::value)
                consumer->provideAttribute(src, id, type, wire.c_str());
            else if constexpr (std::is_same<W, std::vector<unsigned char>>::value)
                consumer->provideAttribute(src, id, type, wire.empty() ? nullptr : wire.data(),
                                           static_cast<unsigned int>(wire.size()));
            else
                consumer->provideAttribute(src, id, type, wire);
        });
    }
    consumer->provideAttributes(dst, src);
}

// ---- venue and recall tables, VD lists, notices

void ZynBusControllerImpl::virtualDevicesRequested(const ZynbusAddress& requester) const
{
    if (!consumer)
        return;
    std::vector<unsigned char> vds;
    localInterface->getVDIds(vds, Vorn::Admin);
    if (vds.empty())
        return;
    std::vector<unsigned short> classes;
    for (unsigned char vd : vds)
        classes.push_back(localInterface->getVDClassId(vd));
    consumer->provideVirtualDevices(requester, vds.data(), classes.data(), static_cast<unsigned int>(vds.size()));
}

void ZynBusControllerImpl::notifyVenueTableReceived(const ZynbusAddress& sender, VenueTable& table)
{
    Vorn::ZynInterface* proxy = getZynInterfaceForNode(sender);
    if (!proxy)
        return;
    const VenueTable::VenueRecallMap map = table.getVenueRecallMap();
    const bool numeric = table.getRecallDataType() == DT_UWORD;
    for (const auto& entry : map) {
        for (const LocalAction& action : entry.second) {
            const auto kind = static_cast<Vorn::LocalAction::LOCAL_ACTION_TYPE>(action.localAction);
            if (numeric)
                proxy->storeVenueTableLocalAction(entry.first, action.localRecallId, action.vdId, kind);
            else
                proxy->storeVenueTableLocalAction(entry.first, Vorn::ZynString(action.localRecallString.c_str()),
                                                  action.vdId, kind);
        }
    }
}

void ZynBusControllerImpl::setRecallTable(const Vorn::RecallTable& table)
{
    std::vector<unsigned short> nodes;
    recallTable.getAllNodes(nodes);
    for (unsigned short node : nodes)
        if (node != nodeAddress)
            subscriptions->removeDiscoverySubscription(node);
    recallTable = table;
    nodes.clear();
    recallTable.getAllNodes(nodes);
    for (unsigned short node : nodes)
        if (node != nodeAddress)
            subscriptions->addDiscoverySubscription(node);
}

void ZynBusControllerImpl::onReconfigure()
{
    report(ZynEventLog::Reconfigure, "Restarting ZynBus Network stack with new network parameters.");
    stopZynBus();
}

void ZynBusControllerImpl::eventLogSubscribeReceived(const ZynbusAddress& subscriber, Category category,
                                                     unsigned short value)
{
    if (eventLog)
        eventLog->eventLogSubscribeReceived(subscriber, category, value);
}

void ZynBusControllerImpl::eventLogUnSubscribeReceived(const ZynbusAddress& subscriber, Category category)
{
    if (eventLog)
        eventLog->eventLogUnSubscribeReceived(subscriber, category);
}
