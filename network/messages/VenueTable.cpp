#include "network/messages/VenueTable.h"

#include <algorithm>
#include <string>

namespace zynbuslibrary {

namespace {

const char* actionText(int action)
{
    switch (action) {
    case 0: return "SVs Only\n";
    case 1: return "Subscriptions Only\n";
    case 2: return "Scene\n";
    case 3: return "Snapshot\n";
    case 4: return "Preset\n";
    case 5: return "Venue\n";
    case 6: return "Do Nothing\n";
    default: return "Unknown !!\n";
    }
}

} // namespace

void LocalAction::print(unsigned char recallDataType) const
{
    std::string text;
    if (recallDataType == DT_UWORD)
        text = "\tLocal Recall Id = " + std::to_string(localRecallId) + "\n";
    else
        text = "\tLocal Recall String = " + static_cast<const std::string&>(localRecallString) + "\n";
    text += "\tVD Id = " + std::to_string(static_cast<unsigned int>(vdId)) + "\n";
    text += "\tLocal Action = ";
    text += actionText(localAction);
    debugTrace("%s", text.c_str());
}

bool VenueTable::validate() const
{
    for (const auto& entry : _map)
        for (const LocalAction& a : entry.second)
            if (a.localAction > 6)
                return false;
    return true;
}

std::vector<LocalAction>* VenueTable::getLocalActions(unsigned short venueRecallId)
{
    auto it = _map.find(venueRecallId);
    return it == _map.end() ? nullptr : &it->second;
}

bool VenueTable::addLocalAction(unsigned short venueRecallId, const LocalAction& action)
{
    auto it = _map.find(venueRecallId);
    if (it == _map.end()) {
        _map[venueRecallId].push_back(action);
        return true;
    }
    auto& list = it->second;
    auto same = std::find(list.begin(), list.end(), action);
    if (same != list.end())
        *same = action;
    else
        list.push_back(action);
    return true;
}

bool VenueTable::deleteLocalAction(unsigned short venueRecallId, const LocalAction& action)
{
    auto it = _map.find(venueRecallId);
    if (it == _map.end())
        return false;
    auto& list = it->second;
    auto same = std::find(list.begin(), list.end(), action);
    if (same == list.end())
        return false;
    list.erase(same);
    if (list.empty())
        _map.erase(it);
    return true;
}

void VenueTable::vPrintVenueTable() const
{
    debugTrace("-------------------------------------------------------\n");
    debugTrace("Number of Venue Ids = %u\n", static_cast<unsigned int>(_map.size()));
    for (const auto& entry : _map) {
        debugTrace("Venue Recall Id %u\n", static_cast<unsigned int>(entry.first));
        for (const LocalAction& a : entry.second)
            a.print(_recallDataType);
    }
}

void VenueRecallAction<unsigned short>::encode(bytes& out) const
{
    putU16(out, localRecallId);
    out.push_back(vdId);
    out.push_back(localAction);
}

void VenueRecallAction<unsigned short>::decode(const bytes& buffer, unsigned int& position)
{
    ValueDecoder::require(buffer, position, 4);
    localRecallId = ValueDecoder::readU16(buffer, position);
    vdId = ValueDecoder::readU8(buffer, position);
    localAction = ValueDecoder::readU8(buffer, position);
}

void VenueRecallActionString::encode(bytes& out) const
{
    ValueEncoder::encode(localRecallString, out);
    out.push_back(vdId);
    out.push_back(localAction);
}

void VenueRecallActionString::decode(const bytes& buffer, unsigned int& position)
{
    unsigned int pos = position;
    STRING text;
    ValueDecoder::decode(buffer, pos, text);
    unsigned char vd = ValueDecoder::readU8(buffer, pos);
    localAction = ValueDecoder::readU8(buffer, pos);
    vdId = vd;
    localRecallString = text;
    position = pos;
}

VenueRecallMappings::VenueRecallMappings(const VenueTable& table) : _recallDataType(table.getRecallDataType())
{
    bool numeric = _recallDataType == DT_UWORD;
    for (const auto& entry : table.getVenueRecallMap()) {
        VenueActionList actions;
        for (const LocalAction& a : entry.second) {
            unsigned char action = static_cast<unsigned char>(a.localAction);
            if (numeric)
                actions.append(new VenueRecallAction<unsigned short>(a.localRecallId, a.vdId, action));
            else
                actions.append(new VenueRecallActionString(a.localRecallString, a.vdId, action));
        }
        add(entry.first, new Item(entry.first, actions));
    }
}

unsigned int VenueRecallMappings::getObjectSize() const
{
    return VenueCollection::getObjectSize() + 1;
}

void VenueRecallMappings::encode(bytes& out) const
{
    checkCount(_items.size(), MAX_U16_COUNT, "Venue table");
    for (const Item* i : _items)
        checkCount(i->getValueGroups().size(), MAX_U8_COUNT, "Venue actions");
    putU16(out, static_cast<unsigned short>(_items.size()));
    out.push_back(_recallDataType);
    for (const Item* i : _items)
        i->encode(out);
}

void VenueRecallMappings::decode(const bytes& buffer, unsigned int& position)
{
    unsigned short count = ValueDecoder::readU16(buffer, position);
    _recallDataType = ValueDecoder::readU8(buffer, position);
    bool numeric = _recallDataType == DT_UWORD || _recallDataType == DT_UBYTE;
    if (!numeric && _recallDataType != DT_STRING)
        return;
    for (unsigned int m = 0; m < count; ++m) {
        unsigned short id = ValueDecoder::readU16(buffer, position);
        unsigned char actionCount = ValueDecoder::readU8(buffer, position);
        VenueActionList actions;
        for (unsigned int a = 0; a < actionCount; ++a) {
            if (numeric) {
                std::unique_ptr<VenueRecallAction<unsigned short>> action(new VenueRecallAction<unsigned short>());
                action->decode(buffer, position);
                actions.append(action.release());
            } else {
                std::unique_ptr<VenueRecallActionString> action(new VenueRecallActionString());
                action->decode(buffer, position);
                actions.append(action.release());
            }
        }
        add(id, new Item(id, actions));
    }
}

VenueTable VenueRecallMappings::toVenueTable() const
{
    bool numeric = _recallDataType == DT_UWORD || _recallDataType == DT_UBYTE;
    VenueTable table(numeric ? static_cast<unsigned char>(DT_UWORD) : _recallDataType);
    for (const Item* item : _items) {
        for (const BaseDataTypeValue* v : item->getValueGroups().entries()) {
            if (auto n = dynamic_cast<const VenueRecallAction<unsigned short>*>(v))
                table.addLocalAction(item->getID(), LocalAction(n->localRecallId, STRING(), n->vdId, n->localAction));
            else if (auto t = dynamic_cast<const VenueRecallActionString*>(v))
                table.addLocalAction(item->getID(), LocalAction(0, t->localRecallString, t->vdId, t->localAction));
        }
    }
    return table;
}

} // namespace zynbuslibrary
