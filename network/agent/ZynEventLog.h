// The device's persistent event log: each event becomes one entry stored as Event XML in a
// ring of 1000 named blocks ("Event." and the slot) of a block store, with the slot of the
// newest entry in "EventLogLastEventNumber". Every event is pushed at once to the peers that
// subscribed to its category, and the stored entries are sent to a peer that asks for the
// log. The log talks to the network through the device agent's provider, or the
// controller's, whichever is attached. Everything runs on the dispatcher thread.
//
// What reaches the flash goes by whose event it is (Cause): the unit's own and its users'
// entries are stored always; a peer's switches and network changes within a bound of each
// event id, the other events a message from outside can make within one bound for them all.
// Those two live in a share of the ring of their own (EventRetention), so they never push
// the others out: a peer's switch may come from one datagram of no session, again and again,
// and bounded only per id it would, over hours, push the unit's own history out. Under an
// outsiders' flood the share holds its newest entries, a peer's among them.
#pragma once

#include "network/agent/EventBound.h"
#include "network/agent/EventRetention.h"
#include "network/messages/EventLogInfo.h"
#include "network/messages/ZynbusAddress.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <memory>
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

    // Whose an event is.
    enum class Cause : unsigned char {
        Unit,     // what the unit does itself: its boot, faults, own switches, a reset, the
                  // library errors of its own start
        User,     // what a logged-in user or the front panel asks for
        Peer,     // a switch or new network settings a control-network peer asks for
        Outsider, // what any message from outside can make without end: a missing state
                  // variable, object or attribute, an address clash, a library error met
                  // while serving the network
    };

    static constexpr unsigned int kCapacity = 1000;
    // The most slots the peers' and outsiders' entries take together.
    static constexpr unsigned int kOutsiderShare = kCapacity / 4;
    // Outsiders' entries reach the flash 30 at once (a peer exploring the unit makes a few
    // dozen), then one a second: an entry costs the flash some 40 kB of page writes, so a
    // minute of a flood writes some 4 MB. A peer's switches and network changes 4 at once of
    // each id, then one a minute: a peer switching without end writes some 80 kB a minute.
    static constexpr unsigned int kOutsiderBurst = 30;
    static constexpr std::chrono::seconds kOutsiderRefill { 1 };
    static constexpr unsigned int kPeerBurst = 4;
    static constexpr std::chrono::seconds kPeerRefill { 60 };
    static const char* const strEVENTLOG_LAST_EVENT; // "EventLogLastEventNumber"

    explicit ZynEventLog(Vorn::DataBlockProvider& store);
    ZynEventLog(ZynClientObject* client, Vorn::DataBlockProvider& store);
    ZynEventLog(ZynBusController* controller, Vorn::DataBlockProvider& store);
    virtual ~ZynEventLog();
    ZynEventLog(const ZynEventLog&) = delete;
    ZynEventLog& operator=(const ZynEventLog&) = delete;

    void setZynBusClient(ZynClientObject* client);
    void setZynBusController(ZynBusController* controller);

    // Pushes the entry to the subscribers of its category and stores it as its cause lets it;
    // an entry stored after others of its bound were held back ends with their count.
    void reportEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                     const zynbuslibrary::STRING& info, const zynbuslibrary::BLOCK* additional,
                     Cause cause = Cause::Unit);
    void reportExceptionEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                              const std::exception& error, const zynbuslibrary::BLOCK* additional);
    void reportApplicationEvent(unsigned short eventId, EventPriority priority, const zynbuslibrary::STRING& info,
                                const zynbuslibrary::BLOCK* additional);
    // Category 4 with the code as event id: a reset the unit's own, new network settings a
    // peer's, anything else an outsider's (the agent tells its own start's library errors
    // itself, with reportEvent).
    void reportControlNetworkEvent(unsigned short code, EventPriority priority, const zynbuslibrary::STRING& info,
                                   const zynbuslibrary::BLOCK* additional);

    // The events held back from the flash so far.
    unsigned long held() const;
    using Clock = EventBound::Clock;
    // The time the bounds read (tests give their own).
    void setClock(std::function<Clock::time_point()> now) { clock = std::move(now); }
    // The date and time written into each entry (tests give their own).
    void setWallClock(std::function<std::time_t()> now) { wallClock = std::move(now); }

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
    // Whether the event is stored, by its cause's bound; appends the count held back before it.
    bool admitted(Cause cause, unsigned short eventId, zynbuslibrary::STRING& info);
    // What the ring holds, read from the store before the first entry this log makes.
    EventRetention& retention();
    // Whether a stored entry counts in the share when the log reads the ring back.
    bool inShare(const zynbuslibrary::EventLogInfo& entry, unsigned int slot) const;

    ZynBusController* controller = nullptr;
    ZynClientObject* client = nullptr;
    unsigned short nodeAddress = 0;
    std::map<unsigned short, zynbuslibrary::Category> subscriptions;
    Vorn::DataBlockProvider& store;
    unsigned int capacity = kCapacity;

    static unsigned int s_sequenceNumber;

    EventBound outside { kOutsiderBurst, kOutsiderRefill };
    // A peer's bound of each event id (the few ids of switches and network changes).
    std::map<unsigned short, EventBound> peers;
    std::unique_ptr<EventRetention> ring;
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    std::function<std::time_t()> wallClock = [] { return std::time(nullptr); };
};
