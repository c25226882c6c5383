#pragma once
// The unit's event log: the control-network library's event log (the ring of 1000 Event
// blocks in the event-log store, pushed to subscribed peers and read by them), plus local
// listeners that receive every event reported through reportEvent as one line
// "VX: p:c:id text" (priority, category and id in lower-case hexadecimal).
#include "network/agent/ZynEventLog.h"

#include <string>
#include <vector>

class VantleZynEventLog : public ZynEventLog {
public:
    class Listener {
    public:
        virtual void OnEventReceived(std::string text) = 0;

    protected:
        ~Listener() = default;
    };

    static constexpr const char* kLastEventBlock = "EventLogLastEventNumber";

    explicit VantleZynEventLog(Vorn::DataBlockProvider& store);
    ~VantleZynEventLog() override;

    void AddListener(Listener* listener);
    // Removes every entry equal to the listener.
    void RemoveListener(Listener* listener);
    void NotifyListeners(const std::string& text);

    // Stores and pushes the entry as its cause lets it, then hands its line to the listeners.
    virtual void reportEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                             const zynbuslibrary::STRING& info, const zynbuslibrary::BLOCK* additional,
                             Cause cause = Cause::Unit);

    // The local line of an event.
    static std::string eventLine(unsigned int category, unsigned short eventId, EventPriority priority,
                                 const zynbuslibrary::STRING& info);

private:
    std::vector<Listener*> listeners;
};
