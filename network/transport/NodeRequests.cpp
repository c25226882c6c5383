// The peer node's senders for device structure, attributes, subscriptions, the event log,
// store and recall and the venue table.
#include "network/messages/EventLogMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/VenueMessages.h"
#include "network/transport/Node.h"
#include "network/transport/TypedEntries.h"

namespace zynbuslibrary {

namespace {

// The attributes a state-variable attribute request asks for (8 and 9 are not asked for).
const unsigned short SV_ATTRIBUTE_IDS[] = {0, 1, 2, 3, 4, 5, 6, 7, 10};

constexpr unsigned short NODE_MANAGER_ATTRIBUTE_COUNT = 24;
constexpr unsigned short ADDRESS_ATTRIBUTE_COUNT = 3;

// Subscription change types: on every change, and with sensor updates.
constexpr ChangeType CHANGE_ON_VALUE = 1;
constexpr ChangeType CHANGE_WITH_SENSORS = 5;
constexpr unsigned short SUBSCRIBE_ALL_RATE = 50;

ValueList idList(unsigned short count)
{
    ValueList list;
    for (unsigned short id = 0; id < count; ++id)
        list.add(BaseValueGroup(id));
    return list;
}

ShortSubscriptionInfoList shortSubscriptions(const std::vector<unsigned short>& svIds)
{
    ShortSubscriptionInfoList list;
    for (unsigned short id : svIds)
        list.add(ShortSubscriptionInfo(id, id));
    return list;
}

SubscriptionInfoList subscriptions(const ZynbusAddress& subscriber, const std::vector<unsigned short>& svIds,
                                   unsigned short period)
{
    SubscriptionInfoList list;
    for (unsigned short id : svIds)
        list.add(SubscriptionInfo(id, subscriber, id, period));
    return list;
}

} // namespace

// ---- lists

void Node::getVirtualDevices()
{
    GetVDList request(_host, _peerAddress, STRING());
    sendRequestFallback(request, [this] { _redirection.sendGetVDList(_peerAddress, _peerNetworkInfo.getIpAddress()); });
}

void Node::provideVirtualDevices(const ZynbusAddress& destination, const std::vector<unsigned char>& vdIds,
                                 const std::vector<unsigned short>& classIds)
{
    VDInfoList list;
    for (std::size_t i = 0; i < vdIds.size() && i < classIds.size(); ++i)
        list.add(VDInfo(vdIds[i], classIds[i]));
    GetVDListInformation reply(_host, destination, STRING(), list);
    sendBroadcastFallback(reply);
}

void Node::describeVirtualDevice(const ZynbusAddress& address)
{
    const DataTypeValue<BaseDataTypeValue> identifier(new StoreID<STRING>(DT_STRING, STRING()));
    DescribeVD request(_host, address, 0, identifier, STRING(), 0);
    sendSession(request);
}

void Node::getObjects(const ZynbusAddress& address)
{
    GetObjectList request(_host, address);
    sendSession(request);
}

void Node::provideObjects(const ZynbusAddress& destination, const std::vector<unsigned int>& objectIds,
                          const std::vector<unsigned short>& classIds)
{
    GetObjectListInformation::List list;
    for (std::size_t i = 0; i < objectIds.size() && i < classIds.size(); ++i)
        list.add(ObjectListInfo(objectIds[i], classIds[i]));
    const ZynbusAddressImpl source(_host.getNode(), destination.getVD(), 0);
    GetObjectListInformation reply(source, destination, list);
    sendSession(reply);
}

void Node::getStateVariables(const ZynbusAddress& address)
{
    GetSVList request(_host, address);
    sendSession(request);
}

void Node::provideSVs(const ZynbusAddress& destination, const std::vector<unsigned short>& svIds,
                      const std::vector<unsigned short>& classIds)
{
    GetSVListInformation::List list;
    for (std::size_t i = 0; i < svIds.size() && i < classIds.size(); ++i)
        list.add(SVListInfo(svIds[i], classIds[i]));
    const ZynbusAddressImpl source(_host.getNode(), destination.getVD(), destination.getObject());
    GetSVListInformation reply(source, destination, list);
    sendSession(reply);
}

// ---- attributes

void Node::provideAttribute(unsigned short attributeId, unsigned char type, int value)
{
    addTypedEntry<AttributeInfo>(_pendingAttributes, attributeId, type, value);
}

void Node::provideAttribute(unsigned short attributeId, unsigned char type, double value)
{
    addTypedEntry<AttributeInfo>(_pendingAttributes, attributeId, type, value);
}

void Node::provideAttribute(unsigned short attributeId, unsigned char type, long long value)
{
    addTypedEntry<AttributeInfo>(_pendingAttributes, attributeId, type, value);
}

void Node::provideAttribute(unsigned short attributeId, unsigned char type, const STRING& value)
{
    addTypedEntry<AttributeInfo>(_pendingAttributes, attributeId, type, value);
}

void Node::provideAttribute(unsigned short attributeId, unsigned char type, const std::vector<unsigned char>& value)
{
    addTypedEntry<AttributeInfo>(_pendingAttributes, attributeId, type, value);
}

// The pending entries leave with the message, whether or not it could be sent.
void Node::sendPending(ZynbusMessage& message)
{
    struct Emptied {
        ValueList& list;
        ~Emptied() { list.clearCollection(); }
    } emptied{_pendingAttributes};
    sendBroadcastFallback(message);
}

void Node::provideAttributes(const ZynbusAddress& source, const ZynbusAddress& destination)
{
    if (_pendingAttributes.empty())
        return;
    GetAttributesInformation reply(source, destination, _pendingAttributes);
    sendPending(reply);
}

void Node::sendAttributes(const ZynbusAddress& source, const ZynbusAddress& destination, const ValueList& attributes)
{
    if (attributes.empty())
        return;
    GetAttributesInformation reply(source, destination, attributes);
    sendBroadcastFallback(reply);
}

void Node::sendSetAttributes(const ZynbusAddress& source, const ZynbusAddress& destination)
{
    if (_pendingAttributes.empty())
        return;
    SetAttributes request(source, destination, _pendingAttributes);
    sendPending(request);
}

void Node::sendSetSvAttributes(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short svId)
{
    if (_pendingAttributes.empty())
        return;
    SVCollection items;
    items.add(svId, _pendingAttributes);
    MultiSVSetAttributes request(source, destination, items);
    sendPending(request);
}

void Node::provideSvAttributes(const ZynbusAddress& source, const ZynbusAddress& destination,
                               const SVCollection& attributes)
{
    if (attributes.empty())
        return;
    MultiSVGetAttributesInformation reply(source, destination, attributes);
    sendBroadcastFallback(reply);
}

void Node::getAttributes(const ZynbusAddress& address, const std::vector<unsigned short>& svIds)
{
    ValueList attributeIds;
    for (unsigned short id : SV_ATTRIBUTE_IDS)
        attributeIds.add(BaseValueGroup(id));
    SVCollection items;
    const unsigned short count = static_cast<unsigned short>(svIds.size());
    for (unsigned short i = 0; i < count; ++i)
        items.add(svIds[i], attributeIds);
    MultiSVGetAttributes request(_host, address, items);
    sendSession(request);
}

void Node::getAttributes(const ZynbusAddress& address, unsigned short svId)
{
    getAttributes(address, std::vector<unsigned short>{svId});
}

void Node::getAttributes(const ZynbusAddress& address)
{
    GetAttributes request(_host, address, idList(ADDRESS_ATTRIBUTE_COUNT));
    sendRequestFallback(request, [&] { _redirection.getAttributes(address, _peerNetworkInfo.getIpAddress()); });
}

void Node::getNodeManagerAttributes()
{
    GetAttributes request(_host, _peerAddress, idList(NODE_MANAGER_ATTRIBUTE_COUNT));
    sendRequestFallback(request,
                        [this] { _redirection.sendGetAttributes(_peerAddress, _peerNetworkInfo.getIpAddress()); });
}

// ---- subscriptions

void Node::svSubscribe(const ZynbusAddress& source, const ZynbusAddress& destination,
                       const std::vector<unsigned short>& svIds, unsigned short period)
{
    MultiSVSubscribe request(source, destination, subscriptions(source, svIds, period));
    sendSession(request);
}

void Node::svSubscribePercent(const ZynbusAddress& source, const ZynbusAddress& destination,
                              const std::vector<unsigned short>& svIds, unsigned short period)
{
    MultiSVSubscribePercent request(source, destination, subscriptions(source, svIds, period));
    sendSession(request);
}

void Node::svSubscribeString(const ZynbusAddress& source, const ZynbusAddress& destination,
                             const std::vector<unsigned short>& svIds)
{
    MultiSVSubscribeString request(source, destination, source, shortSubscriptions(svIds));
    sendSession(request);
}

void Node::svUnSubscribe(const ZynbusAddress& source, const ZynbusAddress& destination,
                         const std::vector<unsigned short>& svIds)
{
    MultiSVUnSubscribe request(source, destination, source, shortSubscriptions(svIds));
    sendSession(request);
}

void Node::svSubscribeAll(const ZynbusAddress& source, const ZynbusAddress& destination, bool initialUpdate,
                          bool sensorChanges)
{
    SVSubscribeAll request(source, destination, source, sensorChanges ? CHANGE_WITH_SENSORS : CHANGE_ON_VALUE,
                           SUBSCRIBE_ALL_RATE, initialUpdate ? 0x0001 : 0x0000);
    sendSession(request);
}

void Node::svUnSubscribeAll(const ZynbusAddress& source, const ZynbusAddress& destination)
{
    SVUnSubscribeAll request(source, destination, _host, CHANGE_ON_VALUE);
    sendSession(request);
}

// ---- event log, store and recall, venue table

void Node::sendRequestEventLogInfo()
{
    RequestEventLog request(_host, _peerAddress);
    sendSession(request);
}

void Node::sendRequestEventLogInfo(const EventLogInfoList& entries)
{
    RequestEventLogInformation reply(_host, _peerAddress, entries);
    sendSession(reply);
}

void Node::sendSubscribeEventLog(Category category)
{
    SubscribeEventLog request(_host, _peerAddress, 0xFFFF, category);
    sendSession(request);
}

void Node::sendUnSubscribeEventLog(Category category)
{
    UnSubscribeEventLog request(_host, _peerAddress, category);
    sendSession(request);
}

void Node::requestStore(unsigned short number, unsigned char action)
{
    Store request(_host, _peerAddress, action, number, STRING(), 0);
    sendSession(request);
}

void Node::requestRecall(unsigned short number, unsigned char action)
{
    RecallMsg request(_host, _peerAddress, action, number, STRING(), 0);
    sendSession(request);
}

void Node::requestVenueTable()
{
    GetVenueTable request(_host, _peerAddress);
    sendSession(request);
}

// A venue recall id with more than 255 local actions cannot travel: encoding refuses the
// whole table with a network exception, and nothing is sent.
void Node::provideVenueTable(const ZynbusAddress& destination, const VenueTable& table)
{
    GetVenueTableInformation reply(_host, destination, VenueRecallMappings(table));
    sendSession(reply);
}

void Node::sendVenueTable(const VenueTable& table)
{
    SetVenueTable request(_host, _peerAddress, VenueRecallMappings(table));
    sendSession(request);
}

} // namespace zynbuslibrary
