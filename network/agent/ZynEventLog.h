// The device's persistent event log: each event becomes one entry stored as Event XML in a
// ring of 1000 named blocks ("Event." and the slot) of a block store, with the slot of the
// newest entry in "EventLogLastEventNumber". New entries are pushed at once to the peers
// that subscribed to their category, and the stored entries are sent to a peer that asks
// for the log. The log talks to the network through the device agent's provider, or the
// controller's, whichever is attached. Everything runs on the dispatcher thread.
#pragma once

#include "network/agent/OutsideEventBound.h"
#include "network/messages/EventLogInfo.h"
#include "network/messages/ZynbusAddress.h"

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace Vorn {
class DataBlockProvider;
}
class ZynClientObject;
class ZynBusController;

class ZynEventLog {
public:
    enum EventPriority : unsigned char { Priority0 = 0, Priority1 = 1, Priority2 = 2 };
    // The agent's control-network error codes (the event ids of category 4).
    enum ZynbusErrorCode : unsigned short {
        MissingObject = 4,
        MissingStateVariable = 5,
        MissingAttribute = 13,
        AddressClash = 15,
        LibraryError = 0x8000,
        Reconfigure = 0x8001,
        ResetReboot = 0x8002,
    };

    static constexpr unsigned int kCapacity = 1000;
    static const char* const strEVENTLOG_LAST_EVENT; // "EventLogLastEventNumber"

    explicit ZynEventLog(Vorn::DataBlockProvider& store);
    ZynEventLog(ZynClientObject* client, Vorn::DataBlockProvider& store);
    ZynEventLog(ZynBusController* controller, Vorn::DataBlockProvider& store);
    virtual ~ZynEventLog();
    ZynEventLog(const ZynEventLog&) = delete;
    ZynEventLog& operator=(const ZynEventLog&) = delete;

    void setZynBusClient(ZynClientObject* client);
    void setZynBusController(ZynBusController* controller);

    void reportEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                     const zynbuslibrary::STRING& info, const zynbuslibrary::BLOCK* additional);
    void reportExceptionEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                              const std::exception& error, const zynbuslibrary::BLOCK* additional);
    void reportApplicationEvent(unsigned short eventId, EventPriority priority, const zynbuslibrary::STRING& info,
                                const zynbuslibrary::BLOCK* additional);
    // A peer's message can make these again and again (a state variable that does not exist,
    // say): each is stored as outsideAdmitted() lets it.
    void reportControlNetworkEvent(unsigned short code, EventPriority priority, const zynbuslibrary::STRING& info,
                                   const zynbuslibrary::BLOCK* additional);

    // Events that someone outside the unit can make it report without end share one bound,
    // whatever their category and id (OutsideEventBound): at most a quarter of the log's room
    // within any two days. Whether this one is stored; when it is and others were held back
    // since the last one stored, `info` ends with their count.
    bool outsideAdmitted(zynbuslibrary::STRING& info);
    // The events held back so far.
    unsigned long outsideHeld() const { return outside.held(); }
    using Clock = OutsideEventBound::Clock;
    // The time the bound reads (tests give their own).
    void setClock(std::function<Clock::time_point()> now) { clock = std::move(now); }

    // Sends every stored entry to the requester, one reply per entry, in slot order.
    void eventLogRequested(const zynbuslibrary::ZynbusAddress& requester);
    // Stores an entry received from a peer; only with a controller attached.
    virtual void eventLogReceived(const char* eventXml);
    virtual void eventLogSubscribeReceived(const zynbuslibrary::ZynbusAddress& subscriber,
                                           zynbuslibrary::Category category, unsigned short value);
    virtual void eventLogUnSubscribeReceived(const zynbuslibrary::ZynbusAddress& subscriber,
                                             zynbuslibrary::Category category);
    void removeSubscription(unsigned short node);

    // Through the controller when one is attached, else nothing.
    void sendRequestEventLog(unsigned short node);
    void sendSubscribeEventLog(unsigned short node, unsigned int category);
    void sendUnSubscribeEventLog(unsigned short node, unsigned int category);

    unsigned short getNodeAddress() const { return nodeAddress; }
    // The node address written into every stored entry.
    void setNodeAddress(unsigned short address) { nodeAddress = address; }
    const std::map<unsigned short, zynbuslibrary::Category>& getSubscriptions() const { return subscriptions; }

    // The entry of one stored Event element, or false when the text holds none.
    static bool parseEvent(const std::string& text, zynbuslibrary::EventLogInfo& entry);

private:
    void send(const zynbuslibrary::ZynbusAddress& peer, const zynbuslibrary::EventLogInfoList& entries);
    // The slot of the next entry, from the last-number block or the counter in memory.
    unsigned int readLastNumber(bool& found);

    ZynBusController* controller = nullptr;
    ZynClientObject* client = nullptr;
    unsigned short nodeAddress = 0;
    std::map<unsigned short, zynbuslibrary::Category> subscriptions;
    Vorn::DataBlockProvider& store;
    unsigned int capacity = kCapacity;

    static unsigned int s_sequenceNumber;

    OutsideEventBound outside { kCapacity };
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
};
