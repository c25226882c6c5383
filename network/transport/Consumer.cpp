#include "network/transport/Consumer.h"

#include "network/messages/SVClasses.h"
#include "network/transport/MessageHandler.h"
#include "network/transport/NetworkThreadCall.h"
#include "network/transport/Nodes.h"

#include <algorithm>
#include <cstring>

namespace zynbuslibrary {

DefaultConsumerFactory DefaultConsumerFactory::_defaultFactory;
IConsumerFactory* DefaultConsumerFactory::_userFactory = nullptr;

ConsumerImpl* DefaultConsumerFactory::MakeConsumer(MessageHandler& handler, Nodes& nodes, ZynbusAddress& hostAddress,
                                                   DispatchUtil& dispatch) const
{
    std::unique_ptr<ConsumerImpl> consumer(new ConsumerImpl(handler, nodes, hostAddress, dispatch));
    SVClasses::initialize();
    return consumer.release();
}

void DefaultConsumerFactory::DestroyConsumer(ConsumerImpl* consumer) const
{
    delete consumer;
}

ConsumerImpl::ConsumerImpl(MessageHandler& handler, Nodes& nodes, ZynbusAddress& hostAddress,
                           DispatchUtil& dispatch)
    : PeerSendsImpl<Consumer>(nodes, dispatch), _handler(handler), _hostAddress(hostAddress)
{
}

ConsumerImpl::~ConsumerImpl()
{
    SVClasses::uninitialize();
}

namespace {

using Address = ZynbusAddressImpl;

std::vector<unsigned short> owned(const unsigned short* ids, unsigned int count)
{
    return ids ? std::vector<unsigned short>(ids, ids + count) : std::vector<unsigned short>();
}

} // namespace

// ---- answered at once

void ConsumerImpl::subscribe(ConsumerEventSink* sink)
{
    _handler.subscribe(sink);
}

void ConsumerImpl::unsubscribe(ConsumerEventSink* sink)
{
    _handler.unsubscribe(sink);
}

unsigned int ConsumerImpl::getStateVariableClassName(unsigned short classId, char* buffer, unsigned int size) const
{
    const std::string name = SVClasses::instance()->getSVClassName(classId).c_str();
    const unsigned int needed = static_cast<unsigned int>(name.size()) + 1;
    if (buffer && size > 0) {
        // Never past the given size; what is written always ends with a zero byte.
        const unsigned int copied = std::min(needed, size) - 1;
        std::memcpy(buffer, name.data(), copied);
        buffer[copied] = '\0';
    }
    return needed;
}

std::vector<unsigned short> ConsumerImpl::getNodeAddresses() const
{
    std::vector<unsigned short> numbers;
    _nodes.getNodes(numbers);
    return numbers;
}

unsigned int ConsumerImpl::getNodes(unsigned short* buffer, unsigned int size) const
{
    const std::vector<unsigned short> numbers = getNodeAddresses();
    if (buffer)
        std::copy_n(numbers.begin(), std::min<std::size_t>(numbers.size(), size), buffer);
    return static_cast<unsigned int>(numbers.size());
}

unsigned short ConsumerImpl::getNodeSessionNumber(const ZynbusAddress& dst)
{
    const unsigned short number = dst.getNode();
    return readOnNetworkThread<unsigned short>(
        _dispatch,
        [this, number]() -> unsigned short {
            Node* node = _nodes.getNode(Address(number));
            return node ? node->getPeerSessionNumber() : 0;
        },
        0);
}

NetworkInfo ConsumerImpl::getNetworkInfo(const ZynbusAddress& dst)
{
    const unsigned short number = dst.getNode();
    return readOnNetworkThread<NetworkInfo>(
        _dispatch,
        [this, number] {
            Node* node = _nodes.getNode(Address(number));
            return node ? node->getPeerNetworkInfo() : NetworkInfo();
        },
        NetworkInfo());
}

// ---- subscriptions

void ConsumerImpl::svSubscribeAll(const ZynbusAddress& src, const ZynbusAddress& dst, bool initialUpdate,
                                  bool sensorChanges)
{
    toNode(dst, [s = Address(src), d = Address(dst), initialUpdate, sensorChanges](Node& node) {
        node.svSubscribeAll(s, d, initialUpdate, sensorChanges);
    });
}

void ConsumerImpl::svUnSubscribeAll(const ZynbusAddress& src, const ZynbusAddress& dst)
{
    toNode(dst, [s = Address(src), d = Address(dst)](Node& node) { node.svUnSubscribeAll(s, d); });
}

void ConsumerImpl::svSubscribe(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* ids,
                               unsigned int count, unsigned short period)
{
    toNode(dst, [s = Address(src), d = Address(dst), i = owned(ids, count), period](Node& node) {
        node.svSubscribe(s, d, i, period);
    });
}

void ConsumerImpl::svUnSubscribe(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* ids,
                                 unsigned int count)
{
    toNode(dst, [s = Address(src), d = Address(dst), i = owned(ids, count)](Node& node) { node.svUnSubscribe(s, d, i); });
}

void ConsumerImpl::svSubscribePercent(const ZynbusAddress& src, const ZynbusAddress& dst,
                                      const std::vector<unsigned short>& ids, unsigned short period)
{
    toNode(dst, [s = Address(src), d = Address(dst), ids, period](Node& node) {
        node.svSubscribePercent(s, d, ids, period);
    });
}

void ConsumerImpl::svSubscribeString(const ZynbusAddress& src, const ZynbusAddress& dst,
                                     const std::vector<unsigned short>& ids)
{
    toNode(dst, [s = Address(src), d = Address(dst), ids](Node& node) { node.svSubscribeString(s, d, ids); });
}

// ---- event log, locate, readdressing

void ConsumerImpl::sendSubscribeEventLog(const ZynbusAddress& dst, Category category)
{
    toNode(dst, [category](Node& node) { node.sendSubscribeEventLog(category); });
}

void ConsumerImpl::sendUnSubscribeEventLog(const ZynbusAddress& dst, Category category)
{
    toNode(dst, [category](Node& node) { node.sendUnSubscribeEventLog(category); });
}

void ConsumerImpl::sendRequestEventLog(const ZynbusAddress& dst)
{
    toNode(dst, [](Node& node) { node.sendRequestEventLogInfo(); });
}

void ConsumerImpl::locate(const ZynbusAddress& dst, int time)
{
    toNode(dst, [d = Address(dst), time](Node& node) { node.locate(d, time); });
}

void ConsumerImpl::setPeerAddress(const ZynbusAddress& dst, unsigned short node, const char* ip, const char* mask,
                                  const char* gateway)
{
    toNode(dst, [node, i = ownedValue(ip), m = ownedValue(mask), g = ownedValue(gateway)](Node& peer) {
        peer.setPeerAddress(node, i, m, g);
    });
}

void ConsumerImpl::setPeerAddressWithDHCP(const ZynbusAddress& dst, unsigned short node)
{
    toNode(dst, [node](Node& peer) { peer.setPeerAddressWithDHCP(node); });
}

// ---- lists and attributes

void ConsumerImpl::getVirtualDevices(const ZynbusAddress& dst) const
{
    toNode(dst, [](Node& node) { node.getVirtualDevices(); });
}

void ConsumerImpl::describeVirtualDevice(const ZynbusAddress& dst) const
{
    toNode(dst, [d = Address(dst)](Node& node) { node.describeVirtualDevice(d); });
}

void ConsumerImpl::getObjects(const ZynbusAddress& dst) const
{
    toNode(dst, [d = Address(dst)](Node& node) { node.getObjects(d); });
}

void ConsumerImpl::getStateVariables(const ZynbusAddress& dst) const
{
    toNode(dst, [d = Address(dst)](Node& node) { node.getStateVariables(d); });
}

void ConsumerImpl::getNodeManagerAttributes(const ZynbusAddress& dst) const
{
    toNode(dst, [](Node& node) { node.getNodeManagerAttributes(); });
}

void ConsumerImpl::getAttributes(const ZynbusAddress& dst) const
{
    toNode(dst, [d = Address(dst)](Node& node) { node.getAttributes(d); });
}

void ConsumerImpl::getAttributes(const ZynbusAddress& dst, unsigned short svId) const
{
    toNode(dst, [d = Address(dst), svId](Node& node) { node.getAttributes(d, svId); });
}

void ConsumerImpl::getAttributes(const ZynbusAddress& dst, const unsigned short* svIds, unsigned int count) const
{
    toNode(dst, [d = Address(dst), ids = owned(svIds, count)](Node& node) { node.getAttributes(d, ids); });
}

void ConsumerImpl::sendSetAttributes(const ZynbusAddress& src, const ZynbusAddress& dst)
{
    toNode(dst, [s = Address(src), d = Address(dst)](Node& node) { node.sendSetAttributes(s, d); });
}

void ConsumerImpl::sendSetSvAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId)
{
    toNode(dst, [s = Address(src), d = Address(dst), svId](Node& node) { node.sendSetSvAttributes(s, d, svId); });
}

// ---- values

void ConsumerImpl::consumeSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId) const
{
    toNode(dst, [s = Address(src), d = Address(dst), svId](Node& node) { node.consumeSVValue(s, d, svId); });
}

void ConsumerImpl::consumeSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, const unsigned short* svIds,
                                   unsigned int count) const
{
    toNode(dst, [s = Address(src), d = Address(dst), ids = owned(svIds, count)](Node& node) {
        node.consumeSVValues(s, d, ids);
    });
}

// ---- store, recall, venue table, discovery

void ConsumerImpl::requestStore(const ZynbusAddress& dst, unsigned short number, unsigned char action)
{
    toNode(dst, [number, action](Node& node) { node.requestStore(number, action); });
}

void ConsumerImpl::requestRecall(const ZynbusAddress& dst, unsigned short number, unsigned char action)
{
    toNode(dst, [number, action](Node& node) { node.requestRecall(number, action); });
}

void ConsumerImpl::sendVenueTable(const ZynbusAddress& dst, VenueTable& table)
{
    toNode(dst, [table](Node& node) { node.sendVenueTable(table); });
}

void ConsumerImpl::requestVenueTable(const ZynbusAddress& dst)
{
    toNode(dst, [](Node& node) { node.requestVenueTable(); });
}

void ConsumerImpl::discoverNode(const ZynbusAddress& dst)
{
    const unsigned short number = dst.getNode();
    onNetworkThread(_dispatch, [this, number] {
        Node* node = _nodes.getNode(Address(number));
        if (!node || !node->isConnected())
            _nodes.discoverNode(number);
    });
}

} // namespace zynbuslibrary
