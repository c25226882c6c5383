// What the protocol-aware device and the event log need of the controller role, the side
// of the library that mirrors remote units. The product attaches no controller; the
// controller role implements these operations.
#pragma once

#include "framework/core/Address.h"
#include "framework/core/ZynValue.h"
#include "network/messages/EventLogInfo.h"
#include "network/messages/ZynbusAddress.h"

class ZynBusController {
public:
    virtual ~ZynBusController() = default;

    virtual unsigned short getNodeAddress() const = 0;
    virtual bool isZynBusStarted() const = 0;
    // A set request for a state variable of a remote object.
    virtual void sendSVSet(const Vorn::NetObjectAddress& object, unsigned short svId, const Vorn::ZynValue& value) = 0;
    virtual void svSubscribe(unsigned short node, const Vorn::LocalSVAddress& sv, bool percent, unsigned short period,
                             bool resubscribe) = 0;
    virtual void svUnSubscribe(unsigned short node, const Vorn::LocalSVAddress& sv, bool forget) = 0;
    virtual void markSensorSvForUnsubscribe(unsigned short node, const Vorn::LocalSVAddress& sv) = 0;
    virtual void markSensorSvAsActive(unsigned short node, const Vorn::LocalSVAddress& sv) = 0;
    virtual void objectSubscribeAll(unsigned short node, unsigned char vd, unsigned int object, bool initialUpdate,
                                    bool resubscribe, bool objectFlag) = 0;
    virtual void objectUnSubscribeAll(unsigned short node, unsigned char vd, unsigned int object) = 0;
    // Event-log traffic with remote nodes, through the controller's consumer.
    virtual void sendRequestEventLog(unsigned short node) = 0;
    virtual void sendSubscribeEventLog(unsigned short node, unsigned int category) = 0;
    virtual void sendUnSubscribeEventLog(unsigned short node, unsigned int category) = 0;
    // False when the controller has no consumer to send with.
    virtual bool sendRequestEventLogInfo(const zynbuslibrary::ZynbusAddress& peer,
                                         const zynbuslibrary::EventLogInfoList& entries) = 0;
};
