#include "network/messages/AttributeMessages.h"

namespace zynbuslibrary {

void decodeSVCollection(const bytes& message, unsigned int& position, SVCollection& items, EntryKind kind)
{
    unsigned short count = ValueDecoder::readU16(message, position);
    for (unsigned int i = 0; i < count; ++i) {
        unsigned short svId = ValueDecoder::readU16(message, position);
        std::unique_ptr<SVCollection::Item> item(new SVCollection::Item(svId));
        decodeEntryList(message, position, item->getValueGroups(), kind);
        items.add(svId, item.release());
    }
}

} // namespace zynbuslibrary
