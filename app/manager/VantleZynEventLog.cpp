#include "app/manager/VantleZynEventLog.h"

#include <algorithm>
#include <cstdio>

VantleZynEventLog::VantleZynEventLog(Vorn::DataBlockProvider& store) : ZynEventLog(store) {}

VantleZynEventLog::~VantleZynEventLog()
{
    listeners.clear();
}

void VantleZynEventLog::AddListener(Listener* listener)
{
    listeners.push_back(listener);
}

void VantleZynEventLog::RemoveListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void VantleZynEventLog::NotifyListeners(const std::string& text)
{
    for (Listener* listener : listeners)
        listener->OnEventReceived(text);
}

std::string VantleZynEventLog::eventLine(unsigned int category, unsigned short eventId, EventPriority priority,
                                         const zynbuslibrary::STRING& info)
{
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "VX: %x:%x:%x ", static_cast<unsigned int>(priority), category,
                  static_cast<unsigned int>(eventId));
    return numbers + std::string(info);
}

void VantleZynEventLog::reportEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                                    const zynbuslibrary::STRING& info, const zynbuslibrary::BLOCK* additional,
                                    Cause cause)
{
    ZynEventLog::reportEvent(category, eventId, priority, info, additional, cause);
    NotifyListeners(eventLine(category, eventId, priority, info));
}
