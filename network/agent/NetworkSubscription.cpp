#include "network/agent/NetworkSubscription.h"

#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynInterface.h"
#include "framework/objects/ZynObject.h"
#include "network/agent/ZynClientObject.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/messages/NetworkException.h"
#include "network/transport/TypedEntries.h"

#include <sstream>
#include <type_traits>

using namespace zynbuslibrary;

namespace {

std::string text(const ZynbusAddress& a)
{
    std::ostringstream out;
    out << a.getNode() << ":" << static_cast<unsigned int>(a.getVD()) << ":" << a.getObject();
    return out.str();
}

bool sameNode(const ZynbusAddress& a, const ZynbusAddress& b)
{
    return a.getNode() == b.getNode();
}

} // namespace

// ---- the callback

SubscriptionCallback::SubscriptionCallback(Vorn::ObjectCallbackOwner* owner, ZynClientObject* client,
                                           const ZynbusAddress& publisher, const unsigned short& publisherSvId,
                                           const ZynbusAddress& subscriber, const unsigned short& subscriberSvId,
                                           bool percent)
    : publisherAddress(publisher), subscriberAddress(subscriber),
      subscriberOrigin(subscriber.getNode(), subscriber.getVD(), subscriber.getObject()), kind(Value),
      publisherSvId(publisherSvId), subscriberSvId(subscriberSvId), percent(percent), owner(owner), client(client)
{
    describe();
}

SubscriptionCallback::SubscriptionCallback(Vorn::ObjectCallbackOwner* owner, ZynClientObject* client,
                                           const ZynbusAddress& publisher, const unsigned short& publisherSvId,
                                           const ZynbusAddress& subscriber, const unsigned short& subscriberSvId,
                                           unsigned short rate, bool percent)
    : publisherAddress(publisher), subscriberAddress(subscriber),
      subscriberOrigin(subscriber.getNode(), subscriber.getVD(), subscriber.getObject()), kind(Value),
      publisherSvId(publisherSvId), subscriberSvId(subscriberSvId), sensor(true), rate(rate), countdown(rate),
      percent(percent), owner(owner), client(client)
{
    describe();
}

SubscriptionCallback::SubscriptionCallback(Vorn::ObjectCallbackOwner* owner, ZynClientObject* client,
                                           const ZynbusAddress& publisher, const unsigned short& publisherSvId,
                                           const ZynbusAddress& subscriber, const unsigned short& subscriberSvId, int)
    : publisherAddress(publisher), subscriberAddress(subscriber),
      subscriberOrigin(subscriber.getNode(), subscriber.getVD(), subscriber.getObject()), kind(String),
      publisherSvId(publisherSvId), subscriberSvId(subscriberSvId), owner(owner), client(client)
{
    describe();
}

SubscriptionCallback::SubscriptionCallback(Vorn::ObjectCallbackOwner* owner, ZynClientObject* client,
                                           const ZynbusAddress& publisher, const ZynbusAddress& subscriber,
                                           ChangeType changeType, unsigned short rate, SubscriptionFlags flags)
    : publisherAddress(publisher), subscriberAddress(subscriber),
      subscriberOrigin(subscriber.getNode(), subscriber.getVD(), subscriber.getObject()), kind(Object),
      sensor((changeType & 0x02) != 0), rate(rate), flags(flags), changeType(changeType), owner(owner),
      client(client)
{
    describe();
}

void SubscriptionCallback::describe()
{
    std::ostringstream out;
    const std::string ids = " SV " + std::to_string(publisherSvId) + " --> " + text(subscriberAddress) + " SV " +
                            std::to_string(subscriberSvId);
    if (kind == Object)
        out << "OBJECT Subscription " << text(publisherAddress) << " --> " << text(subscriberAddress);
    else if (kind == String)
        out << "SV STRING Subscription " << text(publisherAddress) << ids;
    else if (sensor)
        out << "SV SENSOR Subscription (" << rate << " ms) " << text(publisherAddress) << ids;
    else
        out << "SV" << (percent ? " PERCENT" : "") << " Subscription " << text(publisherAddress) << ids;
    description = out.str();
    repeatedTrace(std::string(), "%s\n", description.c_str());
}

SubscriptionCallback::~SubscriptionCallback()
{
    if (kind == Object)
        repeatedTrace(std::string(), "DELETE OBJECT SubscriptionCallback %s --> %s\n", text(publisherAddress).c_str(),
                   text(subscriberAddress).c_str());
    else
        repeatedTrace(std::string(), "DELETE SV SubscriptionCallback (%u ms) %s SV %u --> %s SV %u\n", static_cast<unsigned int>(rate),
                   text(publisherAddress).c_str(), static_cast<unsigned int>(publisherSvId),
                   text(subscriberAddress).c_str(), static_cast<unsigned int>(subscriberSvId));
}

void SubscriptionCallback::onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                                      const Vorn::GlobalAddress& origin)
{
    if (!client->getProvider())
        return;
    if (origin.equals(subscriberOrigin)) {
        debugTrace(".");
        return;
    }
    Vorn::NetObjectAddress changedAt;
    object.getNetAddress(changedAt);
    // A single-SV subscription watches its own object's SV, not a namesake in a descendant.
    const bool matched = (kind == Value || kind == String) && sv.getId() == publisherSvId &&
                         changedAt.vd == publisherAddress.getVD() && changedAt.object == publisherAddress.getObject();
    const bool isSensor = sv.isSensor();
    if (!changed && !isSensor)
        return;
    bool sendIt = false;
    if (matched && (!isSensor || readPending))
        sendIt = true;
    else if (kind == Object)
        sendIt = isSensor ? (changeType & 0x02) != 0 : (changeType & 0x01) != 0;
    if (sendIt)
        send(object, sv);
}

template <class V>
void SubscriptionCallback::pack(const ZynbusAddressImpl& source, unsigned short svId, DataType type, const V& value)
{
    if (!dynamic_cast<NetworkSubscriptionImpl*>(owner))
        return;
    PackMultiObjectSVSet* packer = client->getProvider()->getMultiObjectPayloadForNode(subscriberAddress);
    if (!packer)
        return;
    if (packer->getEntryCount() != 0 && packer->getVirtualDeviceId() != source.getVD())
        finaliseMultiObjectSVSetForSending(*packer);
    const unsigned int objectNumber = (static_cast<unsigned int>(source.getVD()) << 24) | source.getObject();
    if (packer->addSVInfo(objectNumber, svId, type, value))
        finaliseMultiObjectSVSetForSending(*packer);
}

void SubscriptionCallback::send(Vorn::ZynObject& object, Vorn::SVBase& sv)
{
    Provider* provider = client->getProvider();
    Vorn::NetObjectAddress changedAt;
    object.getNetAddress(changedAt);
    ZynbusAddressImpl source = publisherAddress;
    source.setVD(changedAt.vd);
    source.setObject(changedAt.object);
    const unsigned short svId = sv.getId();
    const bool isSensor = sv.isSensor();

    if (percent) {
        const unsigned short word = ZynConversionUtils::toPercentWord(sv.getValueAsNormalized(Vorn::Admin, false));
        if (isSensor) {
            provider->setSensorSVValuePercent(source, subscriberAddress, svId, word);
            readPending = false;
        } else {
            provider->setSVValuePercent(source, subscriberAddress, svId, word);
        }
        return;
    }
    if (kind == String) {
        const STRING value = sv.getValueAsString(Vorn::Admin, Vorn::ControlLawStringFormat(), false);
        provider->provideSVValuesString(source, subscriberAddress, {svId}, {value});
        if (isSensor)
            readPending = false;
        return;
    }
    const Vorn::ZynValue value = sv.getValueAsZynValue(Vorn::Admin, false);
    ZynConversionUtils::withWireValue(value, [&](DataType type, const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::vector<unsigned char>>) {
            if (!isSensor)
                provider->setSVValue(source, subscriberAddress, svId, type, v);
        } else if (isSensor) {
            if constexpr (std::is_same_v<V, STRING>)
                provider->setSensorSVValue(source, subscriberAddress, svId, type, ZynConversionUtils::utf8(v).c_str());
            else
                provider->setSensorSVValue(source, subscriberAddress, svId, type, v);
        } else {
            pack(source, svId, type, v);
        }
    });
    if (isSensor)
        readPending = false;
}

void SubscriptionCallback::finaliseMultiObjectSVSetForSending(PackMultiObjectSVSet& packer)
{
    // Sent here, not later: the values packed after this batch (sent at the next tick, or
    // in the next full batch) must reach the subscriber after it, so that the last value it
    // receives of each state variable is the unit's.
    packer.finalisePayload();
    ObjectCollection batch(packer.getFinishedObjects());
    const unsigned char vd = packer.getVirtualDeviceId();
    packer.clearPayload();
    sendMultiObjectSVSet(vd, batch);
}

void SubscriptionCallback::sendMultiObjectSVSet()
{
    Provider* provider = client->getProvider();
    if (!provider)
        return;
    PackMultiObjectSVSet* packer = provider->getMultiObjectPayloadForNode(subscriberAddress);
    if (!packer || packer->getEntryCount() == 0)
        return;
    const unsigned char vd = packer->getVirtualDeviceId();
    ObjectCollection payload = packer->finaliseAndClearPayload();
    sendMultiObjectSVSet(vd, payload);
}

void SubscriptionCallback::sendMultiObjectSVSet(unsigned char vd, ObjectCollection& payload)
{
    Provider* provider = client->getProvider();
    if (!provider || payload.empty())
        return;
    ZynbusAddressImpl source = publisherAddress;
    source.setVD(vd);
    provider->sendMultiObjectSVSetInfo(source, subscriberAddress, payload);
}

void SubscriptionCallback::onAttributeChange(Vorn::ZynObject& object, Vorn::AttributeBase& attribute,
                                             const Vorn::GlobalAddress& origin)
{
    if (kind != Object || !(changeType & 0x04) || !client->getProvider())
        return;
    std::string from = "internal";
    if (const auto* net = dynamic_cast<const Vorn::NetObjectAddress*>(&origin))
        from = text(ZynbusAddressImpl(net->device, net->vd, net->object));
    repeatedTrace(std::string(), "onAttributeChange SOURCE : %s --> %s ATTR %u\n", from.c_str(), text(subscriberAddress).c_str(),
               static_cast<unsigned int>(attribute.getId()));
    if (origin.equals(subscriberOrigin))
        return;
    ValueList list;
    const unsigned short id = attribute.getId();
    ZynConversionUtils::withWireValue(
        attribute.getValueAsZynValue(),
        [&](DataType type, const auto& v) { addTypedEntry<AttributeInfo>(list, id, type, v); }, true);
    Vorn::NetObjectAddress changedAt;
    object.getNetAddress(changedAt);
    ZynbusAddressImpl source = publisherAddress;
    source.setVD(changedAt.vd);
    source.setObject(changedAt.object);
    client->getProvider()->sendAttributes(source, subscriberAddress, list);
}

// ---- the registry

NetworkSubscriptionImpl::NetworkSubscriptionImpl(Vorn::DispatcherBase* dispatcher, Vorn::ZynInterface* zynInterface)
    : dispatcher(dispatcher), zynInterface(zynInterface)
{
}

NetworkSubscriptionImpl::~NetworkSubscriptionImpl()
{
    std::list<std::shared_ptr<SubscriptionCallback>> gone;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& callback : callbacks) {
            dispatcher->removeHandlers(callback.get(), true);
            detach(*callback);
        }
        gone.swap(callbacks);
    }
}

void NetworkSubscriptionImpl::detach(SubscriptionCallback& callback)
{
    if (!callback.hasPO())
        return;
    try {
        zynInterface->removePOCallback(
            Vorn::LocalObjectAddress(callback.publisherAddress.getVD(), callback.publisherAddress.getObject()),
            &callback, Vorn::Admin);
    } catch (const std::exception&) {
        // The object went away meanwhile.
    }
}

void NetworkSubscriptionImpl::addCallback(const ZynbusAddress& publisher,
                                          const std::shared_ptr<SubscriptionCallback>& callback)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        callbacks.push_back(callback);
    }
    zynInterface->addPOCallback(Vorn::LocalObjectAddress(publisher.getVD(), publisher.getObject()), callback.get(),
                                Vorn::Admin);
}

bool NetworkSubscriptionImpl::callbackExists(const ZynbusAddress& publisher, const unsigned short& publisherSvId,
                                             const ZynbusAddress& subscriber, const unsigned short& subscriberSvId,
                                             unsigned short rate)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& c : callbacks)
        if (c->kind != SubscriptionCallback::Object && sameNode(c->subscriberAddress, subscriber) &&
            c->publisherAddress == publisher && c->subscriberSvId == subscriberSvId &&
            c->publisherSvId == publisherSvId && c->rate == rate)
            return true;
    return false;
}

bool NetworkSubscriptionImpl::callbackExists(const ZynbusAddress& publisher, const unsigned short& publisherSvId,
                                             const ZynbusAddress& subscriber, const unsigned short& subscriberSvId)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& c : callbacks)
        if (c->kind != SubscriptionCallback::Object && sameNode(c->subscriberAddress, subscriber) &&
            c->publisherAddress == publisher && c->subscriberSvId == subscriberSvId &&
            c->publisherSvId == publisherSvId)
            return true;
    return false;
}

bool NetworkSubscriptionImpl::callbackExists(const ZynbusAddress& publisher, const ZynbusAddress& subscriber,
                                             ChangeType changeType)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& c : callbacks)
        if (c->kind == SubscriptionCallback::Object && c->changeType == changeType &&
            sameNode(c->subscriberAddress, subscriber) && c->publisherAddress == publisher)
            return true;
    return false;
}

void NetworkSubscriptionImpl::removeCallback(const ZynbusAddress& publisher, unsigned short publisherSvId,
                                             const ZynbusAddress& subscriber, unsigned short subscriberSvId)
{
    std::shared_ptr<SubscriptionCallback> gone;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
        const auto& c = *it;
        if (c->kind != SubscriptionCallback::Object && sameNode(c->subscriberAddress, subscriber) &&
            c->publisherAddress == publisher && c->publisherSvId == publisherSvId &&
            c->subscriberSvId == subscriberSvId) {
            gone = c;
            dispatcher->removeHandlers(c.get(), true);
            detach(*c);
            callbacks.erase(it);
            return;
        }
    }
}

void NetworkSubscriptionImpl::removeCallback(const ZynbusAddress& publisher, const ZynbusAddress& subscriber,
                                             ChangeType changeType)
{
    std::shared_ptr<SubscriptionCallback> gone;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
        const auto& c = *it;
        if (c->kind == SubscriptionCallback::Object && c->changeType == changeType &&
            sameNode(c->subscriberAddress, subscriber) && c->publisherAddress == publisher) {
            gone = c;
            detach(*c);
            dispatcher->removeHandlers(c.get(), true);
            callbacks.erase(it);
            return;
        }
    }
}

void NetworkSubscriptionImpl::removeCallbacksForSubscriber(const ZynbusAddress& subscriber)
{
    std::list<std::shared_ptr<SubscriptionCallback>> gone;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = callbacks.begin(); it != callbacks.end();) {
        if (sameNode((*it)->subscriberAddress, subscriber)) {
            dispatcher->removeHandlers(it->get(), true);
            detach(**it);
            gone.push_back(*it);
            it = callbacks.erase(it);
        } else {
            ++it;
        }
    }
}

void NetworkSubscriptionImpl::destroyCallback(Vorn::ObjectCallback* callback)
{
    std::shared_ptr<SubscriptionCallback> gone;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = callbacks.begin(); it != callbacks.end(); ++it)
        if (it->get() == callback) {
            gone = *it;
            dispatcher->removeHandlers(callback, true);
            callbacks.erase(it);
            return;
        }
}
