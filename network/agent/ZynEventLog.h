// The device's persistent event log: each event becomes one entry stored as Event XML in a
// ring of 1000 named blocks ("Event." and the slot) of a block store, with the slot of the
// newest entry in "EventLogLastEventNumber". New entries are pushed at once to the peers
// that subscribed to their category, and the stored entries are sent to a peer that asks
// for the log. The log talks to the network through the device agent's provider, or the
// controller's, whichever is attached. Everything runs on the dispatcher thread.
#pragma once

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
    // say): each code is stored as repeatAdmitted() lets it.
    void reportControlNetworkEvent(unsigned short code, EventPriority priority, const zynbuslibrary::STRING& info,
                                   const zynbuslibrary::BLOCK* additional);

    // Events that someone outside the unit can make it report without end reach the flash
    // a bounded number of times: each event id of a category REPEATS times a period, begun
    // with the first of them; the rest are counted, and the next one stored carries their
    // count at the end of its text. Whether this one is stored; `info` gets the count.
    static constexpr unsigned int REPEATS = 10;
    static constexpr std::chrono::seconds REPEAT_PERIOD { 60 };
    bool repeatAdmitted(unsigned int category, unsigned short eventId, zynbuslibrary::STRING& info);
    // The events held back so far.
    unsigned long repeatsHeld() const { return held; }
    using Clock = std::chrono::steady_clock;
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

    struct Repeats {
        Clock::time_point at;   // the first stored in the current period
        unsigned int stored = 0; // stored in the current period
        unsigned int since = 0;  // held back since the last one stored
    };
    // Event ids are the code's own, not a peer's: the table stays small.
    std::map<std::pair<unsigned int, unsigned short>, Repeats> repeats;
    unsigned long held = 0;
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
};
