// Decoding of one received message and its dispatch by id to one provider, consumer or
// event-log sink. Every message is decoded anew for each sink; a message the sink does not
// act on is ignored; decoding failures and sink exceptions pass to the caller.
#include "network/messages/AttributeMessages.h"
#include "network/messages/ConvertInternetAddress.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/EventLogMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/ValueMessages.h"
#include "network/messages/VenueMessages.h"
#include "network/transport/MessageHandler.h"

#include <sstream>

namespace zynbuslibrary {

namespace {

// ---- typed values of entries

template <template <class> class E, class T>
const E<T>* as(const BaseValueGroup* entry)
{
    return dynamic_cast<const E<T>*>(entry);
}

template <template <class> class E, class T, class Out>
bool read(const BaseValueGroup* entry, Out& out)
{
    if (const E<T>* typed = as<E, T>(entry)) {
        out = static_cast<Out>(typed->getValue());
        return true;
    }
    return false;
}

template <template <class> class E>
int intOf(const BaseValueGroup* entry)
{
    int value = 0;
    switch (entry->getDataType()) {
    case DT_BYTE: read<E, char>(entry, value); break;
    case DT_UBYTE: read<E, unsigned char>(entry, value); break;
    case DT_WORD: read<E, short>(entry, value); break;
    case DT_UWORD: read<E, unsigned short>(entry, value); break;
    case DT_LONG: read<E, int>(entry, value); break;
    case DT_ULONG: read<E, unsigned int>(entry, value); break;
    default: break;
    }
    return value;
}

template <template <class> class E>
long long longOf(const BaseValueGroup* entry)
{
    long long value = 0;
    if (entry->getDataType() == DT_LONG64)
        read<E, long long>(entry, value);
    else if (entry->getDataType() == DT_ULONG64)
        read<E, unsigned long long>(entry, value);
    return value;
}

template <template <class> class E>
double doubleOf(const BaseValueGroup* entry)
{
    double value = 0;
    if (entry->getDataType() == DT_FLOAT32)
        read<E, float>(entry, value);
    else if (entry->getDataType() == DT_FLOAT64)
        read<E, double>(entry, value);
    return value;
}

template <template <class> class E>
std::vector<unsigned char> bytesOf(const BaseValueGroup* entry)
{
    if (const auto* block = as<E, BLOCK>(entry))
        return block->getValue().getData();
    if (const auto* big = as<E, BIGBLOCK>(entry))
        return big->getValue().getData();
    return {};
}

// Text of a STRING entry, or of a block in its text form.
template <template <class> class E>
STRING textOf(const BaseValueGroup* entry)
{
    if (const auto* text = as<E, STRING>(entry))
        return text->getValue();
    if (const auto* block = as<E, BLOCK>(entry))
        return block->getValue().getValueAsString();
    if (const auto* big = as<E, BIGBLOCK>(entry))
        return big->getValue().getValueAsString();
    return STRING();
}

bool isFloat(unsigned char type)
{
    return type == DT_FLOAT32 || type == DT_FLOAT64;
}

bool isLong(unsigned char type)
{
    return type == DT_LONG64 || type == DT_ULONG64;
}

// The value rule: text, bytes, double, 64 bits or int.
template <class Sink, class Source, class Target, class Id>
void svValue(Sink* sink, const Source& source, const Target& target, const Id& id, const BaseValueGroup* entry)
{
    const unsigned char type = entry->getDataType();
    if (type == DT_STRING)
        sink->svValueChanged(source, target, id, textOf<SVInfo>(entry).c_str());
    else if (type == DT_BLOCK || type == DT_BIGBLOCK)
        sink->svValueChanged(source, target, id, bytesOf<SVInfo>(entry));
    else if (isFloat(type))
        sink->svValueChanged(source, target, id, doubleOf<SVInfo>(entry));
    else if (isLong(type))
        sink->svValueChanged(source, target, id, longOf<SVInfo>(entry));
    else
        sink->svValueChanged(source, target, id, intOf<SVInfo>(entry));
}

template <class Sink, class Id>
void svBump(Sink* sink, const ZynbusAddress& source, const ZynbusAddress& target, const Id& id,
            const BaseValueGroup* entry)
{
    if (isFloat(entry->getDataType()))
        sink->svValueBumped(source, target, id, doubleOf<SVInfo>(entry));
    else
        sink->svValueBumped(source, target, id, intOf<SVInfo>(entry));
}

// The attribute rules: blocks and texts as text, double, or int; the full rule also gives
// big blocks as text and 64-bit values as such.
template <bool Full, class Call>
void attributeValue(const BaseValueGroup* entry, Call call)
{
    const unsigned char type = entry->getDataType();
    if (type == DT_STRING || type == DT_BLOCK || (Full && type == DT_BIGBLOCK))
        call(textOf<AttributeInfo>(entry).c_str());
    else if (isFloat(type))
        call(doubleOf<AttributeInfo>(entry));
    else if constexpr (Full) {
        if (isLong(type))
            call(longOf<AttributeInfo>(entry));
        else
            call(intOf<AttributeInfo>(entry));
    } else {
        call(intOf<AttributeInfo>(entry));
    }
}

std::vector<unsigned short> idsOf(const ValueList& list)
{
    std::vector<unsigned short> ids;
    for (unsigned short i = 0; i < list.size(); ++i)
        ids.push_back(list.getObjectAt(i)->getID());
    return ids;
}

STRING dotted(unsigned int value)
{
    STRING text;
    util::ConvertInternetAddress::ulongToString(value, text);
    return text;
}

template <class Sink>
void setAddress(Sink* sink, const bytes& message)
{
    const SetAddress m(message);
    const NetworkInfo& r = m.getNetworkInfo();
    sink->setAddressReceived(m.getSerialNumber(), m.getNewNodeAddress(), r.getMacAddress(), r.isDhcp(),
                             dotted(r.getIpAddress()), dotted(r.getSubnetMask()), dotted(r.getIpGateway()));
}

// Each local action of a venue-mappings message, numeric or text by the recall data type.
template <class Numeric, class Text>
void eachLocalAction(const VenueMappingsHolder& m, Numeric numeric, Text text)
{
    for (unsigned short i = 0; i < m.getNumberOfMappings(); ++i) {
        unsigned short venueRecallId = 0;
        unsigned char count = 0;
        m.getMappingAt(i, venueRecallId, count);
        for (unsigned char a = 0; a < count; ++a) {
            unsigned char vd = 0, action = 0;
            if (m.getDataType() == DT_STRING) {
                STRING localText;
                m.getLocalActionAt(i, a, localText, vd, action);
                text(venueRecallId, localText, vd, action);
            } else {
                unsigned short localId = 0;
                m.getLocalActionAt(i, a, localId, vd, action);
                numeric(venueRecallId, localId, vd, action);
            }
        }
    }
}

// The cases the provider and the consumer read alike; false when the id is none of them.
template <class Sink>
bool notifyShared(const bytes& message, const MessageHeader& header, Sink* sink)
{
    const ZynbusAddressImpl& source = header.getSourceAddress();
    const ZynbusAddressImpl& target = header.getDestinationAddress();
    switch (header.getMessageId()) {
    case MSG_SET_ADDRESS:
        setAddress(sink, message);
        return true;
    case MSG_MULTI_SV_SET: {
        const MultiSVSetInformation m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
            const unsigned short id = m.getEntryAt(i)->getID();
            svValue(sink, source, target, id, m.getEntryAt(i));
        }
        return true;
    }
    case MSG_MULTI_SV_BUMP: {
        const MultiSVBumpInformation m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
            const unsigned short id = m.getEntryAt(i)->getID();
            svBump(sink, source, target, id, m.getEntryAt(i));
        }
        return true;
    }
    case MSG_MULTI_SV_BUMP_PERCENT: {
        const MultiSVBumpPercentInformation m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
            const auto* e = static_cast<const SVIDValue*>(m.getEntryAt(i));
            const unsigned short id = e->getID();
            sink->svValueBumpedPercent(source, target, id, e->getValue());
        }
        return true;
    }
    case MSG_SET_ATTRIBUTES: {
        const SetAttributes m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
            const BaseValueGroup* e = m.getEntryAt(i);
            const unsigned short id = e->getID();
            attributeValue<true>(e, [&](auto value) { sink->attributeValueChanged(source, target, id, value); });
        }
        return true;
    }
    case MSG_SUBSCRIBE_EVENT_LOG: {
        const SubscribeEventLog m(message);
        sink->eventLogSubscribeReceived(source, m.getCategory(), m.getValue());
        return true;
    }
    case MSG_LOCATE: {
        const Locate m(message);
        sink->locateReceived(target, m.getTime(), m.getSerialNumber());
        return true;
    }
    case MSG_UNSUBSCRIBE_EVENT_LOG:
        sink->eventLogUnSubscribeReceived(source, UnSubscribeEventLog(message).getCategory());
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- provider

bool MessageHandler::numberOf(const BaseValueGroup& entry, double& number)
{
    const unsigned char type = entry.getDataType();
    if (type > DT_FLOAT64 && !isLong(type))
        return false;
    if (isFloat(type))
        number = doubleOf<SVInfo>(&entry);
    else if (isLong(type))
        number = static_cast<double>(longOf<SVInfo>(&entry));
    else
        number = intOf<SVInfo>(&entry);
    return true;
}

void MessageHandlerBase::notifyDataMessage(const bytes& message, ProviderEventSink* sink)
{
    const MessageHeader header(message);
    if (notifyShared(message, header, sink))
        return;
    const bool information = header.isInformationMessage();
    const ZynbusAddressImpl& source = header.getSourceAddress();
    const ZynbusAddressImpl& target = header.getDestinationAddress();
    switch (header.getMessageId()) {
    case MSG_REQUEST_ADDRESS:
        sink->requestAddressReceived(RequestAddress(message).getNodeAddress());
        break;
    case MSG_ADDRESS_USED:
        sink->addressUsedReceived(AddressUsed(message).getZynbusNode());
        break;
    case MSG_MULTI_OBJECT_SV_SET: {
        const MultiObjectSVSetInformation m(message);
        for (unsigned short o = 0; o < m.getObjectCount(); ++o) {
            ZynbusAddressImpl objectTarget = target;
            objectTarget.setObject(m.getObjectAddress(o));
            for (unsigned short i = 0; i < m.getObjectEntryCount(o); ++i)
                svValue(sink, source, objectTarget, m.getEntryAt(o, i)->getID(), m.getEntryAt(o, i));
        }
        break;
    }
    case MSG_MULTI_SV_SET_PERCENT: {
        const MultiSVSetPercentInformation m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
            const auto* e = static_cast<const SVIDValue*>(m.getEntryAt(i));
            sink->svValueChangedPercent(source, target, e->getID(), e->getValue());
        }
        break;
    }
    case MSG_MULTI_SV_GET:
        if (!information) {
            const MultiSVGet m(message);
            if (m.getEntryCount() != 0)
                sink->svValuesRequested(target, source, idsOf(m.getValueGroups()));
        } else {
            const MultiSVGetInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i)
                svValue(sink, source, target, m.getEntryAt(i)->getID(), m.getEntryAt(i));
        }
        break;
    case MSG_MULTI_SV_GET_PERCENT:
        if (!information) {
            const MultiSVGetPercent m(message);
            std::vector<unsigned short> ids = idsOf(m.getValueGroups());
            if (!ids.empty())
                sink->svValuesRequestedPercent(target, source, ids);
        } else {
            const MultiSVGetPercentInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const auto* e = static_cast<const SVIDValue*>(m.getEntryAt(i));
                sink->svValueChangedPercent(source, target, e->getID(), e->getValue());
            }
        }
        break;
    case MSG_MULTI_SV_GET_VALUE_STRING:
        if (!information) {
            const MultiSVGetValueString m(message);
            std::vector<unsigned short> ids;
            for (unsigned short i = 0; i < m.getEntryCount(); ++i)
                ids.push_back(m.getEntryAt(i)->getID());
            if (!ids.empty())
                sink->svValuesRequestedAsString(target, source, ids);
        } else {
            const MultiSVGetValueStringInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i)
                sink->svValueChangedString(source, target, m.getEntryAt(i)->getID(), m.getEntryAt(i)->getValue());
        }
        break;
    case MSG_MULTI_SV_GET_ATTRIBUTES:
        if (!information) {
            const MultiSVGetAttributes m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const auto* item = m.getEntryAt(i);
                const std::vector<unsigned short> ids = idsOf(item->getValueGroups());
                sink->svAttributesRequested(target, source, item->getID(), ids.empty() ? nullptr : ids.data(),
                                            static_cast<unsigned int>(ids.size()));
            }
        }
        break;
    case MSG_MULTI_SV_SET_ATTRIBUTES: {
        const MultiSVSetAttributes m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
            const auto* item = m.getEntryAt(i);
            const ValueList& attributes = item->getValueGroups();
            for (unsigned short a = 0; a < attributes.size(); ++a) {
                const BaseValueGroup* e = attributes.getObjectAt(a);
                attributeValue<false>(e, [&](auto value) {
                    sink->svAttributeValueChanged(source, target, item->getID(), e->getID(), value);
                });
            }
        }
        break;
    }
    case MSG_GET_ATTRIBUTES:
        if (!information) {
            const GetAttributes m(message);
            const std::vector<unsigned short> ids = idsOf(m.getValueGroups());
            sink->attributesRequested(target, source, ids.empty() ? nullptr : ids.data(),
                                      static_cast<unsigned int>(ids.size()));
        }
        break;
    case MSG_MULTI_SV_SUBSCRIBE:
    case MSG_MULTI_SV_SUBSCRIBE_PERCENT: {
        const bool percent = header.getMessageId() == MSG_MULTI_SV_SUBSCRIBE_PERCENT;
        const MultiSVSubscribe m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
            const SubscriptionInfo* e = m.getEntryAt(i);
            sink->svSubscriptionReceived(target, e->publisherSvId, e->subscriberAddress, e->subscriberSvId, e->period,
                                         percent);
        }
        break;
    }
    case MSG_MULTI_SV_SUBSCRIBE_STRING: {
        const MultiSVSubscribeString m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i)
            sink->svStringSubscriptionReceived(target, m.getEntryAt(i)->publisherSvId, m.getSubscriberAddress(),
                                               m.getEntryAt(i)->subscriberSvId);
        break;
    }
    case MSG_MULTI_SV_UNSUBSCRIBE: {
        const MultiSVUnSubscribe m(message);
        for (unsigned short i = 0; i < m.getEntryCount(); ++i)
            sink->svUnSubscribeReceived(target, m.getEntryAt(i)->publisherSvId, m.getSubscriberAddress(),
                                        m.getEntryAt(i)->subscriberSvId);
        break;
    }
    case MSG_SV_SUBSCRIBE_ALL: {
        const SVSubscribeAll m(message);
        sink->svSubscribeAllReceived(target, source, m.getChangeType(), m.getSensorRate(), m.initialUpdateRequested());
        break;
    }
    case MSG_SV_UNSUBSCRIBE_ALL:
        sink->svUnSubscribeAllReceived(target, source, SVUnSubscribeAll(message).getChangeType());
        break;
    case MSG_GET_VD_LIST:
        if (!information) {
            GetVDList m(message);
            sink->virtualDevicesRequested(source);
        }
        break;
    case MSG_GET_SV_LIST:
        if (!information) {
            GetSVList m(message);
            sink->svsRequested(target, source);
        }
        break;
    case MSG_GET_OBJECT_LIST:
        if (!information) {
            GetObjectList m(message);
            sink->objectsRequested(target, source);
        }
        break;
    case MSG_STORE:
        if (!information) {
            const Store m(message);
            sink->storeMsgReceived(m.getNumber(), m.getAction());
        }
        break;
    case MSG_RECALL:
        if (!information) {
            const RecallMsg m(message);
            sink->recallMsgReceived(m.getNumber(), m.getAction());
        }
        break;
    case MSG_SET_VENUE_TABLE:
        if (!information) {
            const SetVenueTable m(message);
            eachLocalAction(
                m,
                [&](unsigned short venue, unsigned short local, unsigned char vd, unsigned char action) {
                    sink->venueTableLocalAction(venue, local, vd, action);
                },
                [&](unsigned short venue, const STRING& local, unsigned char vd, unsigned char action) {
                    sink->venueTableLocalAction(venue, local, vd, action);
                });
        }
        break;
    case MSG_GET_VENUE_TABLE:
        if (!information) {
            GetVenueTable m(message);
            sink->getVenueTableMsgReceived(source);
        }
        break;
    case MSG_RESET:
        sink->resetReceived(target, Reset(message).getSerialNumber());
        break;
    default:
        break;
    }
}

// ---- consumer

void MessageHandlerBase::notifyDataMessage(const bytes& message, ConsumerEventSink* sink)
{
    const MessageHeader header(message);
    if (notifyShared(message, header, sink))
        return;
    const bool information = header.isInformationMessage();
    const ZynbusAddressImpl& source = header.getSourceAddress();
    const ZynbusAddressImpl& target = header.getDestinationAddress();
    switch (header.getMessageId()) {
    case MSG_MULTI_OBJECT_SV_SET: {
        const MultiObjectSVSetInformation m(message);
        for (unsigned short o = 0; o < m.getObjectCount(); ++o) {
            ZynbusAddressImpl objectSource = source;
            objectSource.setObject(m.getObjectAddress(o));
            for (unsigned short i = 0; i < m.getObjectEntryCount(o); ++i) {
                const unsigned short id = m.getEntryAt(o, i)->getID();
                svValue(sink, objectSource, target, id, m.getEntryAt(o, i));
            }
        }
        break;
    }
    case MSG_MULTI_SV_SET_PERCENT:
    case MSG_MULTI_SV_GET_PERCENT:
        if (header.getMessageId() == MSG_MULTI_SV_SET_PERCENT || information) {
            const MultiSVSetPercentInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const auto* e = static_cast<const SVIDValue*>(m.getEntryAt(i));
                const unsigned short id = e->getID();
                sink->svValueChangedPercent(source, target, id, e->getValue());
            }
        }
        break;
    case MSG_MULTI_SV_GET:
        if (information) {
            const MultiSVGetInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const unsigned short id = m.getEntryAt(i)->getID();
                svValue(sink, source, target, id, m.getEntryAt(i));
            }
        }
        break;
    case MSG_MULTI_SV_GET_VALUE_STRING:
        if (information) {
            const MultiSVGetValueStringInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const unsigned short id = m.getEntryAt(i)->getID();
                sink->svValueChangedString(source, target, id, m.getEntryAt(i)->getValue());
            }
        }
        break;
    case MSG_MULTI_SV_GET_ATTRIBUTES:
        if (information) {
            const MultiSVGetAttributesInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const auto* item = m.getEntryAt(i);
                const unsigned short sv = item->getID();
                const ValueList& attributes = item->getValueGroups();
                for (unsigned short a = 0; a < attributes.size(); ++a) {
                    const BaseValueGroup* e = attributes.getObjectAt(a);
                    const unsigned short id = e->getID();
                    attributeValue<true>(e, [&](auto value) { sink->svAttributeDetected(source, target, sv, id, value); });
                }
            }
        }
        break;
    case MSG_GET_ATTRIBUTES:
        if (!information) {
            const GetAttributes m(message);
            const std::vector<unsigned short> ids = idsOf(m.getValueGroups());
            sink->attributesRequested(target, source, ids.empty() ? nullptr : ids.data(),
                                      static_cast<unsigned int>(ids.size()));
        } else {
            const GetAttributesInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const BaseValueGroup* e = m.getEntryAt(i);
                const unsigned short id = e->getID();
                attributeValue<true>(e, [&](auto value) { sink->attributeDetected(source, target, id, value); });
            }
        }
        break;
    case MSG_GET_VD_LIST:
        if (!information) {
            GetVDList m(message);
            sink->virtualDevicesRequested(source);
        } else {
            const GetVDListInformation m(message);
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const VDInfo* e = m.getEntryAt(i);
                const unsigned char vd = e->vdId;
                const unsigned short cls = e->classId;
                sink->virtualDeviceDetected(source, vd, cls);
            }
        }
        break;
    case MSG_GET_SV_LIST:
        if (information) {
            const GetSVListInformation m(message);
            const ZynbusAddressImpl address(source.getNode(), target.getVD(), target.getObject());
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const unsigned short sv = m.getEntryAt(i)->svId;
                const unsigned short cls = m.getEntryAt(i)->classId;
                sink->stateVariableDetected(address, sv, cls);
            }
        }
        break;
    case MSG_GET_OBJECT_LIST:
        if (information) {
            const GetObjectListInformation m(message);
            ZynbusAddressImpl address = source;
            address.setVD(target.getVD());
            for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
                const unsigned int object = m.getEntryAt(i)->objectId;
                sink->objectDetected(address, object, m.getEntryAt(i)->classId);
            }
        }
        break;
    case MSG_GET_VENUE_TABLE:
        if (information) {
            const GetVenueTableInformation m(message);
            VenueTable table(m.getDataType());
            eachLocalAction(
                m,
                [&](unsigned short venue, unsigned short local, unsigned char vd, unsigned char action) {
                    LocalAction a;
                    a.localRecallId = local;
                    a.vdId = vd;
                    a.localAction = action;
                    table.addLocalAction(venue, a);
                },
                [&](unsigned short venue, const STRING& local, unsigned char vd, unsigned char action) {
                    LocalAction a;
                    a.localRecallString = local;
                    a.vdId = vd;
                    a.localAction = action;
                    table.addLocalAction(venue, a);
                });
            sink->notifyVenueTableReceived(source, table);
        }
        break;
    default:
        break;
    }
}

// ---- event log

void MessageHandlerBase::notifyDataMessage(const bytes& message, EventLogEventSink* sink)
{
    const MessageHeader header(message);
    if (header.getMessageId() != MSG_REQUEST_EVENT_LOG)
        return;
    if (!header.isInformationMessage()) {
        sink->eventLogRequested(header.getSourceAddress());
        return;
    }
    const RequestEventLogInformation m(message);
    for (unsigned short i = 0; i < m.getEntryCount(); ++i) {
        std::ostringstream xml;
        m.getEntryAt(i)->getEventAsXml(header.getSourceAddress().getNode(), xml);
        const std::string text = xml.str();
        sink->eventLogReceived(text.c_str());
    }
}

} // namespace zynbuslibrary
