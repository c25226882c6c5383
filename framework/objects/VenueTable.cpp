#include "framework/objects/VenueTable.h"

#include "framework/objects/Node.h"

#include <algorithm>
#include <cstdio>

namespace Vorn {

VenueTable::VenueTable() = default;

VenueTable::VenueTable(ZynDataType type)
    : recallDataType(type)
{
}

VenueTable::~VenueTable()
{
    venueRecallMap.clear();
    // The node is being destroyed with its table; it is not told.
}

void VenueTable::tellNode()
{
    if (parentNode)
        parentNode->onVenueTableChange();
}

const std::vector<LocalAction>* VenueTable::getLocalActions(short venueRecallId) const
{
    auto it = venueRecallMap.find(static_cast<unsigned short>(venueRecallId));
    return it == venueRecallMap.end() ? nullptr : &it->second;
}

bool VenueTable::addLocalAction(unsigned short venueRecallId, LocalAction& action)
{
    auto it = venueRecallMap.find(venueRecallId);
    if (it == venueRecallMap.end()) {
        if (venueRecallMap.size() >= MAX_ENTRIES)
            throw VornException("Venue table full");
        venueRecallMap[venueRecallId].push_back(action);
    } else if (std::find(it->second.begin(), it->second.end(), action) == it->second.end()) {
        if (it->second.size() >= MAX_ENTRIES)
            throw VornException("Venue table full");
        it->second.push_back(action);
    }
    tellNode();
    return true;
}

bool VenueTable::deleteLocalAction(unsigned short venueRecallId, LocalAction& action)
{
    auto it = venueRecallMap.find(venueRecallId);
    if (it == venueRecallMap.end())
        return false;
    auto found = std::find(it->second.begin(), it->second.end(), action);
    if (found == it->second.end())
        return false;
    it->second.erase(found);
    if (it->second.empty())
        venueRecallMap.erase(it);
    tellNode();
    return true;
}

void VenueTable::removeAll()
{
    venueRecallMap.clear();
    tellNode();
}

bool VenueTable::validate() const
{
    for (const auto& entry : venueRecallMap)
        for (const auto& action : entry.second) {
            if (recallDataType != UWORD && recallDataType != STRING)
                throw VenueTableContentException();
            if (static_cast<int>(action.action) > 6)
                return false;
        }
    return true;
}

void VenueTable::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(static_cast<unsigned short>(venueRecallMap.size()));
    stream.writeZynUByte(static_cast<unsigned char>(recallDataType));
    for (const auto& entry : venueRecallMap) {
        stream.writeZynUWord(entry.first);
        stream.writeZynUWord(static_cast<unsigned short>(entry.second.size()));
        for (const auto& action : entry.second) {
            if (recallDataType == UWORD)
                stream.writeZynUWord(action.localRecallId);
            else if (recallDataType == STRING)
                stream.writeZynString(action.localRecallString);
            else
                throw VenueTableContentException();
            stream.writeZynUByte(action.vdId);
            stream.writeZynUByte(static_cast<unsigned char>(action.action));
        }
    }
}

void VenueTable::deserialize(ZynStream& stream)
{
    removeAll();
    unsigned short count = stream.readZynUWord();
    recallDataType = stream.readZynUByte();
    for (unsigned int i = 0; i < count; ++i) {
        unsigned short venueRecallId = stream.readZynUWord();
        unsigned short actions = stream.readZynUWord();
        std::vector<LocalAction> list;
        for (unsigned int a = 0; a < actions; ++a) {
            LocalAction action;
            if (recallDataType == UWORD)
                action.localRecallId = stream.readZynUWord();
            else if (recallDataType == STRING)
                stream.readZynString(action.localRecallString);
            else
                throw VenueTableContentException();
            action.vdId = stream.readZynUByte();
            action.action = static_cast<LocalAction::LOCAL_ACTION_TYPE>(stream.readZynUByte());
            list.push_back(action);
        }
        venueRecallMap[venueRecallId] = list;
    }
    tellNode();
}

void VenueTable::vPrintVenueTable() const
{
    static const char* const texts[] = { "SVs Only\n", "Subscriptions Only\n", "Scene\n", "Snapshot\n",
                                         "Preset\n", "Venue\n", "Do Nothing\n" };
    std::printf("-------------------------------------------------------\n");
    std::printf("Number of Venue Ids = %d\n", static_cast<int>(static_cast<unsigned short>(venueRecallMap.size())));
    for (const auto& entry : venueRecallMap) {
        std::printf("Venue Recall Id %d\n", entry.first);
        for (const auto& action : entry.second) {
            if (recallDataType == UWORD)
                std::printf("\tLocal Recall Id = %d\n", action.localRecallId);
            else
                std::printf("\tLocal Recall String = '%s'\n", action.localRecallString.c_str());
            std::printf("\tVD Id = %d\n", action.vdId);
            int code = static_cast<int>(action.action);
            std::printf("\tLocal Action = %s", code >= 0 && code <= 6 ? texts[code] : "Unknown !!\n");
        }
    }
    std::printf("-------------------------------------------------------\n");
}

}
