// The sends the provider and the consumer have in common: state-variable values and value
// sets, attributes, a list of virtual devices and event-log entries for one peer.
// PeerSendsImpl carries each to the peer node of the destination's node number on the
// network thread (NetworkThreadCall.h), with owned copies of every argument; a send for a
// node that is not in the node table is dropped.
#pragma once

#include "network/messages/EventLogInfo.h"
#include "network/messages/ValueGroups.h"
#include "network/messages/ZynbusAddress.h"

#include <vector>

namespace zynbuslibrary {

class Node;
class Nodes;
struct DispatchUtil;

class PeerSends {
public:
    virtual void provideVirtualDevices(const ZynbusAddress& dst, const unsigned char* vds,
                                       const unsigned short* classes, unsigned int count) = 0;
    virtual void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                            int value) = 0;
    virtual void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                            long long value) = 0;
    virtual void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                            double value) = 0;
    virtual void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                            const char* value) = 0;
    virtual void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                            const std::vector<unsigned char>& value) = 0;
    virtual void setSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& values) = 0;
    virtual void sendMultiObjectSVSetInfo(const ZynbusAddress& src, const ZynbusAddress& dst,
                                          ObjectCollection& objects) = 0;
    virtual void setSVValuePercent(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                   unsigned short percent) = 0;
    virtual void setSensorSVValuePercent(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                         unsigned short percent) = 0;
    virtual void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, int value) = 0;
    virtual void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, long long value) = 0;
    virtual void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, double value) = 0;
    virtual void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, const char* value) = 0;
    virtual void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type,
                                  const unsigned char* data, unsigned int length) = 0;
    virtual void provideAttributes(const ZynbusAddress& src, const ZynbusAddress& dst) = 0;
    virtual void sendRequestEventLogInfo(const ZynbusAddress& dst, const EventLogInfoList& entries) = 0;

protected:
    ~PeerSends() = default;
};

// The common sends of `Interface` (Consumer or Provider, each a PeerSends).
template <class Interface>
class PeerSendsImpl : public Interface {
public:
    void provideVirtualDevices(const ZynbusAddress& dst, const unsigned char* vds, const unsigned short* classes,
                               unsigned int count) override;
    void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                    int value) override;
    void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                    long long value) override;
    void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                    double value) override;
    void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                    const char* value) override;
    void setSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                    const std::vector<unsigned char>& value) override;
    void setSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& values) override;
    void sendMultiObjectSVSetInfo(const ZynbusAddress& src, const ZynbusAddress& dst,
                                  ObjectCollection& objects) override;
    void setSVValuePercent(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                           unsigned short percent) override;
    void setSensorSVValuePercent(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                 unsigned short percent) override;
    void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, int value) override;
    void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, long long value) override;
    void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, double value) override;
    void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, const char* value) override;
    void provideAttribute(const ZynbusAddress& dst, unsigned short id, DataType type, const unsigned char* data,
                          unsigned int length) override;
    void provideAttributes(const ZynbusAddress& src, const ZynbusAddress& dst) override;
    void sendRequestEventLogInfo(const ZynbusAddress& dst, const EventLogInfoList& entries) override;

protected:
    PeerSendsImpl(Nodes& nodes, DispatchUtil& dispatch) : _nodes(nodes), _dispatch(dispatch) {}
    ~PeerSendsImpl() = default;

    // Runs `send` with the node of the destination's number on the network thread.
    template <class Send>
    void toNode(const ZynbusAddress& dst, Send send) const;
    // A value send: `send(node, src, dst, svId, type, owned value)` on the node of `dst`.
    template <class V, class Send>
    void valueToNode(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                     const V& value, Send send) const;

    Nodes& _nodes;
    DispatchUtil& _dispatch;
};

} // namespace zynbuslibrary
