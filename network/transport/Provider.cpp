#include "network/transport/Provider.h"

#include "network/transport/MessageHandler.h"
#include "network/transport/Nodes.h"
#include "network/transport/ZynbusLibrary.h"

#include <boost/asio/post.hpp>

namespace zynbuslibrary {

DefaultProviderFactory DefaultProviderFactory::_defaultFactory;
IProviderFactory* DefaultProviderFactory::_userFactory = nullptr;

ProviderImpl* DefaultProviderFactory::MakeProvider(MessageHandler& handler, Nodes& nodes, DispatchUtil& dispatch) const
{
    return new ProviderImpl(handler, nodes, dispatch);
}

void DefaultProviderFactory::DestroyProvider(ProviderImpl* provider) const
{
    delete provider;
}

ProviderImpl::ProviderImpl(MessageHandler& handler, Nodes& nodes, DispatchUtil& dispatch)
    : _handler(handler), _nodes(nodes), _dispatch(dispatch)
{
    _handler.setNodePresenceObserver(this);
}

ProviderImpl::~ProviderImpl()
{
    _handler.setNodePresenceObserver(nullptr);
}

template <class Send>
void ProviderImpl::onNetworkThread(Send send)
{
    if (_dispatch.onNetworkThread())
        send();
    else
        boost::asio::post(_dispatch.ioService, std::move(send));
}

template <class Send>
void ProviderImpl::onNode(unsigned short node, Send send)
{
    onNetworkThread([this, node, send = std::move(send)]() mutable {
        if (Node* peer = _nodes.getNode(ZynbusAddressImpl(node)))
            send(*peer);
    });
}

void ProviderImpl::subscribe(ProviderEventSink* sink)
{
    _handler.subscribe(sink);
}

void ProviderImpl::unsubscribe(ProviderEventSink* sink)
{
    _handler.unsubscribe(sink);
}

// ---- state-variable values

namespace {

// The owned form of a value argument.
STRING owned(const char* text)
{
    return STRING(text ? text : "");
}
template <class V>
const V& owned(const V& value)
{
    return value;
}

} // namespace

#define VANTLE_VALUE_SEND(Operation, NodeSender, V)                                                             \
    void ProviderImpl::Operation(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,      \
                                 DataType type, V value)                                                       \
    {                                                                                                          \
        onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svId, type,             \
                               v = owned(value)](Node& node) { node.NodeSender(s, d, svId, type, v); });       \
    }

VANTLE_VALUE_SEND(provideSVValue, provideSVValue, int)
VANTLE_VALUE_SEND(provideSVValue, provideSVValue, long long)
VANTLE_VALUE_SEND(provideSVValue, provideSVValue, double)
VANTLE_VALUE_SEND(provideSVValue, provideSVValue, const char*)
VANTLE_VALUE_SEND(provideSVValue, provideSVValue, const std::vector<unsigned char>&)
VANTLE_VALUE_SEND(setSVValue, setSVValue, int)
VANTLE_VALUE_SEND(setSVValue, setSVValue, long long)
VANTLE_VALUE_SEND(setSVValue, setSVValue, double)
VANTLE_VALUE_SEND(setSVValue, setSVValue, const char*)
VANTLE_VALUE_SEND(setSVValue, setSVValue, const std::vector<unsigned char>&)
VANTLE_VALUE_SEND(setSensorSVValue, setSensorSVValue, int)
VANTLE_VALUE_SEND(setSensorSVValue, setSensorSVValue, long long)
VANTLE_VALUE_SEND(setSensorSVValue, setSensorSVValue, double)
VANTLE_VALUE_SEND(setSensorSVValue, setSensorSVValue, const char*)

#undef VANTLE_VALUE_SEND

void ProviderImpl::provideSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& values)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), v = ValueList(values)](
                              Node& node) { node.provideSVValues(s, d, v); });
}

void ProviderImpl::setSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& values)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), v = ValueList(values)](
                              Node& node) { node.setSVValues(s, d, v); });
}

void ProviderImpl::provideSVValuesPercent(const ZynbusAddress& src, const ZynbusAddress& dst,
                                          const std::vector<unsigned short>& svIds,
                                          const std::vector<unsigned short>& percents)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svIds, percents](Node& node) {
        node.provideSVValuesPercent(s, d, svIds, percents);
    });
}

void ProviderImpl::provideSVValuesString(const ZynbusAddress& src, const ZynbusAddress& dst,
                                         const std::vector<unsigned short>& svIds, const std::vector<STRING>& texts)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svIds, texts](Node& node) {
        node.provideSVValuesString(s, d, svIds, texts);
    });
}

void ProviderImpl::setSVValuePercent(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                     unsigned short percent)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svId, percent](Node& node) {
        node.setSVValuePercent(s, d, svId, percent);
    });
}

void ProviderImpl::setSensorSVValuePercent(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                           unsigned short percent)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svId, percent](Node& node) {
        node.setSensorSVValuePercent(s, d, svId, percent);
    });
}

void ProviderImpl::sendMultiObjectSVSetInfo(const ZynbusAddress& src, const ZynbusAddress& dst,
                                            ObjectCollection& objects)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), o = ObjectCollection(objects)](
                              Node& node) { node.sendMultiObjectSVSetInfo(s, d, o); });
}

// ---- the per-node packers

PackMultiObjectSVSet* ProviderImpl::getMultiObjectPayloadForNode(const ZynbusAddress& peer)
{
    const unsigned short node = peer.getNode();
    if (!_presentNodes.count(node))
        return nullptr;
    std::unique_ptr<PackMultiObjectSVSet>& packer = _packers[node];
    if (!packer)
        packer = std::make_unique<PackMultiObjectSVSet>();
    return packer.get();
}

void ProviderImpl::nodePresent(unsigned short node)
{
    _presentNodes.insert(node);
}

void ProviderImpl::nodeGone(unsigned short node)
{
    _presentNodes.erase(node);
    _packers.erase(node);
}

// ---- node notices

void ProviderImpl::sendOurGoodbyes()
{
    onNetworkThread([this] { _nodes.sendOurGoodbyes(); });
}

void ProviderImpl::sendAddressUsed(unsigned short nodeAddress)
{
    onNetworkThread([this, nodeAddress] { _nodes.sendAddressUsed(nodeAddress); });
}

} // namespace zynbuslibrary

// ---- lists, attributes, venue table and event-log replies

namespace zynbuslibrary {

void ProviderImpl::provideVirtualDevices(const ZynbusAddress& peer, const unsigned char* vdIds,
                                         const unsigned short* classIds, unsigned int count)
{
    std::vector<unsigned char> vds;
    std::vector<unsigned short> classes;
    if (vdIds && classIds) {
        vds.assign(vdIds, vdIds + count);
        classes.assign(classIds, classIds + count);
    }
    onNode(peer.getNode(), [p = ZynbusAddressImpl(peer), vds, classes](Node& node) {
        node.provideVirtualDevices(p, vds, classes);
    });
}

void ProviderImpl::provideObjects(const ZynbusAddress& peer, const std::vector<unsigned int>& objects,
                                  const std::vector<unsigned short>& classIds)
{
    onNode(peer.getNode(), [p = ZynbusAddressImpl(peer), objects, classIds](Node& node) {
        node.provideObjects(p, objects, classIds);
    });
}

void ProviderImpl::provideSVs(const ZynbusAddress& peer, const std::vector<unsigned short>& svIds,
                              const std::vector<unsigned short>& classIds)
{
    onNode(peer.getNode(),
           [p = ZynbusAddressImpl(peer), svIds, classIds](Node& node) { node.provideSVs(p, svIds, classIds); });
}

void ProviderImpl::provideAttribute(const ZynbusAddress& peer, unsigned short attributeId, DataType type, int value)
{
    onNode(peer.getNode(), [attributeId, type, value](Node& node) { node.provideAttribute(attributeId, type, value); });
}

void ProviderImpl::provideAttribute(const ZynbusAddress& peer, unsigned short attributeId, DataType type,
                                    long long value)
{
    onNode(peer.getNode(), [attributeId, type, value](Node& node) { node.provideAttribute(attributeId, type, value); });
}

void ProviderImpl::provideAttribute(const ZynbusAddress& peer, unsigned short attributeId, DataType type,
                                    double value)
{
    onNode(peer.getNode(), [attributeId, type, value](Node& node) { node.provideAttribute(attributeId, type, value); });
}

void ProviderImpl::provideAttribute(const ZynbusAddress& peer, unsigned short attributeId, DataType type,
                                    const char* value)
{
    onNode(peer.getNode(), [attributeId, type, v = owned(value)](Node& node) {
        node.provideAttribute(attributeId, type, v);
    });
}

void ProviderImpl::provideAttribute(const ZynbusAddress& peer, unsigned short attributeId, DataType type,
                                    const unsigned char* data, unsigned int length)
{
    std::vector<unsigned char> bytes;
    if (data && length)
        bytes.assign(data, data + length);
    onNode(peer.getNode(), [attributeId, type, bytes](Node& node) { node.provideAttribute(attributeId, type, bytes); });
}

void ProviderImpl::provideAttributes(const ZynbusAddress& src, const ZynbusAddress& dst)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst)](Node& node) {
        node.provideAttributes(s, d);
    });
}

void ProviderImpl::sendAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& attributes)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), a = ValueList(attributes)](
                              Node& node) { node.sendAttributes(s, d, a); });
}

void ProviderImpl::provideSvAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, SVCollection& perSv)
{
    onNode(dst.getNode(), [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), c = SVCollection(perSv)](
                              Node& node) { node.provideSvAttributes(s, d, c); });
}

void ProviderImpl::provideVenueTable(const ZynbusAddress& peer, VenueTable& table)
{
    onNode(peer.getNode(), [p = ZynbusAddressImpl(peer), t = VenueTable(table)](Node& node) {
        node.provideVenueTable(p, t);
    });
}

void ProviderImpl::sendRequestEventLogInfo(const ZynbusAddress& peer, const EventLogInfoList& entries)
{
    onNode(peer.getNode(), [e = EventLogInfoList(entries)](Node& node) { node.sendRequestEventLogInfo(e); });
}

} // namespace zynbuslibrary
