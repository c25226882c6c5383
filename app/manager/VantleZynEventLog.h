#pragma once
// The unit's event log: entries kept in a named-block store as a ring of 1000 blocks
// "Event.<slot>" holding one Event XML element each, plus the block
// "EventLogLastEventNumber" with the slot of the newest entry; and local listeners that
// receive every event reported through reportEvent as one line "VX: p:c:id text"
// (priority, category and id in lower-case hexadecimal).
//
// The entries are stored here until the control-network library's event log takes over
// the ring and the delivery to network subscribers; this class then keeps only its
// listeners on top of it.
#include "network/messages/Types.h"

#include <exception>
#include <string>
#include <vector>

namespace Vorn {
class DataBlockProvider;
}

class VantleZynEventLog {
public:
    enum EventPriority : unsigned char { Priority0 = 0, Priority1 = 1, Priority2 = 2 };

    class Listener {
    public:
        virtual void OnEventReceived(std::string text) = 0;

    protected:
        ~Listener() = default;
    };

    static constexpr unsigned int kCapacity = 1000;
    static const char* const kLastEventBlock; // "EventLogLastEventNumber"

    explicit VantleZynEventLog(Vorn::DataBlockProvider& store);
    virtual ~VantleZynEventLog();
    VantleZynEventLog(const VantleZynEventLog&) = delete;
    VantleZynEventLog& operator=(const VantleZynEventLog&) = delete;

    void AddListener(Listener* listener);
    // Removes every entry equal to the listener.
    void RemoveListener(Listener* listener);
    void NotifyListeners(const std::string& text);

    // Stores the entry, then hands its line to the listeners.
    virtual void reportEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                             const zynbuslibrary::STRING& info, const zynbuslibrary::BLOCK* additional);
    // Store only, no local line: the exception's text is the info.
    void reportExceptionEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                              const std::exception& error, const zynbuslibrary::BLOCK* additional);
    void reportApplicationEvent(unsigned short eventId, EventPriority priority, const zynbuslibrary::STRING& info,
                                const zynbuslibrary::BLOCK* additional);
    void reportControlNetworkEvent(unsigned short code, EventPriority priority, const zynbuslibrary::STRING& info,
                                   const zynbuslibrary::BLOCK* additional);

    // The node address written into every stored entry.
    void setNodeAddress(unsigned short address) { nodeAddress = address; }

    // The local line of an event.
    static std::string eventLine(unsigned int category, unsigned short eventId, EventPriority priority,
                                 const zynbuslibrary::STRING& info);

protected:
    // Stores one entry in the ring (no listeners).
    void storeEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                    const zynbuslibrary::STRING& info, const zynbuslibrary::BLOCK* additional);

private:
    Vorn::DataBlockProvider& store;
    unsigned short nodeAddress = 0;
    std::vector<Listener*> listeners;
    static unsigned int sequenceNumber;
};
