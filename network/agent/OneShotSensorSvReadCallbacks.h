// One-shot reads of sensor state variables on a peer's behalf: a callback attached to the
// SV's object starts a sensor read and answers the peer once with the fresh value. The
// registry reuses a callback for a repeated request, drops those of a peer that leaves and
// removes answered ones every 2000 ms.
#pragma once

#include "framework/core/Address.h"
#include "framework/core/Dispatcher.h"
#include "framework/objects/ObjectCallback.h"
#include "network/messages/ZynbusAddress.h"

#include <boost/asio/io_context.hpp>

#include <list>
#include <mutex>

namespace Vorn {
class ZynInterface;
}
namespace zynbuslibrary {
class Provider;
}

class OneShotSensorReadCallback : public Vorn::ObjectCallback {
public:
    OneShotSensorReadCallback(Vorn::ObjectCallbackOwner* owner, Vorn::ZynInterface* zynInterface,
                              zynbuslibrary::Provider* provider, const zynbuslibrary::ZynbusAddress& object,
                              const zynbuslibrary::ZynbusAddress& peer, const unsigned short& svId, bool asPercent);
    ~OneShotSensorReadCallback() override;

    // Starts a read unless one is running.
    void startSVSensorRead();
    void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                    const Vorn::GlobalAddress& origin) override;
    Vorn::ObjectCallbackOwner* getOwner() override { return owner; }

    const zynbuslibrary::ZynbusAddressImpl& getObjectAddress() const { return objectAddress; }
    const zynbuslibrary::ZynbusAddressImpl& getPeerAddress() const { return peerAddress; }
    unsigned short getRequestedSvId() const { return svId; }
    bool isReadRunning() const { return readRunning != 0; }

private:
    Vorn::ObjectCallbackOwner* owner;
    Vorn::ZynInterface* zynInterface;
    zynbuslibrary::Provider* provider;
    zynbuslibrary::ZynbusAddressImpl objectAddress;
    zynbuslibrary::ZynbusAddressImpl peerAddress;
    Vorn::NetObjectAddress peerOrigin;
    unsigned short svId;
    int readRunning = 0;
    bool asPercent;
};

class OneShotSensorSvReadCallbacks : public Vorn::ObjectCallbackOwner, public Vorn::DispatchTimer {
public:
    static constexpr unsigned int _cleanUpTimeout = 2000;

    OneShotSensorSvReadCallbacks(Vorn::ZynInterface* zynInterface, boost::asio::io_context& ioService,
                                 Vorn::DispatcherBase* dispatcher);
    ~OneShotSensorSvReadCallbacks() override;

    OneShotSensorReadCallback* getCallback(const zynbuslibrary::ZynbusAddress& object,
                                           const zynbuslibrary::ZynbusAddress& peer, unsigned short svId);
    // Takes ownership and attaches the callback to the object at the address.
    void addCallback(const zynbuslibrary::ZynbusAddress& object, OneShotSensorReadCallback* callback);
    void removeCallbacksForNode(const zynbuslibrary::ZynbusAddress& peer);
    void destroyCallback(Vorn::ObjectCallback* callback) override;
    // The clean-up pass: answered callbacks are detached and deleted.
    void onTimeout() override;

    std::size_t size();

private:
    void detach(OneShotSensorReadCallback* callback);

    std::list<OneShotSensorReadCallback*> callbacks;
    std::mutex lock;
    Vorn::ZynInterface* zynInterface;
};
