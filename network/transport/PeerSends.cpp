#include "network/transport/PeerSends.h"

#include "network/transport/Consumer.h"
#include "network/transport/NetworkThreadCall.h"
#include "network/transport/Provider.h"

namespace zynbuslibrary {

template <class Interface>
void PeerSendsImpl<Interface>::provideVirtualDevices(const ZynbusAddress& dst, const unsigned char* vds,
                                                     const unsigned short* classes, unsigned int count)
{
    std::vector<unsigned char> v;
    std::vector<unsigned short> c;
    if (vds && classes) {
        v.assign(vds, vds + count);
        c.assign(classes, classes + count);
    }
    toNode(dst, [d = ZynbusAddressImpl(dst), v, c](Node& node) { node.provideVirtualDevices(d, v, c); });
}

#define VANTLE_SET_VALUE(V)                                                                                      \
    template <class Interface>                                                                                   \
    void PeerSendsImpl<Interface>::setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst,                \
                                              unsigned short svId, DataType type, V value)                       \
    {                                                                                                            \
        valueToNode(src, dst, svId, type, value, [](Node& node, auto&... a) { node.setSVValue(a...); });         \
    }

VANTLE_SET_VALUE(int)
VANTLE_SET_VALUE(long long)
VANTLE_SET_VALUE(double)
VANTLE_SET_VALUE(const char*)
VANTLE_SET_VALUE(const std::vector<unsigned char>&)

#undef VANTLE_SET_VALUE

template <class Interface>
void PeerSendsImpl<Interface>::setSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& values)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), v = ValueList(values)](Node& node) {
        node.setSVValues(s, d, v);
    });
}

template <class Interface>
void PeerSendsImpl<Interface>::sendMultiObjectSVSetInfo(const ZynbusAddress& src, const ZynbusAddress& dst,
                                                        ObjectCollection& objects)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), o = ObjectCollection(objects)](Node& node) {
        node.sendMultiObjectSVSetInfo(s, d, o);
    });
}

template <class Interface>
void PeerSendsImpl<Interface>::setSVValuePercent(const ZynbusAddress& src, const ZynbusAddress& dst,
                                                 unsigned short svId, unsigned short percent)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svId, percent](Node& node) {
        node.setSVValuePercent(s, d, svId, percent);
    });
}

template <class Interface>
void PeerSendsImpl<Interface>::setSensorSVValuePercent(const ZynbusAddress& src, const ZynbusAddress& dst,
                                                       unsigned short svId, unsigned short percent)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svId, percent](Node& node) {
        node.setSensorSVValuePercent(s, d, svId, percent);
    });
}

#define VANTLE_PROVIDE_ATTRIBUTE(V)                                                                              \
    template <class Interface>                                                                                   \
    void PeerSendsImpl<Interface>::provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type,   \
                                                    V value)                                                     \
    {                                                                                                            \
        toNode(dst, [id, type, v = ownedValue(value)](Node& node) { node.provideAttribute(id, type, v); });      \
    }

VANTLE_PROVIDE_ATTRIBUTE(int)
VANTLE_PROVIDE_ATTRIBUTE(long long)
VANTLE_PROVIDE_ATTRIBUTE(double)
VANTLE_PROVIDE_ATTRIBUTE(const char*)

#undef VANTLE_PROVIDE_ATTRIBUTE

template <class Interface>
void PeerSendsImpl<Interface>::provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type,
                                                const unsigned char* data, unsigned int length)
{
    std::vector<unsigned char> value;
    if (data)
        value.assign(data, data + length);
    toNode(dst, [id, type, value](Node& node) { node.provideAttribute(id, type, value); });
}

template <class Interface>
void PeerSendsImpl<Interface>::provideAttributes(const ZynbusAddress& src, const ZynbusAddress& dst)
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst)](Node& node) { node.provideAttributes(s, d); });
}

template <class Interface>
void PeerSendsImpl<Interface>::sendRequestEventLogInfo(const ZynbusAddress& dst, const EventLogInfoList& entries)
{
    toNode(dst, [entries](Node& node) { node.sendRequestEventLogInfo(entries); });
}

template class PeerSendsImpl<Consumer>;
template class PeerSendsImpl<Provider>;

} // namespace zynbuslibrary
