#include "network/messages/VenueMessages.h"

namespace zynbuslibrary {

void StoreRecallPayload::encode(bytes& out) const
{
    out.push_back(_action);
    putU16(out, _number);
    ValueEncoder::encode(_name, out);
    out.push_back(_trailing);
}

void StoreRecallPayload::decode(const bytes& message, unsigned int position)
{
    _action = ValueDecoder::readU8(message, position);
    _number = ValueDecoder::readU16(message, position);
    ValueDecoder::decode(message, position, _name);
    _trailing = ValueDecoder::readU8(message, position);
}

Store::Store(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned char action,
             unsigned short number, const STRING& name, unsigned char trailing)
    : StoreBase(source, destination, action, number, name, trailing)
{
    updateMessageLength();
}

Store::Store(const bytes& message) : StoreBase(message)
{
    Store::decodePayload(message);
}

StoreInformation::StoreInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                                   unsigned char action, unsigned short number, const STRING& name,
                                   unsigned char trailing)
    : StoreBase(source, destination, action, number, name, trailing)
{
    setInformationFlag(true);
    updateMessageLength();
}

StoreInformation::StoreInformation(const bytes& message) : StoreBase(message)
{
    StoreInformation::decodePayload(message);
}

void VenueMappingsHolder::getMappingAt(unsigned short index, unsigned short& venueRecallId,
                                       unsigned char& actionCount) const
{
    const VenueCollection::Item* item = _mappings.getObjectAt(index);
    venueRecallId = item->getID();
    actionCount = static_cast<unsigned char>(item->getValueGroups().size());
}

void VenueMappingsHolder::getLocalActionAt(unsigned short mapping, unsigned short action,
                                           unsigned short& localRecallId, unsigned char& vdId,
                                           unsigned char& actionType) const
{
    const VenueActionList& actions = _mappings.getObjectAt(mapping)->getValueGroups();
    if (action >= actions.size())
        return;
    if (auto a = dynamic_cast<const VenueRecallAction<unsigned short>*>(actions.getObjectAt(action))) {
        localRecallId = a->localRecallId;
        vdId = a->vdId;
        actionType = a->localAction;
    }
}

void VenueMappingsHolder::getLocalActionAt(unsigned short mapping, unsigned short action, STRING& localRecallText,
                                           unsigned char& vdId, unsigned char& actionType) const
{
    const VenueActionList& actions = _mappings.getObjectAt(mapping)->getValueGroups();
    if (action >= actions.size())
        return;
    if (auto a = dynamic_cast<const VenueRecallActionString*>(actions.getObjectAt(action))) {
        localRecallText = a->localRecallString;
        vdId = a->vdId;
        actionType = a->localAction;
    }
}

SetVenueTable::SetVenueTable(const ZynbusAddress& source, const ZynbusAddress& destination,
                             const VenueRecallMappings& mappings)
    : ZynbusMessage(MessageHeader(MSG_SET_VENUE_TABLE, source, destination)), VenueMappingsHolder(mappings)
{
    updateMessageLength();
}

SetVenueTable::SetVenueTable(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    SetVenueTable::decodePayload(message);
}

GetVenueTable::GetVenueTable(const ZynbusAddress& source, const ZynbusAddress& destination)
    : GetVenueTableBase(source, destination)
{
    updateMessageLength();
}

GetVenueTableInformation::GetVenueTableInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                                                   const VenueRecallMappings& mappings)
    : GetVenueTableBase(source, destination), VenueMappingsHolder(mappings)
{
    setInformationFlag(true);
    updateMessageLength();
}

GetVenueTableInformation::GetVenueTableInformation(const bytes& message) : GetVenueTableBase(message)
{
    GetVenueTableInformation::decodePayload(message);
}

} // namespace zynbuslibrary

using namespace zynbuslibrary;

RecallMsg::RecallMsg(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned char action,
                     unsigned short number, const STRING& name, unsigned char trailing)
    : ZynbusMessage(MessageHeader(MSG_RECALL, source, destination)), _payload(action, number, name, trailing)
{
    updateMessageLength();
}

RecallMsg::RecallMsg(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    RecallMsg::decodePayload(message);
}
