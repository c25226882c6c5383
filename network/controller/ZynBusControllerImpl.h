// The controller role of the control-network library: the consumer-side counterpart of the
// device agent. It mirrors remote nodes into local proxy-model nodes (one ZynInterface per
// remote node, with the remote node's address and ids), discovers what they hold,
// subscribes to their state variables and keeps the subscriptions across reconnections,
// applies the values and attributes they send to the proxies, and sends set, recall,
// store, venue-table and event-log requests through the library's consumer.
//
// Everything but onTimeout runs on the main dispatcher's thread: the library posts every
// consumer callback there, and the controller's two timers (the 1 s sensor-unsubscribe
// countdown and the 5 s active monitoring) post their ticks there.
#pragma once

#include "framework/config/RecallTable.h"
#include "framework/core/Address.h"
#include "framework/core/Dispatcher.h"
#include "network/agent/ReportedBad.h"
#include "network/agent/ZynBusController.h"
#include "network/controller/ControllerSubscriptions.h"
#include "network/transport/Consumer.h"
#include "network/transport/Services.h"
#include "network/transport/Timer.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Vorn {
class ZynInterface;
}
class ZynbusClientImpl;
class ZynEventLog;

// A sensor state variable of a remote node.
struct SVSubscriberAddress {
    unsigned short node = 0;
    Vorn::LocalSVAddress sv;

    bool operator<(const SVSubscriberAddress& o) const
    {
        if (node != o.node)
            return node < o.node;
        if (sv.getLocalObjectAddress() != o.sv.getLocalObjectAddress())
            return sv.getLocalObjectAddress() < o.sv.getLocalObjectAddress();
        return sv.svId < o.sv.svId;
    }
};

// What discovery found on a node (with every node discovered).
struct DISCOVERED_OBJECT_INFO {
    unsigned short classId = 0;
    std::map<unsigned short, unsigned short> svs;
};
struct DISCOVERED_VD_INFO {
    unsigned short classId = 0;
    std::map<unsigned int, DISCOVERED_OBJECT_INFO> objects;
};
struct DISCOVERED_VDS {
    std::map<unsigned char, DISCOVERED_VD_INFO> vds;
};

class ZynBusControllerImpl : public ZynBusController,
                             public zynbuslibrary::ConsumerEventSink,
                             public zynbuslibrary::ErrorHandlingEventSink,
                             public zynbuslibrary::TimerEventSink {
public:
    using ZynbusAddress = zynbuslibrary::ZynbusAddress;

    static constexpr unsigned int SUBSCRIPTION_TICK_MS = 1000;
    static constexpr unsigned int ACTIVE_MONITOR_MS = 5000;
    static constexpr unsigned int SENSOR_UNSUBSCRIBE_DELAY_MS = 30000;
    // The virtual device the controller names as its own when it subscribes and asks.
    static constexpr unsigned char CONTROLLER_VD = 255;

    ZynBusControllerImpl(Vorn::ZynInterface* localInterface, std::vector<Vorn::ZynInterface*>& proxyInterfaces,
                         Vorn::DispatcherBase* dispatcher, ZynEventLog* eventLog, bool discoverAllNodes);
    ~ZynBusControllerImpl() override;
    ZynBusControllerImpl(const ZynBusControllerImpl&) = delete;
    ZynBusControllerImpl& operator=(const ZynBusControllerImpl&) = delete;

    // Lifecycle. The library behind the client handle must be running.
    void start(ZynbusClientImpl* client);
    void startZynBus();
    void stop();
    void stopZynBus();
    bool isZynBusStarted() const override { return started; }
    unsigned short getNodeAddress() const override { return nodeAddress; }
    zynbuslibrary::Consumer* getConsumer() const { return consumer; }

    void addZynInterface(Vorn::ZynInterface* proxy);
    void removeZynInterface(Vorn::ZynInterface* proxy);
    Vorn::ZynInterface* getZynInterfaceForNode(const ZynbusAddress& address) const;
    // Modes 1 to 3 explore the remote nodes for tests; any other value is normal operation.
    void setSubscriptionsToTest(int mode);
    unsigned int getSubscriptionsToTest() const { return subscriptionsToTest; }

    void onTimeout(const zynbuslibrary::Timer& timer) override;
    void onError(const char* text) override;
    // The work of the two ticks, on the main thread.
    void onSubscriptionTimerTimeout();
    void onActiveMonotorTimerTimeout();
    void onReconfigure();
    virtual void notifyNewNetworkSettings(unsigned short, bool, const unsigned char*, const zynbuslibrary::STRING&,
                                          const zynbuslibrary::STRING&, const zynbuslibrary::STRING&,
                                          const zynbuslibrary::STRING&)
    {
    }

    // Discovery.
    void startDiscovery(unsigned short node);
    void stopDiscovery(unsigned short node);
    void disableSVsForProxyModelNode(const ZynbusAddress& address);
    void disableSVsForAllProxyModelNodes();
    virtual bool discoveredNode(unsigned short node);
    virtual void discoveredNodeDisconnected(unsigned short node);
    virtual bool discoveredVD(unsigned short node, unsigned char vd, unsigned short classId);
    virtual bool discoveredObject(unsigned short node, unsigned char vd, unsigned int object, unsigned short classId);
    virtual bool discoveredSV(unsigned short node, unsigned char vd, unsigned int object, unsigned short svId,
                              unsigned short classId);
    std::map<unsigned short, DISCOVERED_VDS> getDiscoveredNodes() const;

    // Requests to remote nodes.
    void sendSVSet(const Vorn::NetObjectAddress& target, unsigned short svId, const Vorn::ZynValue& value) override;
    void getSVValue(const Vorn::NetObjectAddress& target, unsigned short svId);
    void getSVValues(const Vorn::NetObjectAddress& target, std::vector<unsigned short>& svIds);
    void sendGetSvAttributes(const Vorn::NetObjectAddress& target, const std::vector<unsigned short>& ids);
    void sendSetSvAttributes(const Vorn::NetObjectAddress& from, const Vorn::NetObjectAddress& to,
                             unsigned short svId);
    void sendSetAttributes(const Vorn::NetObjectAddress& from, const Vorn::NetObjectAddress& to);
    void sendMultiSVSet(const Vorn::NetObjectAddress& target, zynbuslibrary::ValueList& values);
    void sendMultiObjectSVSet(const Vorn::NetObjectAddress& target, zynbuslibrary::ObjectCollection& values);
    void sendGetVenueTable(unsigned short node) const;
    void sendSetVenueTable(unsigned short node);
    void sendStoreAction(unsigned short node, unsigned short number, unsigned char action) const;
    void sendRecallAction(unsigned short node, unsigned short number, unsigned char action) const;
    void sendRecall(unsigned short number, int type);
    void recallScene(unsigned short number) { sendRecall(number, 2); }
    void recallSnapshot(unsigned short number) { sendRecall(number, 3); }
    void recallDevicePreset(unsigned short number) { sendRecall(number, 4); }
    void recallVenuePreset(unsigned short number) { sendRecall(number, 5); }
    void sendRequestEventLog(unsigned short node) override;
    void sendSubscribeEventLog(unsigned short node, unsigned int category) override;
    void sendUnSubscribeEventLog(unsigned short node, unsigned int category) override;
    bool sendRequestEventLogInfo(const ZynbusAddress& peer, const zynbuslibrary::EventLogInfoList& entries) override;

    // Subscriptions. A subscription is recorded only when its request went out.
    void svSubscribe(unsigned short node, const Vorn::LocalSVAddress& sv, bool percent, unsigned short period,
                     bool resubscribe) override;
    void svUnSubscribe(unsigned short node, const Vorn::LocalSVAddress& sv, bool forget) override;
    void objectSubscribeAll(unsigned short node, unsigned char vd, unsigned int object, bool initialUpdate,
                            bool resubscribe, bool objectFlag) override;
    void objectUnSubscribeAll(unsigned short node, unsigned char vd, unsigned int object) override;
    bool isSensorSvActive(unsigned short node, const Vorn::LocalSVAddress& sv);
    void markSensorSvAsActive(unsigned short node, const Vorn::LocalSVAddress& sv) override;
    void markSensorSvForUnsubscribe(unsigned short node, const Vorn::LocalSVAddress& sv) override;
    ControllerSubscriptions& getSubscriptions() { return *subscriptions; }

    void setRecallTable(const Vorn::RecallTable& table);
    const Vorn::RecallTable& getRecallTable() const { return recallTable; }

    // Report-once filters of missing state variables and attributes.
    bool reportBadSv(const ZynbusAddress& address, const Vorn::LocalSVAddress& sv);
    bool reportBadAttribute(const ZynbusAddress& address, const Vorn::LocalAttributeAddress& attribute);

    // The consumer sink.
    void setAddressReceived(const zynbuslibrary::BLOCK&, unsigned short, const unsigned char*, bool,
                            const zynbuslibrary::STRING&, const zynbuslibrary::STRING&,
                            const zynbuslibrary::STRING&) override
    {
    }
    void nodeAdded(const ZynbusAddress&) override {}
    void nodeConnected(const ZynbusAddress& address) override;
    void nodeDisconnected(const ZynbusAddress& address) override;
    void removingNode(const ZynbusAddress& address) override;
    void virtualDeviceDetected(const ZynbusAddress& address, const unsigned char& vd,
                               const unsigned short& classId) override;
    void objectDetected(const ZynbusAddress& address, const unsigned int& object, unsigned short classId) override;
    void stateVariableDetected(const ZynbusAddress& address, const unsigned short& svId,
                               const unsigned short& classId) override;
    // The typed forms of an incoming value or attribute, each handed to the one template
    // that stores it.
#define VANTLE_CONTROLLER_INCOMING(V)                                                                            \
    void svValueChanged(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& svId,         \
                        V value) override;                                                                       \
    void attributeDetected(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& id,         \
                           V value) override;                                                                    \
    void attributeValueChanged(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& id,     \
                               V value) override;                                                                \
    void svAttributeDetected(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& svId,      \
                             const unsigned short& id, V value) override;
    VANTLE_CONTROLLER_INCOMING(int)
    VANTLE_CONTROLLER_INCOMING(long long)
    VANTLE_CONTROLLER_INCOMING(double)
    VANTLE_CONTROLLER_INCOMING(const char*)
#undef VANTLE_CONTROLLER_INCOMING
    void svValueChanged(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& svId,
                        const std::vector<unsigned char>& value) override;
    void svValueChangedPercent(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& svId,
                               unsigned short percent) override;
    void svValueChangedString(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& svId,
                              const zynbuslibrary::STRING& text) override;
    void svValueBumped(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& svId,
                       int amount) override;
    void svValueBumped(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& svId,
                       double amount) override;
    void svValueBumpedPercent(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short& svId,
                              unsigned short percent) override;
    void notifyVenueTableReceived(const ZynbusAddress& sender, zynbuslibrary::VenueTable& table) override;
    void eventLogSubscribeReceived(const ZynbusAddress& subscriber, zynbuslibrary::Category category,
                                   unsigned short value) override;
    void eventLogUnSubscribeReceived(const ZynbusAddress& subscriber, zynbuslibrary::Category category) override;
    void locateReceived(const ZynbusAddress&, int, const zynbuslibrary::BLOCK&) override {}
    void virtualDevicesRequested(const ZynbusAddress& requester) const override;
    void attributesRequested(const ZynbusAddress& dst, const ZynbusAddress& src, const unsigned short* ids,
                             unsigned int count) override;

private:
    class ZynControllerHandler;

    zynbuslibrary::ZynbusAddressImpl sourceFor(unsigned int object) const;
    // The proxy SV a value of the source's object is for, enabled, or null (reported
    // once when the proxy lacks it).
    Vorn::ZynInterface* proxyFor(const ZynbusAddress& src, const Vorn::LocalSVAddress& sv);
    // `apply(proxy, sv, origin)` for the proxy SV of a value of the source's object, when
    // proxyFor finds one.
    template <class Apply>
    void toProxySV(const ZynbusAddress& src, unsigned short svId, Apply apply);
    template <class V>
    void storeSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, V value);
    template <class V>
    void storeAttribute(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short id, V value);
    template <class V>
    void storeSVAttribute(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, unsigned short id,
                          V value);
    void report(unsigned short code, const std::string& text) const;
    void releaseTimer(std::unique_ptr<zynbuslibrary::Timer>& timer);

    Vorn::ZynInterface* localInterface;
    std::vector<Vorn::ZynInterface*> proxyInterfaces;
    ZynbusClientImpl* client = nullptr;
    std::unique_ptr<ZynbusClientImpl> ownClient;
    zynbuslibrary::Consumer* consumer = nullptr;
    std::unique_ptr<zynbuslibrary::Timer> subscriptionTimer;
    std::unique_ptr<zynbuslibrary::Timer> activeMonitorTimer;
    Vorn::DispatcherBase* dispatcher;
    unsigned int subscriptionsToTest = 0;
    std::map<SVSubscriberAddress, unsigned int> sensorUnsubscribes;
    mutable std::mutex sensorMutex;
    std::shared_ptr<ControllerSubscriptions> subscriptions;
    ZynEventLog* eventLog;
    unsigned short nodeAddress = 0;
    // Read by the timer sink on the network thread.
    std::atomic<bool> started{false};
    Vorn::RecallTable recallTable;
    bool discoverAllNodes;
    mutable std::mutex discoveryMutex;
    std::map<unsigned short, DISCOVERED_VDS> discoveredNodes;
    // Per node, the missing state variables and attributes already reported (the last ones).
    std::map<unsigned short, ReportedBad> badSvs;
    std::map<unsigned short, ReportedBad> badAttributes;
    unsigned int sensorUnsubscribeDelay = SENSOR_UNSUBSCRIBE_DELAY_MS;
};
