// Feeds arbitrary bytes to the message header and to every message decoder of the
// catalogue, then re-encodes what decoded, and hands the bytes to the multi-part reassembly.
#include "network/messages/AttributeMessages.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/EventLogMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/MultiPart.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/ValueMessages.h"
#include "network/messages/VenueMessages.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>

using namespace zynbuslibrary;

namespace {

class SinkNode : public MultiPartNode {
public:
    unsigned int getMaxMessageSize() const override { return 64; }
    void writePart(const bytes&) override {}
    void onReassembledMessage(const bytes& message) override { MessageHeader header(message); }
};

template <class M>
void tryDecode(const bytes& data)
{
    try {
        M message(data);
        bytes out;
        message.encode(out);
    } catch (const Exception&) {
    } catch (const std::out_of_range&) {
    }
}

template <class M>
void walkEntries(const bytes& data)
{
    try {
        M message(data);
        for (unsigned short i = 0; i < message.getEntryCount(); ++i)
            (void)message.getEntryAt(i);
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The decoders trace short reads on standard output.
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    const bytes input(data, data + size);

    try {
        MessageHeader header(input);
        (void)MessageHeader::getHeaderLength(input);
        (void)MessageHeader::getMessageLength(input);
        if (header.isMultipartMessage()) {
            static MultiPartMessageHandler handler;
            SinkNode node;
            handler.handleMessage(&node, header, input);
        }
    } catch (const Exception&) {
    }

    tryDecode<MultiSVSet>(input);
    tryDecode<MultiSVSetInformation>(input);
    tryDecode<MultiSVSetPercent>(input);
    tryDecode<MultiSVSetPercentInformation>(input);
    tryDecode<MultiSVGet>(input);
    tryDecode<MultiSVGetInformation>(input);
    tryDecode<MultiSVGetPercent>(input);
    tryDecode<MultiSVGetPercentInformation>(input);
    tryDecode<MultiSVGetValueString>(input);
    tryDecode<MultiSVGetValueStringInformation>(input);
    tryDecode<MultiSVBump>(input);
    tryDecode<MultiSVBumpInformation>(input);
    tryDecode<MultiSVBumpPercent>(input);
    tryDecode<MultiSVBumpPercentInformation>(input);
    tryDecode<MultiObjectSVSet>(input);
    tryDecode<MultiObjectSVSetInformation>(input);
    tryDecode<MultiSVSubscribe>(input);
    tryDecode<MultiSVSubscribePercent>(input);
    tryDecode<MultiSVSubscribeString>(input);
    tryDecode<MultiSVUnSubscribe>(input);
    tryDecode<SVSubscribeAll>(input);
    tryDecode<SVUnSubscribeAll>(input);
    tryDecode<GetAttributes>(input);
    tryDecode<GetAttributesInformation>(input);
    tryDecode<SetAttributes>(input);
    tryDecode<MultiSVGetAttributes>(input);
    tryDecode<MultiSVGetAttributesInformation>(input);
    tryDecode<MultiSVSetAttributes>(input);
    tryDecode<GetVDList>(input);
    tryDecode<GetVDListInformation>(input);
    tryDecode<GetObjectList>(input);
    tryDecode<GetObjectListInformation>(input);
    tryDecode<GetSVList>(input);
    tryDecode<GetSVListInformation>(input);
    tryDecode<DescribeVD>(input);
    tryDecode<DiscoInfo>(input);
    tryDecode<GetNetworkInfo>(input);
    tryDecode<GetNetworkInfoInformation>(input);
    tryDecode<RequestAddress>(input);
    tryDecode<AddressUsed>(input);
    tryDecode<SetAddress>(input);
    tryDecode<Goodbye>(input);
    tryDecode<Hello>(input);
    tryDecode<Locate>(input);
    tryDecode<Reset>(input);
    tryDecode<RequestEventLog>(input);
    tryDecode<RequestEventLogInformation>(input);
    tryDecode<SubscribeEventLog>(input);
    tryDecode<UnSubscribeEventLog>(input);
    tryDecode<Store>(input);
    tryDecode<StoreInformation>(input);
    tryDecode<RecallMsg>(input);
    tryDecode<SetVenueTable>(input);
    tryDecode<GetVenueTable>(input);
    tryDecode<GetVenueTableInformation>(input);

    walkEntries<MultiSVSetInformation>(input);
    walkEntries<GetAttributesInformation>(input);
    walkEntries<RequestEventLogInformation>(input);

    try {
        RequestEventLogInformation log(input);
        std::ostringstream xml;
        for (unsigned short i = 0; i < log.getEntryCount(); ++i)
            log.getEntryAt(i)->getEventAsXml(1, xml);
    } catch (const Exception&) {
    }
    try {
        GetVenueTableInformation table(input);
        VenueTable rebuilt = table.getMappings().toVenueTable();
        rebuilt.validate();
        for (unsigned short m = 0; m < table.getNumberOfMappings(); ++m) {
            unsigned short id = 0;
            unsigned char count = 0;
            table.getMappingAt(m, id, count);
            for (unsigned short a = 0; a < count; ++a) {
                unsigned short number = 0;
                STRING text;
                unsigned char vd = 0, action = 0;
                table.getLocalActionAt(m, a, number, vd, action);
                table.getLocalActionAt(m, a, text, vd, action);
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
