// The agent's core: lifecycle, threads, identity, locate and reset, lists, venue table,
// store, recall and the event log.
#include "network/agent/ZynClientObject.h"

#include "framework/objects/Device.h"
#include "framework/objects/ZynInterface.h"
#include "network/agent/NetworkSubscription.h"
#include "network/agent/OneShotSensorSvReadCallbacks.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/agent/ZynbusClientImpl.h"
#include "network/messages/NetworkException.h"
#include "network/transport/MessageHandler.h"

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

using namespace zynbuslibrary;

class ZynClientObject::ZynClientHandler : public Vorn::DispatchHandler {
public:
    enum Kind { SubscriptionTick = 0, Reconfigure = 1 };
    ZynClientHandler(ZynClientObject* owner, int kind) : owner(owner), kind(kind) {}
    void runHandler(Vorn::DispatcherBase*, bool removed) override
    {
        if (removed)
            return;
        if (kind == SubscriptionTick)
            owner->subscriptionTimer();
        else if (kind == Reconfigure)
            owner->onReconfigureEvent();
    }
    bool needsDelete() override { return true; }
    bool isOwnedBy(void* p) override { return p == owner; }

private:
    ZynClientObject* owner;
    int kind;
};

ZynClientObject::ZynClientObject(Vorn::ZynInterface* zynInterface, Vorn::DispatcherBase* dispatcher,
                                 ZynEventLog* eventLog, bool searchAllNodes)
    : zynInterface(zynInterface), dispatcher(dispatcher), eventLog(eventLog), searchAllNodes(searchAllNodes)
{
    nodeAddress = zynInterface->getNodeAddress();
    if (eventLog)
        eventLog->setZynBusClient(this);
    MessageHandler::setDispatcher(dispatcher);
}

ZynClientObject::~ZynClientObject()
{
    dispatcher->removeHandlers(this, true);
    stop();
    if (eventLog && eventLog->getNodeAddress() == nodeAddress)
        eventLog->setZynBusClient(nullptr);
}

void ZynClientObject::report(unsigned short code, ZynEventLog::EventPriority priority, const std::string& text) const
{
    if (eventLog)
        eventLog->reportControlNetworkEvent(code, priority, STRING(text), nullptr);
}

// ---- lifecycle

void ZynClientObject::start(bool dhcpOn, const unsigned char* macAddress, const char* ip, const char* mask,
                            const char* gatewayText, const char* serial)
{
    if (started)
        return;
    dhcp = dhcpOn;
    std::memcpy(mac, macAddress, sizeof mac);
    ipAddress = STRING(ip ? ip : "");
    subnetMask = STRING(mask ? mask : "");
    gateway = STRING(gatewayText ? gatewayText : "");
    serialNumber = STRING(serial ? serial : "");
    nodeAddress = zynInterface->getNodeAddress();
    if (eventLog)
        eventLog->setZynBusClient(this);
    const std::string ipText = ZynConversionUtils::utf8(ipAddress), maskText = ZynConversionUtils::utf8(subnetMask),
                      gatewayOut = ZynConversionUtils::utf8(gateway), serialText = ZynConversionUtils::utf8(serialNumber);
    startZynBus(dhcp != 0, mac, ipText.c_str(), maskText.c_str(), gatewayOut.c_str(), serialText.c_str());
    if (!client->isLibraryStarted()) {
        // The library has said why through the error sink; nothing runs without it.
        client->unsubscribeErrorHandler(this);
        stopZynBus();
        return;
    }
    client->subscribeEventLog(*this);
    client->subscribeProvider(*this);
    started = 1;
}

void ZynClientObject::startZynBus(bool dhcpOn, const unsigned char* macAddress, const char* ip, const char* mask,
                                  const char* gatewayText, const char* serial)
{
    std::ostringstream trace;
    trace << "ZynBus Stack Starting...\n\tDHCP        : " << (dhcpOn ? "ON\n" : "OFF\n") << "\tIP address  : " << ip
          << "\n\tSubnet mask : " << mask << "\n\tGateway     : " << gatewayText << "\n\tSerial      : " << serial
          << "\n";
    debugTrace("%s", trace.str().c_str());
    if (!client)
        client = new ZynbusClientImpl(searchAllNodes);
    client->subscribeErrorHandler(this);
    // The library reports a refused or failed start before it returns.
    startingLibrary = true;
    client->startLibrary(zynInterface->getNodeAddress(), dhcpOn, macAddress, ip, mask, gatewayText, serial);
    startingLibrary = false;
    attachServices();
}

void ZynClientObject::attachServices()
{
    provider = client->getProvider();
    subscriptions = new NetworkSubscriptionImpl(dispatcher, zynInterface);
    sensorReads = new OneShotSensorSvReadCallbacks(zynInterface, client->getLibrary()->getIoService(), dispatcher);
    timer = new Timer(client->getLibrary()->getIoService());
    timer->subscribe(this);
    timer->wait(kTickPeriodMs);
    timer->running = true;
}

void ZynClientObject::startDetached()
{
    if (started)
        return;
    nodeAddress = zynInterface->getNodeAddress();
    if (eventLog)
        eventLog->setZynBusClient(this);
    if (!client)
        client = new ZynbusClientImpl(searchAllNodes);
    client->subscribeErrorHandler(this);
    attachServices();
    client->subscribeEventLog(*this);
    client->subscribeProvider(*this);
    started = 1;
}

void ZynClientObject::stop()
{
    if (!started)
        return;
    client->unsubscribeErrorHandler(this);
    client->unsubscribeEventLog(*this);
    client->unsubscribeProvider(*this);
    stopZynBus();
}

void ZynClientObject::stopZynBus()
{
    debugTrace("ZynBus Stack Stopping...\n");
    if (client) {
        if (provider && client->isLibraryStarted()) {
            provider->sendOurGoodbyes();
            // The goodbyes leave before the library stops.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (timer->running) {
            timer->cancel();
            timer->running = false;
        }
        timer->unsubscribe(this);
        dispatcher->removeHandlers(subscriptions, true);
        client->stopLibrary();
        delete subscriptions;
        delete sensorReads;
        delete timer;
        delete client;
        provider = nullptr;
        client = nullptr;
        subscriptions = nullptr;
        sensorReads = nullptr;
        timer = nullptr;
    }
    started = 0;
}

void ZynClientObject::onTimeout(const Timer& expired)
{
    if (&expired == timer && started)
        dispatcher->post(new ZynClientHandler(this, ZynClientHandler::SubscriptionTick));
}

void ZynClientObject::onError(const char* text)
{
    const std::string message = text ? text : "";
    repeatedTrace(std::string(), "%s%s", message.c_str(), message.empty() || message.back() != '\n' ? "\n" : "");
    // The unit's own start is the unit's; a failure met while serving the network is an
    // outsider's, within their bound.
    const ZynEventLog::Cause cause = startingLibrary ? ZynEventLog::Cause::Unit : ZynEventLog::Cause::Outsider;
    // The network thread reports here too: the event log is touched on the dispatcher's.
    if (eventLog)
        dispatcher->postFunction(
            [this, message, cause] {
                eventLog->reportEvent(4, ZynEventLog::LibraryError, ZynEventLog::Priority0, STRING(message), nullptr,
                                      cause);
            },
            this);
}

// ---- identity, locate and reset

bool ZynClientObject::serialMatches(const BLOCK& serial) const
{
    return client && client->serialNumberMatchesHostNode(serial);
}

void ZynClientObject::requestAddressReceived(unsigned short node)
{
    repeatedTrace(std::string(), "requestAddressReceived( node = '%u')\n", static_cast<unsigned int>(node));
    if (node == nodeAddress && provider)
        provider->sendAddressUsed(node);
}

void ZynClientObject::addressUsedReceived(unsigned short node)
{
    repeatedTrace(std::string(), "addressUsedReceived( node = '%u')\n", static_cast<unsigned int>(node));
    if (node == nodeAddress)
        report(ZynEventLog::AddressClash, ZynEventLog::Priority2,
               "ZynBus node address clash with node " + std::to_string(node) + ".");
}

void ZynClientObject::setAddressReceived(const BLOCK& serial, unsigned short node, const unsigned char* macAddress,
                                         bool dhcpOn, const STRING& ip, const STRING& mask, const STRING& gatewayText)
{
    std::ostringstream trace;
    trace << "setAddressReceived :\n   Serial  ";
    bool first = true;
    for (unsigned char b : serial.getData()) {
        trace << (first ? "" : " ") << static_cast<unsigned int>(b);
        first = false;
    }
    trace << "\n   Node    " << node << "\n   MAC     " << std::hex;
    for (int i = 0; i < 6; ++i)
        trace << static_cast<unsigned int>(macAddress ? macAddress[i] : 0);
    trace << std::dec << "\n   DHCP    " << (dhcpOn ? 1 : 0) << "\n   IP      " << ZynConversionUtils::utf8(ip)
          << "\n   SUBNET  " << ZynConversionUtils::utf8(mask) << "\n   GATEWAY " << ZynConversionUtils::utf8(gatewayText)
          << "\n";
    repeatedTrace(std::string(), "%s", trace.str().c_str());
    if (!serialMatches(serial))
        return;
    bool changed = false;
    if (node >= 1 && node <= 65534 && node != zynInterface->getNodeAddress()) {
        nodeAddress = node;
        changed = true;
    }
    if ((dhcpOn ? 1 : 0) != dhcp) {
        dhcp = dhcpOn ? 1 : 0;
        changed = true;
    }
    const bool takeAddress = dhcpOn || !(ipAddress == STRING("0.0.0.0"));
    const bool takeMask = dhcpOn || !(ipAddress == STRING("0.0.0.0"));
    if (takeAddress && !(ip == ipAddress)) {
        ipAddress = ip;
        changed = true;
    }
    if (takeMask && !(mask == subnetMask)) {
        subnetMask = mask;
        changed = true;
    }
    if (!(gatewayText == gateway)) {
        gateway = gatewayText;
        changed = true;
    }
    if (changed) {
        if (provider)
            provider->sendOurGoodbyes();
        dispatcher->post(new ZynClientHandler(this, ZynClientHandler::Reconfigure));
    }
}

void ZynClientObject::dhcpServerDetected()
{
    if (!dhcp)
        return;
    if (provider)
        provider->sendOurGoodbyes();
    dispatcher->post(new ZynClientHandler(this, ZynClientHandler::Reconfigure));
}

void ZynClientObject::onReconfigureEvent()
{
    report(ZynEventLog::Reconfigure, ZynEventLog::Priority2,
           "Restarting ZynBus Network stack with new network parameters.");
    notifyNewNetworkSettings(nodeAddress, dhcp != 0, mac, ipAddress, subnetMask, gateway, serialNumber);
}

void ZynClientObject::notifyNewNetworkSettings(unsigned short, bool, const unsigned char*, const STRING&,
                                               const STRING&, const STRING&, const STRING&)
{
    repeatedTrace(std::string(), "Inform User : New network parameters !\n");
}

void ZynClientObject::locateReceived(const ZynbusAddress&, int time, const BLOCK& serial)
{
    repeatedTrace(std::string(), "locateReceived( time= %dms )\n", time);
    if (serialMatches(serial))
        zynInterface->getDevice().doLocate(static_cast<unsigned int>(time));
}

void ZynClientObject::resetReceived(const ZynbusAddress&, const BLOCK& serial)
{
    repeatedTrace(std::string(), "RESET received\n");
    if (!serialMatches(serial))
        return;
    if (provider)
        provider->sendOurGoodbyes();
    report(ZynEventLog::ResetReboot, ZynEventLog::Priority2, "Rebooting as a result of ZynBus RESET message reception.");
    zynInterface->getDevice().doReset();
}

// ---- lists

void ZynClientObject::virtualDevicesRequested(const ZynbusAddress& source) const
{
    std::ostringstream trace;
    trace << "Sending GetVDList[INFO] : ";
    std::vector<unsigned char> ids;
    zynInterface->getVDIds(ids, Vorn::Admin);
    if (ids.empty())
        return;
    std::vector<unsigned short> classIds;
    for (unsigned char vd : ids) {
        classIds.push_back(zynInterface->getVDClassId(vd));
        trace << " ID " << static_cast<unsigned int>(vd) << ", ClassId " << classIds.back() << " ";
    }
    trace << "\n";
    repeatedTrace(std::string(), "%s", trace.str().c_str());
    if (provider)
        provider->provideVirtualDevices(source, ids.data(), classIds.data(), static_cast<unsigned int>(ids.size()));
}

void ZynClientObject::objectsRequested(const ZynbusAddress& destination, const ZynbusAddress& source) const
{
    std::ostringstream trace;
    trace << "Sending GetObjectList[INFO] : ";
    const Vorn::LocalObjectAddress address(destination.getVD(), destination.getObject());
    std::vector<unsigned int> ids;
    try {
        zynInterface->getPOObjectIds(address, ids, Vorn::Admin);
    } catch (...) {
        std::ostringstream text;
        text << "VD does not exist, " << static_cast<unsigned int>(destination.getVD()) << ":"
             << destination.getObject() << "\n";
        report(ZynEventLog::MissingObject, ZynEventLog::Priority2, text.str());
        repeatedTrace(std::string(), "%s", text.str().c_str());
        return;
    }
    std::vector<unsigned short> classIds;
    for (unsigned int child : ids) {
        classIds.push_back(
            zynInterface->getPOObjectClassId(Vorn::LocalObjectAddress(destination.getVD(), child), Vorn::Admin));
        trace << " ID " << child << ", ClassId " << classIds.back() << " ";
    }
    if (ids.empty())
        return;
    trace << "\n";
    repeatedTrace(std::string(), "%s", trace.str().c_str());
    if (provider)
        provider->provideObjects(ZynbusAddressImpl(source.getNode(), destination.getVD(), 0), ids, classIds);
}

void ZynClientObject::svsRequested(const ZynbusAddress& destination, const ZynbusAddress& source) const
{
    std::ostringstream trace;
    trace << "Sending GetSVList[INFO] : ";
    const Vorn::LocalObjectAddress address(destination.getVD(), destination.getObject());
    std::vector<unsigned short> ids;
    try {
        zynInterface->getPOSVIds(address, ids, Vorn::Admin);
    } catch (...) {
        std::ostringstream text;
        text << "Object does not exist, " << static_cast<unsigned int>(destination.getVD()) << ":"
             << destination.getObject() << "\n";
        report(ZynEventLog::MissingObject, ZynEventLog::Priority2, text.str());
        repeatedTrace(std::string(), "%s", text.str().c_str());
        return;
    }
    std::vector<unsigned short> classIds;
    for (unsigned short id : ids) {
        classIds.push_back(zynInterface->getSvClassId(
            Vorn::LocalSVAddress(destination.getVD(), destination.getObject(), id), Vorn::Admin));
        trace << " ID " << id << ", ClassId " << classIds.back() << " ";
    }
    if (ids.empty())
        return;
    trace << "\n";
    repeatedTrace(std::string(), "%s", trace.str().c_str());
    if (provider)
        provider->provideSVs(ZynbusAddressImpl(source.getNode(), destination.getVD(), destination.getObject()), ids,
                             classIds);
}

// ---- venue table, store and recall

void ZynClientObject::getVenueTableMsgReceived(const ZynbusAddress& requester)
{
    repeatedTrace(std::string(), "GET VENUE TABLE\n");
    VenueTable table;
    ZynConversionUtils::convertVenueTable(zynInterface->getVenueTable(), table);
    if (provider)
        provider->provideVenueTable(requester, table);
}

void ZynClientObject::venueTableLocalAction(unsigned short venueRecallId, unsigned short localRecallId,
                                            unsigned char vdId, unsigned char actionType)
{
    repeatedTrace(std::string(), "VENUE RECALL %u, Local ID %u, VD %u Action %u\n", static_cast<unsigned int>(venueRecallId),
               static_cast<unsigned int>(localRecallId), static_cast<unsigned int>(vdId),
               static_cast<unsigned int>(actionType));
    zynInterface->storeVenueTableLocalAction(venueRecallId, localRecallId, vdId,
                                             static_cast<Vorn::LocalAction::LOCAL_ACTION_TYPE>(actionType));
}

void ZynClientObject::venueTableLocalAction(unsigned short venueRecallId, const STRING& localRecallText,
                                            unsigned char vdId, unsigned char actionType)
{
    const std::string text = ZynConversionUtils::utf8(localRecallText);
    repeatedTrace(std::string(), "VENUE RECALL %u, Local ID %s, VD %u Action %u\n", static_cast<unsigned int>(venueRecallId),
               text.c_str(), static_cast<unsigned int>(vdId), static_cast<unsigned int>(actionType));
    zynInterface->storeVenueTableLocalAction(venueRecallId, localRecallText, vdId,
                                             static_cast<Vorn::LocalAction::LOCAL_ACTION_TYPE>(actionType));
}

void ZynClientObject::storeMsgReceived(unsigned short number, unsigned char actionType)
{
    repeatedTrace(std::string(), "STORE %u, Action %u\n", static_cast<unsigned int>(number), static_cast<unsigned int>(actionType));
    zynInterface->getDevice().storeAction(number, static_cast<Vorn::LocalAction::LOCAL_ACTION_TYPE>(actionType));
}

void ZynClientObject::recallMsgReceived(unsigned short number, unsigned char actionType)
{
    repeatedTrace(std::string(), "RECALL %u, Action %u\n", static_cast<unsigned int>(number), static_cast<unsigned int>(actionType));
    zynInterface->getDevice().recallAction(number, static_cast<Vorn::LocalAction::LOCAL_ACTION_TYPE>(actionType));
}

// ---- event log

void ZynClientObject::eventLogSubscribeReceived(const ZynbusAddress& requester, Category mask, unsigned short value)
{
    if (eventLog)
        eventLog->eventLogSubscribeReceived(requester, mask, value);
}

void ZynClientObject::eventLogUnSubscribeReceived(const ZynbusAddress& requester, Category mask)
{
    if (eventLog)
        eventLog->eventLogUnSubscribeReceived(requester, mask);
}

void ZynClientObject::eventLogRequested(const ZynbusAddress& requester)
{
    if (eventLog)
        eventLog->eventLogRequested(requester);
}

void ZynClientObject::eventLogReceived(const char* eventXml)
{
    // Stored only by a log with a controller: entries nobody asked for are not kept.
    if (eventLog)
        eventLog->eventLogReceived(eventXml);
}
