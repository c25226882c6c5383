#include "network/agent/ZynEventLog.h"

#include "framework/storage/Storage.h"
#include "framework/xml/Ticpp.h"
#include "network/agent/ZynBusController.h"
#include "network/agent/ZynClientObject.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sstream>

using namespace zynbuslibrary;

const char* const ZynEventLog::strEVENTLOG_LAST_EVENT = "EventLogLastEventNumber";
unsigned int ZynEventLog::s_sequenceNumber = 0;

namespace {

// Local date "YYYY-MM-DD" and time "HH:MM:SS" of `now`, to the second.
void timeStamp(std::time_t now, std::string& date, std::string& time)
{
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
                              const STRING& info, const BLOCK* additional, Cause cause)
{
    STRING text = info;
    const bool kept = admitted(cause, eventId, text);
    // One held back that no subscriber is told of leaves no trace: the store is not even
    // read, so that a flood of outsiders' events costs the thread next to nothing.
    if (!kept && std::none_of(subscriptions.begin(), subscriptions.end(),
                              [&](const auto& subscriber) { return (subscriber.second & category) != 0; }))
        return;
    std::string date;
    std::string time;
    timeStamp(wallClock(), date, time);
    EventRetention& slots = retention();
    const EventRetention::Kind kind =
        cause == Cause::Unit || cause == Cause::User ? EventRetention::Own : EventRetention::Outsider;

    bool found = false;
    const unsigned int last = readLastNumber(found);
    if (found)
        s_sequenceNumber = last;
    const EventRetention::Place place = slots.place(kind, s_sequenceNumber);
    // One held back is told with the number of the newest entry stored before it.
    const unsigned int sequence = kept ? place.sequence : slots.newest(s_sequenceNumber);
    if (kept && place.next)
        s_sequenceNumber = place.sequence;

    EventLogInfoList list;
    list.append(new EventLogInfo(category, eventId, static_cast<unsigned char>(priority), sequence, STRING(time),
                                 STRING(date), text, additional ? *additional : BLOCK()));
    if (kept) {
        std::ostringstream xml;
        list.getObjectAt(0)->getEventAsXml(nodeAddress, xml);
        // The entry and the last number reach the store together: one write of the flash.
        const bool grouped = store.beginTransaction();
        bool written = store.setBlockFromString(slotBlock(place.slot), xml.str());
        if (written && place.next)
            store.setBlockFromString(strEVENTLOG_LAST_EVENT, std::to_string(place.slot));
        if (grouped && !store.commitTransaction())
            written = false;
        if (written)
            slots.stored(place, kind);
    }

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
    const Cause cause = code == ResetReboot ? Cause::Unit : code == Reconfigure ? Cause::Peer : Cause::Outsider;
    reportEvent(4, code, priority, info, additional, cause);
}

bool ZynEventLog::admitted(Cause cause, unsigned short eventId, STRING& info)
{
    if (cause == Cause::Unit || cause == Cause::User)
        return true;
    EventBound& bound =
        cause == Cause::Outsider ? outside : peers.try_emplace(eventId, kPeerBurst, kPeerRefill).first->second;
    unsigned long before = 0;
    if (!bound.admit(clock(), before))
        return false;
    if (before > 0) {
        std::string text = info;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        info = STRING(text + " (" + std::to_string(before) + " more since the last entry)");
    }
    return true;
}

unsigned long ZynEventLog::held() const
{
    unsigned long total = outside.held();
    for (const auto& peer : peers)
        total += peer.second.held();
    return total;
}

EventRetention& ZynEventLog::retention()
{
    if (ring)
        return *ring;
    ring = std::make_unique<EventRetention>(capacity, kOutsiderShare);
    // The share's entries already stored, oldest first: by date and time, which go on where
    // the numbers begin again (an entry of the share may outlive many rounds of the others'
    // numbers), then by how far their number lies behind the newest (those that took an
    // oldest one's slot carry the number of the newest entry of their moment), then by slot.
    std::string lastText;
    const unsigned int last =
        store.getBlockAsString(strEVENTLOG_LAST_EVENT, lastText) ? static_cast<unsigned int>(number(lastText.c_str())) : 0;
    struct Held {
        std::string when;
        unsigned int behind;
        unsigned int slot;
    };
    std::vector<Held> outsiders;
    for (unsigned int slot = 0; slot < capacity; ++slot) {
        std::string text;
        EventLogInfo entry;
        if (!store.getBlockAsString(slotBlock(slot), text) || !parseEvent(text, entry))
            continue;
        if (!inShare(entry, slot)) {
            ring->holds(slot, EventRetention::Own);
            continue;
        }
        const unsigned int behind = (last % capacity + capacity - entry.getSequence() % capacity) % capacity;
        outsiders.push_back({ std::string(entry.getDate()) + " " + std::string(entry.getTime()), behind, slot });
    }
    std::sort(outsiders.begin(), outsiders.end(), [](const Held& a, const Held& b) {
        if (a.when != b.when)
            return a.when < b.when;
        if (a.behind != b.behind)
            return a.behind > b.behind;
        return a.slot < b.slot;
    });
    for (const Held& held : outsiders)
        ring->holds(held.slot, EventRetention::Outsider);
    return *ring;
}

bool ZynEventLog::inShare(const EventLogInfo& entry, unsigned int slot) const
{
    // Which cause made a stored entry is not written. One whose number is not its slot's took
    // an older entry's slot, which only the share's entries do. Of the others, the events
    // only a message from outside makes (a missing object, state variable or attribute, an
    // address clash) and new network settings are the share's; any other, the entries that
    // only the unit and its users make and those the entry does not tell whose they are (a
    // configuration switch, a library error), is kept as the unit's own until the ring
    // passes it.
    if (entry.getSequence() % capacity != slot)
        return true;
    if ((entry.getCategory() & 0xFFFF) != 4)
        return false;
    switch (entry.getEventId()) {
    case MissingObject:
    case MissingStateVariable:
    case MissingAttribute:
    case AddressClash:
    case Reconfigure:
        return true;
    default:
        return false;
    }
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
    if (store.setBlockFromString(slotBlock(slot), eventXml)) {
        store.setBlockFromString(strEVENTLOG_LAST_EVENT, std::to_string(slot));
        retention().stored({ slot, s_sequenceNumber, true }, EventRetention::Own);
    }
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
