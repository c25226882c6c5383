#include "network/agent/ZynEventLog.h"

#include "framework/storage/Storage.h"
#include "framework/xml/Ticpp.h"
#include "network/agent/ZynBusController.h"
#include "network/agent/ZynClientObject.h"

#include <tinyxml.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

using namespace zynbuslibrary;

const char* const ZynEventLog::strEVENTLOG_LAST_EVENT = "EventLogLastEventNumber";
unsigned int ZynEventLog::s_sequenceNumber = 0;

namespace {

// Local date "YYYY-MM-DD" and time "HH:MM:SS" of now, to the second.
void timeStamp(std::string& date, std::string& time)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string text = buffer;
    const std::size_t t = text.find('T');
    if (t == std::string::npos)
        return;
    date = text.substr(0, t);
    time = text.substr(t + 1);
}

// An unsigned number as strtoul with base 0 reads it.
unsigned long number(const char* text)
{
    return text ? std::strtoul(text, nullptr, 0) : 0;
}

std::string slotBlock(unsigned int slot)
{
    return "Event." + std::to_string(slot);
}

} // namespace

ZynEventLog::ZynEventLog(Vorn::DataBlockProvider& store) : store(store) {}

ZynEventLog::ZynEventLog(ZynClientObject* client, Vorn::DataBlockProvider& store) : store(store)
{
    setZynBusClient(client);
}

ZynEventLog::ZynEventLog(ZynBusController* controller, Vorn::DataBlockProvider& store) : store(store)
{
    setZynBusController(controller);
}

ZynEventLog::~ZynEventLog()
{
    subscriptions.clear();
}

void ZynEventLog::setZynBusClient(ZynClientObject* agent)
{
    client = agent;
    if (agent)
        nodeAddress = agent->getNodeAddress();
}

void ZynEventLog::setZynBusController(ZynBusController* partner)
{
    controller = partner;
    if (partner)
        nodeAddress = partner->getNodeAddress();
}

unsigned int ZynEventLog::readLastNumber(bool& found)
{
    std::string last;
    found = store.getBlockAsString(strEVENTLOG_LAST_EVENT, last) && !last.empty();
    return found ? static_cast<unsigned int>(number(last.c_str())) : s_sequenceNumber;
}

void ZynEventLog::reportEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                              const STRING& info, const BLOCK* additional)
{
    std::string date;
    std::string time;
    timeStamp(date, time);

    bool found = false;
    const unsigned int last = readLastNumber(found);
    if (found)
        s_sequenceNumber = last;
    const unsigned int sequence = ++s_sequenceNumber;
    const unsigned int slot = sequence % capacity;

    EventLogInfoList list;
    list.append(new EventLogInfo(category, eventId, static_cast<unsigned char>(priority), sequence, STRING(time),
                                 STRING(date), info, additional ? *additional : BLOCK()));
    std::ostringstream xml;
    list.getObjectAt(0)->getEventAsXml(nodeAddress, xml);
    if (store.setBlockFromString(slotBlock(slot), xml.str()))
        store.setBlockFromString(strEVENTLOG_LAST_EVENT, std::to_string(slot));

    for (const auto& subscriber : subscriptions)
        if (subscriber.second & category)
            send(ZynbusAddressImpl(subscriber.first, 0, 0), list);
}

void ZynEventLog::reportExceptionEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                                       const std::exception& error, const BLOCK* additional)
{
    reportEvent(category, eventId, priority, STRING(error.what()), additional);
}

void ZynEventLog::reportApplicationEvent(unsigned short eventId, EventPriority priority, const STRING& info,
                                         const BLOCK* additional)
{
    reportEvent(1, eventId, priority, info, additional);
}

void ZynEventLog::reportControlNetworkEvent(unsigned short code, EventPriority priority, const STRING& info,
                                            const BLOCK* additional)
{
    STRING text = info;
    if (outsideAdmitted(text))
        reportEvent(4, code, priority, text, additional);
}

bool ZynEventLog::outsideAdmitted(STRING& info)
{
    unsigned long before = 0;
    if (!outside.admit(clock(), before))
        return false;
    if (before > 0) {
        std::string text = info;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        info = STRING(text + " (" + std::to_string(before) + " more since the last entry)");
    }
    return true;
}

bool ZynEventLog::parseEvent(const std::string& text, EventLogInfo& entry)
{
    TiXmlDocument document;
    ticpp::parseText(document, text);
    if (document.Error())
        return false;
    const TiXmlElement* event = document.FirstChildElement("Event");
    if (!event)
        return false;
    auto attribute = [event](const char* name) {
        const char* value = event->Attribute(name);
        return value ? std::string(value) : std::string();
    };
    std::vector<unsigned char> bytes;
    std::istringstream additional(attribute("Additional"));
    long long value;
    while (additional >> value)
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    entry = EventLogInfo(static_cast<unsigned short>(number(event->Attribute("Category"))),
                         static_cast<unsigned short>(number(event->Attribute("ID"))),
                         static_cast<unsigned char>(number(event->Attribute("Priority"))),
                         static_cast<unsigned int>(number(event->Attribute("Sequence"))), STRING(attribute("Time")),
                         STRING(attribute("Date")), STRING(attribute("Info")), BLOCK(bytes));
    return true;
}

void ZynEventLog::eventLogRequested(const ZynbusAddress& requester)
{
    for (unsigned int slot = 0; slot < capacity; ++slot) {
        std::string text;
        if (!store.getBlockAsString(slotBlock(slot), text) || text.empty())
            continue;
        EventLogInfo entry;
        if (!parseEvent(text, entry))
            continue;
        EventLogInfoList list;
        list.add(entry);
        send(requester, list);
    }
}

void ZynEventLog::eventLogReceived(const char* eventXml)
{
    if (!controller || !eventXml)
        return;
    bool found = false;
    const unsigned int last = readLastNumber(found);
    if (found)
        s_sequenceNumber = last + 1;
    const unsigned int slot = s_sequenceNumber % capacity;
    if (store.setBlockFromString(slotBlock(slot), eventXml))
        store.setBlockFromString(strEVENTLOG_LAST_EVENT, std::to_string(slot));
}

void ZynEventLog::eventLogSubscribeReceived(const ZynbusAddress& subscriber, Category category, unsigned short)
{
    subscriptions[subscriber.getNode()] |= category;
}

void ZynEventLog::eventLogUnSubscribeReceived(const ZynbusAddress& subscriber, Category category)
{
    auto found = subscriptions.find(subscriber.getNode());
    if (found == subscriptions.end())
        return;
    found->second &= ~category;
    if (found->second == 0)
        subscriptions.erase(found);
}

void ZynEventLog::removeSubscription(unsigned short node)
{
    subscriptions.erase(node);
}

void ZynEventLog::sendRequestEventLog(unsigned short node)
{
    if (controller)
        controller->sendRequestEventLog(node);
}

void ZynEventLog::sendSubscribeEventLog(unsigned short node, unsigned int category)
{
    if (controller)
        controller->sendSubscribeEventLog(node, category);
}

void ZynEventLog::sendUnSubscribeEventLog(unsigned short node, unsigned int category)
{
    if (controller)
        controller->sendUnSubscribeEventLog(node, category);
}

void ZynEventLog::send(const ZynbusAddress& peer, const EventLogInfoList& entries)
{
    if (controller && controller->sendRequestEventLogInfo(peer, entries))
        return;
    if (client && client->getProvider())
        client->getProvider()->sendRequestEventLogInfo(peer, entries);
}
