// The recall sender: asks other units to recall a stored state with one Recall message per
// call, broadcast by UDP without a session and without waiting for an answer.
#pragma once

#include "network/messages/ZynbusAddress.h"

namespace zynbuslibrary {

class UdpSocket;
struct DispatchUtil;

class Recall {
public:
    virtual void sendSVRecall(const ZynbusAddress& dst, int number) = 0;
    virtual void sendSubscriptionRecall(const ZynbusAddress& dst, int number) = 0;
    virtual void sendSceneRecall(const ZynbusAddress& dst, int number) = 0;
    virtual void sendSnapshotRecall(const ZynbusAddress& dst, int number) = 0;
    virtual void sendPresetRecall(const ZynbusAddress& dst, int number) = 0;
    // A venue recall to node 0xFFFF.
    virtual void sendVenueRecall(int number) = 0;

protected:
    ~Recall() = default;
};

class RecallImpl : public Recall {
public:
    RecallImpl(UdpSocket& socket, ZynbusAddressImpl& ownAddress, DispatchUtil& dispatch);

    RecallImpl* getRecall() { return this; }

    void sendSVRecall(const ZynbusAddress& dst, int number) override { sendRecall(dst, 0, number); }
    void sendSubscriptionRecall(const ZynbusAddress& dst, int number) override { sendRecall(dst, 1, number); }
    void sendSceneRecall(const ZynbusAddress& dst, int number) override { sendRecall(dst, 2, number); }
    void sendSnapshotRecall(const ZynbusAddress& dst, int number) override { sendRecall(dst, 3, number); }
    void sendPresetRecall(const ZynbusAddress& dst, int number) override { sendRecall(dst, 4, number); }
    void sendVenueRecall(int number) override;

    // Encodes the message on the calling thread (kind and number cut to 8 and 16 bits, no
    // flags) and hands it to the UDP socket's default destination on the network thread.
    void sendRecall(const ZynbusAddress& dst, int kind, int number);

private:
    UdpSocket& _socket;
    ZynbusAddressImpl& _ownAddress;
    DispatchUtil& _dispatch;
};

} // namespace zynbuslibrary
