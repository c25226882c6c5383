// The device agent: serves the unit's object model to control-network peers. It starts and
// stops the protocol library for the unit, answers every request a peer addresses to the
// unit (lists, values, attributes, subscriptions, locate, reset, store, recall, venue table,
// event log) from the object model, keeps the peers' subscriptions, and carries the work of
// the library's network thread to the dispatcher thread.
#pragma once

#include "framework/core/Address.h"
#include "framework/core/Dispatcher.h"
#include "network/transport/Provider.h"
#include "network/transport/Services.h"
#include "network/transport/Timer.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/agent/ReportedBad.h"
#include "network/agent/ZynEventLog.h"

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <tuple>

namespace Vorn {
class ZynInterface;
class ZynValue;
}
class ZynbusClientImpl;
class ZynEventLog;
class NetworkSubscriptionImpl;
class OneShotSensorSvReadCallbacks;

class ZynClientObject : public zynbuslibrary::ProviderEventSink,
                        public zynbuslibrary::EventLogEventSink,
                        public zynbuslibrary::TimerEventSink,
                        public zynbuslibrary::ErrorHandlingEventSink {
public:
    static constexpr unsigned int kTickPeriodMs = 200;

    ZynClientObject(Vorn::ZynInterface* zynInterface, Vorn::DispatcherBase* dispatcher, ZynEventLog* eventLog,
                    bool searchAllNodes);
    virtual ~ZynClientObject();
    ZynClientObject(const ZynClientObject&) = delete;
    ZynClientObject& operator=(const ZynClientObject&) = delete;

    void start(bool dhcp, const unsigned char* mac, const char* ipAddress, const char* subnetMask,
               const char* gateway, const char* serialNumber);
    // Serves the requests its caller hands to it (MessageHandler::notifyProviderMessage)
    // without starting the library's network thread or opening its sockets: what the agent
    // sends waits on the library's I/O service until the caller runs it. stop() ends it.
    void startDetached();
    void stop();
    bool isZynBusStarted() const { return started; }

    unsigned short getNodeAddress() const { return nodeAddress; }
    zynbuslibrary::Provider* getProvider() const { return provider; }
    ZynbusClientImpl* getLibraryClient() const { return client; }
    NetworkSubscriptionImpl* getSubscriptions() const { return subscriptions; }
    OneShotSensorSvReadCallbacks* getSensorReads() const { return sensorReads; }
    Vorn::ZynInterface* getZynInterface() const { return zynInterface; }

    // Provider sink: identity, locate and reset.
    void requestAddressReceived(unsigned short node) override;
    void addressUsedReceived(unsigned short node) override;
    void setAddressReceived(const zynbuslibrary::BLOCK& serial, unsigned short node, const unsigned char* mac,
                            bool dhcp, const zynbuslibrary::STRING& ipAddress, const zynbuslibrary::STRING& subnetMask,
                            const zynbuslibrary::STRING& gateway) override;
    void locateReceived(const zynbuslibrary::ZynbusAddress& destination, int time,
                        const zynbuslibrary::BLOCK& serial) override;
    void resetReceived(const zynbuslibrary::ZynbusAddress& destination, const zynbuslibrary::BLOCK& serial) override;

    // Provider sink: subscriptions.
    void nodeDisconnected(const zynbuslibrary::ZynbusAddress& address) override;
    void svSubscribeAllReceived(const zynbuslibrary::ZynbusAddress& publisher,
                                const zynbuslibrary::ZynbusAddress& subscriber, zynbuslibrary::ChangeType changeType,
                                unsigned short rate, bool initialUpdate) override;
    void svUnSubscribeAllReceived(const zynbuslibrary::ZynbusAddress& publisher,
                                  const zynbuslibrary::ZynbusAddress& subscriber,
                                  zynbuslibrary::ChangeType changeType) override;
    void svUnSubscribeReceived(const zynbuslibrary::ZynbusAddress& publisher, unsigned short publisherSvId,
                               const zynbuslibrary::ZynbusAddress& subscriber, unsigned short subscriberSvId) override;
    void svSubscriptionReceived(const zynbuslibrary::ZynbusAddress& publisher, unsigned short publisherSvId,
                                const zynbuslibrary::ZynbusAddress& subscriber, unsigned short subscriberSvId,
                                unsigned short rate, bool percent) override;
    void svStringSubscriptionReceived(const zynbuslibrary::ZynbusAddress& publisher, unsigned short publisherSvId,
                                      const zynbuslibrary::ZynbusAddress& subscriber,
                                      unsigned short subscriberSvId) override;

    // Provider sink: event log.
    void eventLogSubscribeReceived(const zynbuslibrary::ZynbusAddress& requester, zynbuslibrary::Category mask,
                                   unsigned short value) override;
    void eventLogUnSubscribeReceived(const zynbuslibrary::ZynbusAddress& requester,
                                     zynbuslibrary::Category mask) override;

    // Provider sink: lists.
    void virtualDevicesRequested(const zynbuslibrary::ZynbusAddress& source) const override;
    void objectsRequested(const zynbuslibrary::ZynbusAddress& destination,
                          const zynbuslibrary::ZynbusAddress& source) const override;
    void svsRequested(const zynbuslibrary::ZynbusAddress& destination,
                      const zynbuslibrary::ZynbusAddress& source) const override;

    // Provider sink: values.
    void svValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                        unsigned short id, int value) override;
    void svValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                        unsigned short id, long long value) override;
    void svValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                        unsigned short id, double value) override;
    void svValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                        unsigned short id, const char* value) override;
    void svValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                        unsigned short id, const std::vector<unsigned char>& value) override;
    void svValueChangedPercent(const zynbuslibrary::ZynbusAddress& source,
                               const zynbuslibrary::ZynbusAddress& destination, unsigned short id,
                               unsigned short word) override;
    void svValueChangedString(const zynbuslibrary::ZynbusAddress& source,
                              const zynbuslibrary::ZynbusAddress& destination, const unsigned short& id,
                              const zynbuslibrary::STRING& text) override;
    void svValueBumped(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                       unsigned short id, int step) override;
    void svValueBumped(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                       unsigned short id, double step) override;
    void svValueBumpedPercent(const zynbuslibrary::ZynbusAddress& source,
                              const zynbuslibrary::ZynbusAddress& destination, unsigned short id,
                              unsigned short word) override;
    void svValueRequested(const zynbuslibrary::ZynbusAddress& destination, const zynbuslibrary::ZynbusAddress& source,
                          unsigned short id) override;
    void svValuesRequested(const zynbuslibrary::ZynbusAddress& destination, const zynbuslibrary::ZynbusAddress& source,
                           std::vector<unsigned short> ids) override;
    void svValuesRequestedPercent(const zynbuslibrary::ZynbusAddress& destination,
                                  const zynbuslibrary::ZynbusAddress& source, std::vector<unsigned short>& ids) override;
    void svValuesRequestedAsString(const zynbuslibrary::ZynbusAddress& destination,
                                   const zynbuslibrary::ZynbusAddress& source,
                                   std::vector<unsigned short>& ids) override;

    // Provider sink: attributes.
    void attributesRequested(const zynbuslibrary::ZynbusAddress& target, const zynbuslibrary::ZynbusAddress& requester,
                             const unsigned short* ids, unsigned int count) override;
    void attributeValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& target,
                               unsigned short id, int value) override;
    void attributeValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& target,
                               unsigned short id, long long value) override;
    void attributeValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& target,
                               unsigned short id, double value) override;
    void attributeValueChanged(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& target,
                               unsigned short id, const char* value) override;
    void svAttributesRequested(const zynbuslibrary::ZynbusAddress& target,
                               const zynbuslibrary::ZynbusAddress& requester, unsigned short svId,
                               const unsigned short* ids, unsigned int count) override;
    void svAttributeValueChanged(const zynbuslibrary::ZynbusAddress& source,
                                 const zynbuslibrary::ZynbusAddress& target, unsigned short svId,
                                 unsigned short id, int value) override;
    void svAttributeValueChanged(const zynbuslibrary::ZynbusAddress& source,
                                 const zynbuslibrary::ZynbusAddress& target, unsigned short svId,
                                 unsigned short id, double value) override;
    void svAttributeValueChanged(const zynbuslibrary::ZynbusAddress& source,
                                 const zynbuslibrary::ZynbusAddress& target, unsigned short svId,
                                 unsigned short id, const char* value) override;

    // Provider sink: store, recall and venue table.
    void storeMsgReceived(unsigned short number, unsigned char actionType) override;
    void recallMsgReceived(unsigned short number, unsigned char actionType) override;
    void venueTableLocalAction(unsigned short venueRecallId, unsigned short localRecallId, unsigned char vdId,
                               unsigned char actionType) override;
    void venueTableLocalAction(unsigned short venueRecallId, const zynbuslibrary::STRING& localRecallText,
                               unsigned char vdId, unsigned char actionType) override;
    void getVenueTableMsgReceived(const zynbuslibrary::ZynbusAddress& requester) override;

    // Hands the new settings to the application; the agent itself only traces them.
    virtual void notifyNewNetworkSettings(unsigned short node, bool dhcp, const unsigned char* mac,
                                          const zynbuslibrary::STRING& ipAddress,
                                          const zynbuslibrary::STRING& subnetMask,
                                          const zynbuslibrary::STRING& gateway, const zynbuslibrary::STRING& serial);

    // Event-log sink.
    void eventLogReceived(const char* eventXml) override;
    void eventLogRequested(const zynbuslibrary::ZynbusAddress& requester) override;

    // Timer and error sinks.
    void onTimeout(const zynbuslibrary::Timer& timer) override;
    void onError(const char* text) override;

    void dhcpServerDetected();
    void onReconfigureEvent();
    // The 200 ms tick on the dispatcher thread: flushes packed changes, paces sensor reads.
    void subscriptionTimer();

    // True the first time an address is reported missing (of the last ones remembered).
    bool reportBadSv(const Vorn::LocalSVAddress& address);
    std::size_t reportedBadSvs() const;
    bool reportBadAttribute(const Vorn::LocalAttributeAddress& address);

    bool addObjectSubscriptions(const zynbuslibrary::ZynbusAddressImpl& publisher,
                                const zynbuslibrary::ZynbusAddressImpl& subscriber,
                                const Vorn::LocalObjectAddress& object, zynbuslibrary::ChangeType changeType,
                                unsigned short rate, bool initialUpdate);
    void sendInitialSvValues(zynbuslibrary::ZynbusAddressImpl publisher, zynbuslibrary::ZynbusAddressImpl subscriber,
                             Vorn::LocalObjectAddress object);
    void removeSubscriptions(const zynbuslibrary::ZynbusAddress& publisher,
                             const zynbuslibrary::ZynbusAddress& subscriber, zynbuslibrary::ChangeType changeType);

protected:
    void startZynBus(bool dhcp, const unsigned char* mac, const char* ipAddress, const char* subnetMask,
                     const char* gateway, const char* serialNumber);
    void stopZynBus();

private:
    // The provider, subscriptions, sensor reads and tick timer over the library's client.
    void attachServices();
    class ZynClientHandler;

    // Records a control-network event when there is an event log.
    void report(unsigned short code, ZynEventLog::EventPriority priority, const std::string& text) const;
    // The SV of a request, or false after reporting it once when it does not exist.
    bool resolve(const Vorn::LocalSVAddress& address);
    // For a sensor SV, starts (or goes on with) its one-shot read and returns true.
    bool startSensorRead(const zynbuslibrary::ZynbusAddress& destination, const zynbuslibrary::ZynbusAddress& source,
                         unsigned short id, bool percent);
    // The value of an SV appended to a value list; false for a type the list cannot carry.
    bool appendValue(zynbuslibrary::ValueList& list, unsigned short id, const Vorn::ZynValue& value,
                     const Vorn::LocalSVAddress& address);
    // Hands an SV's value to `send(type, value)` in its wire form, a text as a C string;
    // reports a type the wire cannot carry.
    template <class Send>
    void sendValue(const Vorn::ZynValue& value, const Vorn::LocalSVAddress& address, Send send)
    {
        const bool carried = ZynConversionUtils::withWireValue(value, [&](zynbuslibrary::DataType type,
                                                                          const auto& wire) {
            if constexpr (std::is_same_v<std::decay_t<decltype(wire)>, zynbuslibrary::STRING>)
                send(type, ZynConversionUtils::utf8(wire).c_str());
            else
                send(type, wire);
        });
        if (!carried)
            reportUnknownType(value, address);
    }
    void reportUnknownType(const Vorn::ZynValue& value, const Vorn::LocalSVAddress& address) const;
    // Whether a subscribed SV is a sensor; false, after reporting it, when it does not exist.
    bool subscribedSv(const zynbuslibrary::ZynbusAddress& publisher, unsigned short publisherSvId, bool& sensor);
    void sendInitialValue(const zynbuslibrary::ZynbusAddress& publisher, unsigned short publisherSvId,
                          const zynbuslibrary::ZynbusAddress& subscriber, bool percent);
    template <class Write>
    void writeSv(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                 unsigned short id, Write write);
    // Writes a number received for an SV into its own type.
    template <class V>
    void setTyped(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                  unsigned short id, V value);
    template <class V>
    void bumpTyped(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
                   unsigned short id, V step);
    template <class V>
    void setAttribute(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& target,
                      unsigned short id, V value);
    template <class V>
    void setSvAttribute(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& target,
                        unsigned short svId, unsigned short id, V value);
    std::string valueText(const Vorn::LocalSVAddress& address) const;
    bool serialMatches(const zynbuslibrary::BLOCK& serial) const;

    Vorn::ZynInterface* zynInterface;
    ZynbusClientImpl* client = nullptr;
    zynbuslibrary::Provider* provider = nullptr;
    NetworkSubscriptionImpl* subscriptions = nullptr;
    OneShotSensorSvReadCallbacks* sensorReads = nullptr;
    zynbuslibrary::Timer* timer = nullptr;
    Vorn::DispatcherBase* dispatcher;
    unsigned short nodeAddress = 0;
    zynbuslibrary::STRING serialNumber;
    int dhcp = 0;
    unsigned char mac[6] = {0, 0, 0, 0, 0, 0};
    zynbuslibrary::STRING ipAddress;
    zynbuslibrary::STRING subnetMask;
    zynbuslibrary::STRING gateway;
    ZynEventLog* eventLog;
    // Read by the timer sink on the network thread.
    std::atomic<int> started{0};
    // Set while the library starts: what it reports then is met by the unit's own start,
    // anything later by its work for peers. Read by the error sink on either thread.
    std::atomic<bool> startingLibrary{false};
    bool searchAllNodes;
    // The addresses already reported as missing (the last ones only).
    ReportedBad badSvAddresses;
    ReportedBad badAttributeAddresses;
};
