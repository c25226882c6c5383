#include "network/transport/Provider.h"

#include "network/transport/MessageHandler.h"
#include "network/transport/Nodes.h"
#include "network/transport/NetworkThreadCall.h"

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
    : PeerSendsImpl<Provider>(nodes, dispatch), _handler(handler)
{
    _handler.setNodePresenceObserver(this);
}

ProviderImpl::~ProviderImpl()
{
    _handler.setNodePresenceObserver(nullptr);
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

#define VANTLE_VALUE_SEND(Operation, V)                                                                         \
    void ProviderImpl::Operation(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,      \
                                 DataType type, V value)                                                       \
    {                                                                                                          \
        valueToNode(src, dst, svId, type, value, [](Node& node, auto&... a) { node.Operation(a...); });       \
    }

VANTLE_VALUE_SEND(provideSVValue, int)
VANTLE_VALUE_SEND(provideSVValue, long long)
VANTLE_VALUE_SEND(provideSVValue, double)
VANTLE_VALUE_SEND(provideSVValue, const char*)
VANTLE_VALUE_SEND(provideSVValue, const std::vector<unsigned char>&)
VANTLE_VALUE_SEND(setSensorSVValue, int)
VANTLE_VALUE_SEND(setSensorSVValue, long long)
VANTLE_VALUE_SEND(setSensorSVValue, double)
VANTLE_VALUE_SEND(setSensorSVValue, const char*)

#undef VANTLE_VALUE_SEND

void ProviderImpl::provideSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& values)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), v = ValueList(values)](Node& node) {
        node.provideSVValues(s, d, v);
    });
}

void ProviderImpl::provideSVValuesPercent(const ZynbusAddress& src, const ZynbusAddress& dst,
                                          const std::vector<unsigned short>& svIds,
                                          const std::vector<unsigned short>& percents)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svIds, percents](Node& node) {
        node.provideSVValuesPercent(s, d, svIds, percents);
    });
}

void ProviderImpl::provideSVValuesString(const ZynbusAddress& src, const ZynbusAddress& dst,
                                         const std::vector<unsigned short>& svIds, const std::vector<STRING>& texts)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svIds, texts](Node& node) {
        node.provideSVValuesString(s, d, svIds, texts);
    });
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
    onNetworkThread(_dispatch, [this] { _nodes.sendOurGoodbyes(); });
}

void ProviderImpl::sendAddressUsed(unsigned short nodeAddress)
{
    onNetworkThread(_dispatch, [this, nodeAddress] { _nodes.sendAddressUsed(nodeAddress); });
}

// ---- lists, attributes and the venue table

void ProviderImpl::provideObjects(const ZynbusAddress& peer, const std::vector<unsigned int>& objects,
                                  const std::vector<unsigned short>& classIds)
{
    toNode(peer, [p = ZynbusAddressImpl(peer), objects, classIds](Node& node) {
        node.provideObjects(p, objects, classIds);
    });
}

void ProviderImpl::provideSVs(const ZynbusAddress& peer, const std::vector<unsigned short>& svIds,
                              const std::vector<unsigned short>& classIds)
{
    toNode(peer, [p = ZynbusAddressImpl(peer), svIds, classIds](Node& node) { node.provideSVs(p, svIds, classIds); });
}

void ProviderImpl::sendAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& attributes)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), a = ValueList(attributes)](Node& node) {
        node.sendAttributes(s, d, a);
    });
}

void ProviderImpl::provideSvAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, SVCollection& perSv)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), c = SVCollection(perSv)](Node& node) {
        node.provideSvAttributes(s, d, c);
    });
}

void ProviderImpl::provideVenueTable(const ZynbusAddress& peer, VenueTable& table)
{
    toNode(peer, [p = ZynbusAddressImpl(peer), t = VenueTable(table)](Node& node) {
        node.provideVenueTable(p, t);
    });
}

} // namespace zynbuslibrary
