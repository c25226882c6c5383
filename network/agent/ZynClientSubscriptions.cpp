// The agent's subscription requests, initial values and the 200 ms subscription tick.
#include "network/agent/NetworkSubscription.h"
#include "network/agent/OneShotSensorSvReadCallbacks.h"
#include "network/agent/ZynClientObject.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/messages/NetworkException.h"

#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/objects/ZynInterface.h"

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

std::string where(const ZynbusAddress& publisher, unsigned short svId)
{
    std::ostringstream out;
    out << static_cast<int>(publisher.getVD()) << ":" << publisher.getObject() << ":ID " << svId;
    return out.str();
}

} // namespace

bool ZynClientObject::subscribedSv(const ZynbusAddress& publisher, unsigned short publisherSvId, bool& sensor)
{
    try {
        sensor = zynInterface->isSVSensor(Vorn::LocalSVAddress(publisher.getVD(), publisher.getObject(), publisherSvId),
                                          Vorn::Admin);
        return true;
    } catch (...) {
        const std::string message = "Subscription to Unknown SV, " + where(publisher, publisherSvId) + "\n";
        report(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2, message);
        repeatedTrace(std::string(), "%s", message.c_str());
        return false;
    }
}

void ZynClientObject::sendInitialValue(const ZynbusAddress& publisher, unsigned short publisherSvId,
                                       const ZynbusAddress& subscriber, bool percent)
{
    if (!provider)
        return;
    const Vorn::LocalSVAddress address(publisher.getVD(), publisher.getObject(), publisherSvId);
    if (percent) {
        provider->setSVValuePercent(publisher, subscriber, publisherSvId,
                                    ZynConversionUtils::toPercentWord(
                                        zynInterface->getSVValueAsNormalized(address, Vorn::Admin)));
        return;
    }
    sendValue(zynInterface->getSVValueAsZynValue(address, Vorn::Admin), address,
              [&](DataType type, const auto& v) { provider->setSVValue(publisher, subscriber, publisherSvId, type, v); });
}

void ZynClientObject::svSubscriptionReceived(const ZynbusAddress& publisher, unsigned short publisherSvId,
                                             const ZynbusAddress& subscriber, unsigned short subscriberSvId,
                                             unsigned short rate, bool percent)
{
    repeatedTrace(std::string(), "MULTISVSUBSCRIBE %s SV %u --> %s SV %u @%ums%s\n", text(publisher).c_str(),
               static_cast<unsigned int>(publisherSvId), text(subscriber).c_str(),
               static_cast<unsigned int>(subscriberSvId), static_cast<unsigned int>(rate),
               percent ? ", PERCENT SUBSCRIPTION" : "");
    if (!subscriptions)
        return;
    bool sensor = false;
    if (!subscribedSv(publisher, publisherSvId, sensor))
        return;
    if (rate != 0) {
        if (!sensor) {
            report(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2,
                   "Sensor subscription to non-sensor SV : " + where(publisher, publisherSvId) + "\n");
            return;
        }
        if (!subscriptions->callbackExists(publisher, publisherSvId, subscriber, subscriberSvId, rate))
            subscriptions->addCallback(publisher,
                                       std::make_shared<SubscriptionCallback>(subscriptions, this, publisher,
                                                                              publisherSvId, subscriber, subscriberSvId,
                                                                              rate, percent));
        return;
    }
    if (!subscriptions->callbackExists(publisher, publisherSvId, subscriber, subscriberSvId))
        subscriptions->addCallback(publisher, std::make_shared<SubscriptionCallback>(subscriptions, this, publisher,
                                                                                     publisherSvId, subscriber,
                                                                                     subscriberSvId, percent));
    if (!sensor)
        sendInitialValue(publisher, publisherSvId, subscriber, percent);
}

void ZynClientObject::svStringSubscriptionReceived(const ZynbusAddress& publisher, unsigned short publisherSvId,
                                                   const ZynbusAddress& subscriber, unsigned short subscriberSvId)
{
    repeatedTrace(std::string(), "MULTISVSUBSCRIBESTRING %s SV %u --> %s SV %u\n", text(publisher).c_str(),
               static_cast<unsigned int>(publisherSvId), text(subscriber).c_str(),
               static_cast<unsigned int>(subscriberSvId));
    if (!subscriptions)
        return;
    bool sensor = false;
    if (!subscribedSv(publisher, publisherSvId, sensor))
        return;
    if (!subscriptions->callbackExists(publisher, publisherSvId, subscriber, subscriberSvId))
        subscriptions->addCallback(publisher, std::make_shared<SubscriptionCallback>(subscriptions, this, publisher,
                                                                                     publisherSvId, subscriber,
                                                                                     subscriberSvId, 1));
    if (!sensor && provider) {
        const Vorn::LocalSVAddress address(publisher.getVD(), publisher.getObject(), publisherSvId);
        const STRING value = zynInterface->getSVValueAsString(address, Vorn::Admin, Vorn::ControlLawStringFormat());
        provider->setSVValue(publisher, subscriber, publisherSvId, DT_STRING, ZynConversionUtils::utf8(value).c_str());
    }
}

void ZynClientObject::svSubscribeAllReceived(const ZynbusAddress& publisher, const ZynbusAddress& subscriber,
                                             ChangeType changeType, unsigned short rate, bool initialUpdate)
{
    std::ostringstream trace;
    trace << "SUBSCRIBE_ALL VD " << static_cast<int>(publisher.getVD()) << " OBJECT " << publisher.getObject()
          << "\n    " << ((changeType & 0x04) ? "Attribute changes  " : "") << ((changeType & 0x01) ? "SV changes  " : "");
    if (changeType & 0x02)
        trace << "Sensor changes  ( " << rate << " ms )";
    trace << "\n";
    repeatedTrace(std::string(), "%s", trace.str().c_str());
    if (!subscriptions)
        return;
    const Vorn::LocalObjectAddress object(publisher.getVD(), publisher.getObject());
    if (!zynInterface->poExists(object, Vorn::Admin)) {
        std::ostringstream message;
        message << "Subscription to Unknown VD or Object, " << static_cast<int>(publisher.getVD()) << ":"
                << publisher.getObject() << "\n";
        report(ZynEventLog::MissingObject, ZynEventLog::Priority2, message.str());
        repeatedTrace(std::string(), "%s", message.str().c_str());
        return;
    }
    addObjectSubscriptions(publisher, subscriber, object, changeType, rate, initialUpdate);
    if (initialUpdate)
        sendInitialSvValues(publisher, subscriber, object);
}

bool ZynClientObject::addObjectSubscriptions(const ZynbusAddressImpl& publisher, const ZynbusAddressImpl& subscriber,
                                             const Vorn::LocalObjectAddress&, ChangeType changeType,
                                             unsigned short rate, bool initialUpdate)
{
    if (subscriptions->callbackExists(publisher, subscriber, changeType))
        return false;
    subscriptions->addCallback(publisher,
                               std::make_shared<SubscriptionCallback>(subscriptions, this, publisher, subscriber,
                                                                      changeType, rate,
                                                                      static_cast<SubscriptionFlags>(initialUpdate ? 1 : 0)));
    return true;
}

void ZynClientObject::sendInitialSvValues(ZynbusAddressImpl publisher, ZynbusAddressImpl subscriber,
                                          Vorn::LocalObjectAddress object)
{
    repeatedTrace(std::string(), "Send Initial SV Values %s --> %s\n", text(publisher).c_str(), text(subscriber).c_str());
    std::vector<unsigned short> ids;
    zynInterface->getPOSVIds(object, ids, Vorn::Admin);
    if (!ids.empty() && provider) {
        ValueList list;
        for (unsigned short id : ids) {
            const Vorn::LocalSVAddress address(object.vd, object.object, id);
            if (zynInterface->isSVSensor(address, Vorn::Admin))
                continue;
            appendValue(list, id, zynInterface->getSVValueAsZynValue(address, Vorn::Admin), address);
        }
        provider->setSVValues(publisher, subscriber, list);
    }
    std::vector<unsigned int> children;
    zynInterface->getPOObjectIds(object, children, Vorn::Admin);
    for (unsigned int child : children) {
        if (child == 0)
            continue;
        Vorn::LocalObjectAddress childObject = object;
        childObject.object = child;
        ZynbusAddressImpl from = publisher, to = subscriber;
        from.setObject(child);
        to.setObject(child);
        sendInitialSvValues(from, to, childObject);
    }
}

void ZynClientObject::svUnSubscribeReceived(const ZynbusAddress& publisher, unsigned short publisherSvId,
                                            const ZynbusAddress& subscriber, unsigned short subscriberSvId)
{
    repeatedTrace(std::string(), "UNSUBSCRIBE SV %d OBJECT %u SV %u\n", static_cast<int>(publisher.getVD()), publisher.getObject(),
               static_cast<unsigned int>(publisherSvId));
    if (subscriptions)
        subscriptions->removeCallback(publisher, publisherSvId, subscriber, subscriberSvId);
}

void ZynClientObject::svUnSubscribeAllReceived(const ZynbusAddress& publisher, const ZynbusAddress& subscriber,
                                               ChangeType changeType)
{
    repeatedTrace(std::string(), "UNSUBSCRIBE_ALL VD %d OBJECT %u\n    %s%s%s\n", static_cast<int>(publisher.getVD()),
               publisher.getObject(), (changeType & 0x04) ? "Attributes  " : "", (changeType & 0x01) ? "SVs  " : "",
               (changeType & 0x02) ? "Sensors  " : "");
    removeSubscriptions(publisher, subscriber, changeType);
}

void ZynClientObject::removeSubscriptions(const ZynbusAddress& publisher, const ZynbusAddress& subscriber,
                                          ChangeType changeType)
{
    if (subscriptions)
        subscriptions->removeCallback(publisher, subscriber, changeType);
}

void ZynClientObject::nodeDisconnected(const ZynbusAddress& address)
{
    repeatedTrace("ZynClientObject::nodeDisconnected", "ZynClientObject::nodeDisconnected %u (0x%x)\n", static_cast<unsigned int>(address.getNode()),
               static_cast<unsigned int>(address.getNode()));
    if (subscriptions)
        subscriptions->removeCallbacksForSubscriber(address);
    if (sensorReads)
        sensorReads->removeCallbacksForNode(address);
    if (eventLog)
        eventLog->removeSubscription(address.getNode());
}

void ZynClientObject::subscriptionTimer()
{
    if (!started || !subscriptions)
        return;
    // Copied: a send may remove a subscription.
    const std::list<std::shared_ptr<SubscriptionCallback>> all = subscriptions->getCallbacks();
    for (const auto& s : all) {
        // Object subscriptions pack their SV changes whatever else they watch.
        if (!s->sensor || s->kind == SubscriptionCallback::Object)
            s->sendMultiObjectSVSet();
        if (!s->sensor || s->readPending)
            continue;
        if (s->countdown <= static_cast<int>(kTickPeriodMs)) {
            const Vorn::LocalObjectAddress object(s->publisherAddress.getVD(), s->publisherAddress.getObject());
            if (s->kind != SubscriptionCallback::Object) {
                const Vorn::LocalSVAddress address(object.vd, object.object, s->publisherSvId);
                if (zynInterface->svExists(address, Vorn::Admin)) {
                    s->readPending = true;
                    zynInterface->startSVSensorRead(address, Vorn::Admin);
                }
            } else {
                std::vector<unsigned short> sensors;
                zynInterface->getPOSensorSVIds(object, sensors, Vorn::Admin);
                if (!sensors.empty()) {
                    s->readPending = true;
                    for (unsigned short id : sensors)
                        zynInterface->startSVSensorRead(Vorn::LocalSVAddress(object.vd, object.object, id),
                                                        Vorn::Admin);
                }
            }
            s->countdown = s->rate;
        } else {
            s->countdown -= kTickPeriodMs;
        }
    }
}
