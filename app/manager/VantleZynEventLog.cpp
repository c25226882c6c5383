#include "app/manager/VantleZynEventLog.h"

#include "framework/storage/Storage.h"
#include "network/messages/EventLogInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

const char* const VantleZynEventLog::kLastEventBlock = "EventLogLastEventNumber";
unsigned int VantleZynEventLog::sequenceNumber = 0;

namespace {

// Local date "YYYY-MM-DD" and time "HH:MM:SS" of now.
void timeStamp(std::string& date, std::string& time)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    date = buffer;
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    time = buffer;
}

}

VantleZynEventLog::VantleZynEventLog(Vorn::DataBlockProvider& store)
    : store(store)
{
}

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
                                    const zynbuslibrary::STRING& info, const zynbuslibrary::BLOCK* additional)
{
    storeEvent(category, eventId, priority, info, additional);
    NotifyListeners(eventLine(category, eventId, priority, info));
}

void VantleZynEventLog::reportExceptionEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                                             const std::exception& error, const zynbuslibrary::BLOCK* additional)
{
    storeEvent(category, eventId, priority, error.what(), additional);
}

void VantleZynEventLog::reportApplicationEvent(unsigned short eventId, EventPriority priority,
                                               const zynbuslibrary::STRING& info,
                                               const zynbuslibrary::BLOCK* additional)
{
    storeEvent(1, eventId, priority, info, additional);
}

void VantleZynEventLog::reportControlNetworkEvent(unsigned short code, EventPriority priority,
                                                  const zynbuslibrary::STRING& info,
                                                  const zynbuslibrary::BLOCK* additional)
{
    storeEvent(4, code, priority, info, additional);
}

void VantleZynEventLog::storeEvent(unsigned int category, unsigned short eventId, EventPriority priority,
                                   const zynbuslibrary::STRING& info, const zynbuslibrary::BLOCK* additional)
{
    std::string date;
    std::string time;
    timeStamp(date, time);

    std::string last;
    if (store.getBlockAsString(kLastEventBlock, last) && !last.empty())
        sequenceNumber = static_cast<unsigned int>(std::strtoul(last.c_str(), nullptr, 0));
    unsigned int sequence = ++sequenceNumber;
    unsigned int slot = sequence % kCapacity;

    zynbuslibrary::EventLogInfo entry(category, eventId, static_cast<unsigned char>(priority), sequence, time, date,
                                      info, additional ? *additional : zynbuslibrary::BLOCK());
    std::ostringstream xml;
    entry.getEventAsXml(nodeAddress, xml);
    if (store.setBlockFromString("Event." + std::to_string(slot), xml.str()))
        store.setBlockFromString(kLastEventBlock, std::to_string(slot));
}
