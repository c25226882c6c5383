// The peers' subscriptions: one SubscriptionCallback per subscription, attached to the
// publisher object, which sends every change its subscriber wants (values packed per
// subscriber node into multi-object set messages; sensor readings, percent words, texts
// and attributes one by one); and the registry that owns them.
#pragma once

#include "framework/core/Address.h"
#include "framework/core/Dispatcher.h"
#include "framework/objects/ObjectCallback.h"
#include "network/messages/ValueMessages.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace Vorn {
class ZynInterface;
}
class ZynClientObject;

class SubscriptionCallback : public Vorn::ObjectCallback, public std::enable_shared_from_this<SubscriptionCallback> {
public:
    enum Kind { Object = 0, Value = 1, String = 2 };

    // A value subscription (plain or percent).
    SubscriptionCallback(Vorn::ObjectCallbackOwner* owner, ZynClientObject* client,
                         const zynbuslibrary::ZynbusAddress& publisher, const unsigned short& publisherSvId,
                         const zynbuslibrary::ZynbusAddress& subscriber, const unsigned short& subscriberSvId,
                         bool percent);
    // A sensor subscription read every `rate` milliseconds.
    SubscriptionCallback(Vorn::ObjectCallbackOwner* owner, ZynClientObject* client,
                         const zynbuslibrary::ZynbusAddress& publisher, const unsigned short& publisherSvId,
                         const zynbuslibrary::ZynbusAddress& subscriber, const unsigned short& subscriberSvId,
                         unsigned short rate, bool percent);
    // A string subscription; `stringForm` only selects this form.
    SubscriptionCallback(Vorn::ObjectCallbackOwner* owner, ZynClientObject* client,
                         const zynbuslibrary::ZynbusAddress& publisher, const unsigned short& publisherSvId,
                         const zynbuslibrary::ZynbusAddress& subscriber, const unsigned short& subscriberSvId,
                         int stringForm);
    // An object subscription.
    SubscriptionCallback(Vorn::ObjectCallbackOwner* owner, ZynClientObject* client,
                         const zynbuslibrary::ZynbusAddress& publisher, const zynbuslibrary::ZynbusAddress& subscriber,
                         zynbuslibrary::ChangeType changeType, unsigned short rate,
                         zynbuslibrary::SubscriptionFlags flags);
    ~SubscriptionCallback() override;

    void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                    const Vorn::GlobalAddress& origin) override;
    void onAttributeChange(Vorn::ZynObject& object, Vorn::AttributeBase& attribute,
                           const Vorn::GlobalAddress& origin) override;
    Vorn::ObjectCallbackOwner* getOwner() override { return owner; }
    Vorn::ZynString toString() override { return Vorn::ZynString(description.c_str()); }
    std::string getDescription() const { return description; }

    // Sends what the subscriber node's packer holds, at once.
    virtual void sendMultiObjectSVSet();
    // Sends a finished batch of one virtual device.
    virtual void sendMultiObjectSVSet(unsigned char vd, zynbuslibrary::ObjectCollection& payload);

    zynbuslibrary::ZynbusAddressImpl publisherAddress;
    zynbuslibrary::ZynbusAddressImpl subscriberAddress;
    Vorn::NetObjectAddress subscriberOrigin;
    int kind;
    unsigned short publisherSvId = 0;
    unsigned short subscriberSvId = 0;
    bool sensor = false;
    unsigned short rate = 0;
    int countdown = 0;
    bool readPending = false;
    zynbuslibrary::SubscriptionFlags flags = 0;
    zynbuslibrary::ChangeType changeType = 0;
    bool percent = false;

private:
    void describe();
    void send(Vorn::ZynObject& object, Vorn::SVBase& sv);
    template <class V>
    void pack(const zynbuslibrary::ZynbusAddressImpl& source, unsigned short svId, zynbuslibrary::DataType type,
              const V& value);
    void finaliseMultiObjectSVSetForSending(zynbuslibrary::PackMultiObjectSVSet& packer);

    Vorn::ObjectCallbackOwner* owner;
    ZynClientObject* client;
    std::string description;
};

class NetworkSubscriptionImpl : public Vorn::ObjectCallbackOwner {
public:
    NetworkSubscriptionImpl(Vorn::DispatcherBase* dispatcher, Vorn::ZynInterface* zynInterface);
    virtual ~NetworkSubscriptionImpl();

    void addCallback(const zynbuslibrary::ZynbusAddress& publisher, const std::shared_ptr<SubscriptionCallback>& callback);
    bool callbackExists(const zynbuslibrary::ZynbusAddress& publisher, const unsigned short& publisherSvId,
                        const zynbuslibrary::ZynbusAddress& subscriber, const unsigned short& subscriberSvId,
                        unsigned short rate);
    bool callbackExists(const zynbuslibrary::ZynbusAddress& publisher, const unsigned short& publisherSvId,
                        const zynbuslibrary::ZynbusAddress& subscriber, const unsigned short& subscriberSvId);
    bool callbackExists(const zynbuslibrary::ZynbusAddress& publisher, const zynbuslibrary::ZynbusAddress& subscriber,
                        zynbuslibrary::ChangeType changeType);
    void removeCallback(const zynbuslibrary::ZynbusAddress& publisher, unsigned short publisherSvId,
                        const zynbuslibrary::ZynbusAddress& subscriber, unsigned short subscriberSvId);
    void removeCallback(const zynbuslibrary::ZynbusAddress& publisher, const zynbuslibrary::ZynbusAddress& subscriber,
                        zynbuslibrary::ChangeType changeType);
    void removeCallbacksForSubscriber(const zynbuslibrary::ZynbusAddress& subscriber);
    void destroyCallback(Vorn::ObjectCallback* callback) override;

    // The subscriptions in the order added (the dispatcher thread alone changes the list).
    const std::list<std::shared_ptr<SubscriptionCallback>>& getCallbacks() const { return callbacks; }
    Vorn::DispatcherBase* getDispatcher() const { return dispatcher; }

private:
    void detach(SubscriptionCallback& callback);

    std::list<std::shared_ptr<SubscriptionCallback>> callbacks;
    std::mutex mutex;
    Vorn::DispatcherBase* dispatcher;
    Vorn::ZynInterface* zynInterface;
};
