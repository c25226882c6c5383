// The consumer: the library's interface for the side that controls other units. Its
// requests go to the peer node of the destination's node number on the network thread (at
// once when called there, otherwise posted with owned copies of every argument, so the
// caller's buffers may be reused at once); a request for a node that is not in the node
// table is dropped. The answers come back through the consumer sinks.
#pragma once

#include "network/messages/EventLogInfo.h"
#include "network/messages/NetworkInfo.h"
#include "network/messages/ValueGroups.h"
#include "network/messages/VenueTable.h"
#include "network/messages/ZynbusAddress.h"
#include "network/transport/PeerSends.h"
#include "network/transport/Sinks.h"

#include <vector>

namespace zynbuslibrary {

class MessageHandler;
class Nodes;
struct DispatchUtil;

class Consumer : public PeerSends {
public:
    virtual void subscribe(ConsumerEventSink* sink) = 0;
    virtual void unsubscribe(ConsumerEventSink* sink) = 0;
    virtual void svSubscribeAll(const ZynbusAddress& src, const ZynbusAddress& dst, bool initialUpdate,
                                bool sensorChanges) = 0;
    virtual void svUnSubscribeAll(const ZynbusAddress& src, const ZynbusAddress& dst) = 0;
    virtual void svSubscribe(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* ids,
                             unsigned int count, unsigned short period) = 0;
    virtual void svUnSubscribe(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* ids,
                               unsigned int count) = 0;
    virtual void svSubscribePercent(const ZynbusAddress& src, const ZynbusAddress& dst,
                                    const std::vector<unsigned short>& ids, unsigned short period) = 0;
    virtual void svSubscribeString(const ZynbusAddress& src, const ZynbusAddress& dst,
                                   const std::vector<unsigned short>& ids) = 0;
    virtual void sendSubscribeEventLog(const ZynbusAddress& dst, Category category) = 0;
    virtual void sendUnSubscribeEventLog(const ZynbusAddress& dst, Category category) = 0;
    virtual void sendRequestEventLog(const ZynbusAddress& dst) = 0;
    virtual void locate(const ZynbusAddress& dst, int time) = 0;
    // The class name's length plus one; with a buffer, also the name and a zero byte, cut to
    // `size` bytes (a zero byte always ends what is written).
    virtual unsigned int getStateVariableClassName(unsigned short classId, char* buffer, unsigned int size) const = 0;
    virtual const ZynbusAddress& getHostAddress() const = 0;
    virtual void setPeerAddress(const ZynbusAddress& dst, unsigned short node, const char* ip, const char* mask,
                                const char* gateway) = 0;
    virtual void setPeerAddressWithDHCP(const ZynbusAddress& dst, unsigned short node) = 0;
    // The number of known nodes; with a buffer, also their numbers, at most `size` of them.
    virtual unsigned int getNodes(unsigned short* buffer, unsigned int size) const = 0;
    virtual void getVirtualDevices(const ZynbusAddress& dst) const = 0;
    virtual void describeVirtualDevice(const ZynbusAddress& dst) const = 0;
    virtual void getObjects(const ZynbusAddress& dst) const = 0;
    virtual void getStateVariables(const ZynbusAddress& dst) const = 0;
    virtual void getNodeManagerAttributes(const ZynbusAddress& dst) const = 0;
    virtual void getAttributes(const ZynbusAddress& dst) const = 0;
    virtual void getAttributes(const ZynbusAddress& dst, unsigned short svId) const = 0;
    virtual void getAttributes(const ZynbusAddress& dst, const unsigned short* svIds, unsigned int count) const = 0;
    virtual void consumeSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId) const = 0;
    virtual void consumeSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* svIds,
                                 unsigned int count) const = 0;
    virtual void requestStore(const ZynbusAddress& dst, unsigned short number, unsigned char action) = 0;
    virtual void requestRecall(const ZynbusAddress& dst, unsigned short number, unsigned char action) = 0;
    virtual void sendVenueTable(const ZynbusAddress& dst, VenueTable& table) = 0;
    virtual void requestVenueTable(const ZynbusAddress& dst) = 0;
    virtual void discoverNode(const ZynbusAddress& dst) = 0;
    virtual void sendSetAttributes(const ZynbusAddress& src, const ZynbusAddress& dst) = 0;
    virtual void sendSetSvAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId) = 0;

protected:
    ~Consumer() = default;
};

extern template class PeerSendsImpl<Consumer>;

class ConsumerImpl : public PeerSendsImpl<Consumer> {
public:
    ConsumerImpl(MessageHandler& handler, Nodes& nodes, ZynbusAddress& hostAddress, DispatchUtil& dispatch);
    virtual ~ConsumerImpl();
    ConsumerImpl(const ConsumerImpl&) = delete;
    ConsumerImpl& operator=(const ConsumerImpl&) = delete;

    void subscribe(ConsumerEventSink* sink) override;
    void unsubscribe(ConsumerEventSink* sink) override;
    void svSubscribeAll(const ZynbusAddress& src, const ZynbusAddress& dst, bool initialUpdate,
                        bool sensorChanges) override;
    void svUnSubscribeAll(const ZynbusAddress& src, const ZynbusAddress& dst) override;
    void svSubscribe(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* ids, unsigned int count,
                     unsigned short period) override;
    void svUnSubscribe(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* ids,
                       unsigned int count) override;
    void svSubscribePercent(const ZynbusAddress& src, const ZynbusAddress& dst, const std::vector<unsigned short>& ids,
                            unsigned short period) override;
    void svSubscribeString(const ZynbusAddress& src, const ZynbusAddress& dst,
                           const std::vector<unsigned short>& ids) override;
    void sendSubscribeEventLog(const ZynbusAddress& dst, Category category) override;
    void sendUnSubscribeEventLog(const ZynbusAddress& dst, Category category) override;
    void sendRequestEventLog(const ZynbusAddress& dst) override;
    void locate(const ZynbusAddress& dst, int time) override;
    unsigned int getStateVariableClassName(unsigned short classId, char* buffer, unsigned int size) const override;
    const ZynbusAddress& getHostAddress() const override { return _hostAddress; }
    void setPeerAddress(const ZynbusAddress& dst, unsigned short node, const char* ip, const char* mask,
                        const char* gateway) override;
    void setPeerAddressWithDHCP(const ZynbusAddress& dst, unsigned short node) override;
    unsigned int getNodes(unsigned short* buffer, unsigned int size) const override;
    void getVirtualDevices(const ZynbusAddress& dst) const override;
    void describeVirtualDevice(const ZynbusAddress& dst) const override;
    void getObjects(const ZynbusAddress& dst) const override;
    void getStateVariables(const ZynbusAddress& dst) const override;
    void getNodeManagerAttributes(const ZynbusAddress& dst) const override;
    void getAttributes(const ZynbusAddress& dst) const override;
    void getAttributes(const ZynbusAddress& dst, unsigned short svId) const override;
    void getAttributes(const ZynbusAddress& dst, const unsigned short* svIds, unsigned int count) const override;
    void consumeSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId) const override;
    void consumeSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* svIds,
                         unsigned int count) const override;
    void requestStore(const ZynbusAddress& dst, unsigned short number, unsigned char action) override;
    void requestRecall(const ZynbusAddress& dst, unsigned short number, unsigned char action) override;
    void sendVenueTable(const ZynbusAddress& dst, VenueTable& table) override;
    void requestVenueTable(const ZynbusAddress& dst) override;
    void discoverNode(const ZynbusAddress& dst) override;
    void sendSetAttributes(const ZynbusAddress& src, const ZynbusAddress& dst) override;
    void sendSetSvAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId) override;

    ConsumerImpl* getConsumer() { return this; }
    // The peer's session number, 0 for an unknown node.
    unsigned short getNodeSessionNumber(const ZynbusAddress& dst);
    std::vector<unsigned short> getNodeAddresses() const;
    // The peer's network record; a reset record for an unknown node.
    NetworkInfo getNetworkInfo(const ZynbusAddress& dst);

private:
    MessageHandler& _handler;
    ZynbusAddress& _hostAddress;
};

class IConsumerFactory {
public:
    virtual ConsumerImpl* MakeConsumer(MessageHandler& handler, Nodes& nodes, ZynbusAddress& hostAddress,
                                       DispatchUtil& dispatch) const = 0;
    virtual void DestroyConsumer(ConsumerImpl* consumer) const = 0;

protected:
    ~IConsumerFactory() = default;
};

class DefaultConsumerFactory : public IConsumerFactory {
public:
    ConsumerImpl* MakeConsumer(MessageHandler& handler, Nodes& nodes, ZynbusAddress& hostAddress,
                               DispatchUtil& dispatch) const override;
    void DestroyConsumer(ConsumerImpl* consumer) const override;

    static DefaultConsumerFactory _defaultFactory;
    // A replacement factory, used instead when set before the library is created.
    static IConsumerFactory* _userFactory;
    static const IConsumerFactory& current() { return _userFactory ? *_userFactory : _defaultFactory; }
};

} // namespace zynbuslibrary
