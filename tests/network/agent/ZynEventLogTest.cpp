// The event log's ring, its sequence numbers, its subscribers and its answers to a request,
// sent through a controller that records what it is given.
#include "framework/storage/Storage.h"
#include "network/agent/ZynBusController.h"
#include "network/agent/ZynEventLog.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zynbuslibrary;

namespace {

struct Sent {
    unsigned short node;
    std::vector<EventLogInfo> entries;
};

class RecordingController : public ZynBusController {
public:
    unsigned short getNodeAddress() const override { return 9; }
    bool isZynBusStarted() const override { return true; }
    void sendSVSet(const Vorn::NetObjectAddress&, unsigned short, const Vorn::ZynValue&) override {}
    void svSubscribe(unsigned short, const Vorn::LocalSVAddress&, bool, unsigned short, bool) override {}
    void svUnSubscribe(unsigned short, const Vorn::LocalSVAddress&, bool) override {}
    void markSensorSvForUnsubscribe(unsigned short, const Vorn::LocalSVAddress&) override {}
    void markSensorSvAsActive(unsigned short, const Vorn::LocalSVAddress&) override {}
    void objectSubscribeAll(unsigned short, unsigned char, unsigned int, bool, bool, bool) override {}
    void objectUnSubscribeAll(unsigned short, unsigned char, unsigned int) override {}
    void sendRequestEventLog(unsigned short) override {}
    void sendSubscribeEventLog(unsigned short, unsigned int) override {}
    void sendUnSubscribeEventLog(unsigned short, unsigned int) override {}
    bool sendRequestEventLogInfo(const ZynbusAddress& peer, const EventLogInfoList& entries) override
    {
        Sent s {peer.getNode(), {}};
        for (const EventLogInfo* e : entries.entries())
            s.entries.push_back(*e);
        sent.push_back(s);
        return true;
    }
    std::vector<Sent> sent;
};

std::string stored(Vorn::DataBlockProvider& store, const std::string& name)
{
    std::string text;
    store.getBlockAsString(name, text);
    return text;
}

struct EventLogTest : ::testing::Test {
    Vorn::MemDataBlockProvider store;
    RecordingController controller;
};

} // namespace

TEST_F(EventLogTest, AFreshStoreStartsAtSlotOneAndTheThousandthEntryWrapsToSlotZero)
{
    ZynEventLog log(&controller, store);
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    log.reportApplicationEvent(7, ZynEventLog::Priority2, "first", nullptr);
    EXPECT_EQ("1", stored(store, "EventLogLastEventNumber"));
    EXPECT_EQ(0u, stored(store, "Event.1").find("<Event Node=\"9\" ID=\"7\" Category=\"1\" Priority=\"2\" Sequence=\"1\""));

    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "999");
    log.reportControlNetworkEvent(ZynEventLog::LibraryError, ZynEventLog::Priority0, "wraps", nullptr);
    EXPECT_EQ("0", stored(store, "EventLogLastEventNumber"));
    EXPECT_NE(std::string::npos, stored(store, "Event.0").find("Category=\"4\" Priority=\"0\" Sequence=\"1000\""));
    log.reportApplicationEvent(8, ZynEventLog::Priority2, "again", nullptr);
    EXPECT_NE(std::string::npos, stored(store, "Event.1").find("Sequence=\"1\""));
    EXPECT_NE(std::string::npos, stored(store, "Event.1").find("Info=\"again\""));

    // The last number is read as the C library reads an unsigned number of base 0.
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0x10");
    log.reportApplicationEvent(9, ZynEventLog::Priority2, "hex", nullptr);
    EXPECT_NE(std::string::npos, stored(store, "Event.17").find("Sequence=\"17\""));
}

TEST_F(EventLogTest, MarkupInTextsIsEscapedOnWriteAndTheRequestAnswersOneReplyPerSlotInSlotOrder)
{
    ZynEventLog log(&controller, store);
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    const BLOCK bytes(std::vector<unsigned char> {1, 2, 3});
    log.reportEvent(6, 0x801B, ZynEventLog::Priority2, "a \"quoted\" <tag> & more", &bytes);
    log.reportEvent(6, 2, ZynEventLog::Priority2, "second", nullptr);
    log.reportEvent(6, 3, ZynEventLog::Priority2, "third", nullptr);
    EXPECT_NE(std::string::npos, stored(store, "Event.1").find("Info=\"a &quot;quoted&quot; &lt;tag&gt; &amp; more\" "
                                                                "Additional=\"1 2 3\"/>"));
    EXPECT_NE(std::string::npos, stored(store, "Event.2").find("Additional=\"\"/>"));
    store.setBlockFromString("Event.5", "not an event");

    log.eventLogRequested(ZynbusAddressImpl(4, 1, 2));
    ASSERT_EQ(3u, controller.sent.size());
    for (const Sent& s : controller.sent) {
        EXPECT_EQ(4, s.node);
        ASSERT_EQ(1u, s.entries.size());
    }
    const EventLogInfo& first = controller.sent[0].entries[0];
    EXPECT_EQ(STRING("a \"quoted\" <tag> & more"), first.getInfo());
    EXPECT_EQ((std::vector<unsigned char> {1, 2, 3}), first.getAdditional().getData());
    EXPECT_EQ(0x801B, first.getEventId());
    EXPECT_EQ(1u, first.getSequence());
    EXPECT_EQ(2, controller.sent[1].entries[0].getEventId());
    EXPECT_EQ(3, controller.sent[2].entries[0].getEventId());
}

TEST_F(EventLogTest, SubscribersGetTheEventsOfTheirCategories)
{
    ZynEventLog log(&controller, store);
    log.eventLogSubscribeReceived(ZynbusAddressImpl(5, 1, 0), 1, 0);
    log.eventLogSubscribeReceived(ZynbusAddressImpl(5, 0, 0), 4, 0);
    log.eventLogSubscribeReceived(ZynbusAddressImpl(3), 0x10000, 0);
    EXPECT_EQ(5u, log.getSubscriptions().at(5));

    log.reportEvent(6, 1, ZynEventLog::Priority2, "boot", nullptr);
    log.reportEvent(0x10004, 2, ZynEventLog::Priority2, "both", nullptr);
    ASSERT_EQ(3u, controller.sent.size());
    EXPECT_EQ(5, controller.sent[0].node);
    EXPECT_EQ(3, controller.sent[1].node);
    EXPECT_EQ(5, controller.sent[2].node);
    EXPECT_EQ(4, controller.sent[1].entries[0].getCategory());

    log.eventLogUnSubscribeReceived(ZynbusAddressImpl(5), 1);
    EXPECT_EQ(4u, log.getSubscriptions().at(5));
    log.eventLogUnSubscribeReceived(ZynbusAddressImpl(5), 4);
    EXPECT_EQ(0u, log.getSubscriptions().count(5));
    log.removeSubscription(3);
    EXPECT_TRUE(log.getSubscriptions().empty());
}

TEST_F(EventLogTest, ReceivedEntriesAreStoredOnlyWithAController)
{
    ZynEventLog alone(store);
    alone.eventLogReceived("<Event Node=\"3\" ID=\"1\"/>");
    EXPECT_FALSE(store.hasDataBlock("EventLogLastEventNumber"));

    ZynEventLog log(&controller, store);
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "41");
    log.eventLogReceived("<Event Node=\"3\" ID=\"1\"/>");
    EXPECT_EQ("42", stored(store, "EventLogLastEventNumber"));
    EXPECT_EQ("<Event Node=\"3\" ID=\"1\"/>", stored(store, "Event.42"));
}

// A stored entry cut inside a UTF-8 sequence (a peer's text ending in a lead byte) is read
// within its own bytes.
TEST(EventLogParse, TextCutInsideAUtf8SequenceStaysInItsBytes)
{
    zynbuslibrary::EventLogInfo entry;
    for (const char* text : {"<?xml ?><Event Info=\"\xDE", "<?xml ?><Event Info=\"a\xDE\"/>", "<Event>\xDE"}) {
        const std::string heap(text);
        ZynEventLog::parseEvent(heap, entry);
    }
    EXPECT_TRUE(ZynEventLog::parseEvent("<Event Category=\"4\" ID=\"7\" Info=\"a &amp; b\"/>", entry));
}

// Events an outsider can repeat without end (a request naming a state variable that does not
// exist, each time another) beside the unit's own: for every rate of the flood, from a few a
// minute to thousands a second, the unit's own events are all stored, the first of the
// flood's kind in each period too, and the rest of it reaches the flash only as a count.
TEST_F(EventLogTest, AnOutsidersRepeatedEventReachesTheFlashABoundedNumberOfTimesAPeriod)
{
    for (const int perSecond : { 1, 3, 50, 2000 }) {
        SCOPED_TRACE("missing state variables a second: " + std::to_string(perSecond));
        Vorn::MemDataBlockProvider flash;
        ZynEventLog log(&controller, flash);
        ZynEventLog::Clock::time_point now {};
        log.setClock([&] { return now; });
        unsigned int own = 0;
        unsigned long flood = 0;
        const int seconds = 5 * 60;
        for (int second = 0; second < seconds; ++second) {
            for (int i = 0; i < perSecond; ++i, ++flood)
                log.reportControlNetworkEvent(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2,
                                              "SV NOT FOUND 1:" + std::to_string(flood) + ":ID 7\n", nullptr);
            // The unit's own events: one every 20 s, of ids of their own.
            if (second % 20 == 0) {
                log.reportApplicationEvent(static_cast<unsigned short>(100 + own % 3), ZynEventLog::Priority2,
                                           "own " + std::to_string(own), nullptr);
                ++own;
            }
            now += std::chrono::seconds(1);
        }
        unsigned int ownStored = 0, floodStored = 0;
        unsigned long counted = 0;
        for (unsigned int slot = 0; slot < ZynEventLog::kCapacity; ++slot) {
            zynbuslibrary::EventLogInfo entry;
            if (!ZynEventLog::parseEvent(stored(flash, "Event." + std::to_string(slot)), entry))
                continue;
            const std::string info = entry.getInfo();
            if (info.rfind("own ", 0) == 0) {
                ++ownStored;
                continue;
            }
            ++floodStored;
            const auto more = info.find(" (");
            if (more != std::string::npos)
                counted += std::stoul(info.substr(more + 2));
        }
        EXPECT_EQ(own, ownStored);
        const unsigned long minutes = seconds / 60;
        EXPECT_LE(floodStored, ZynEventLog::REPEATS * minutes);
        EXPECT_GE(floodStored, std::min<unsigned long>(flood, ZynEventLog::REPEATS * minutes));
        // Every one held back is in a count stored since, or, within the last period, still
        // waits for the next one stored.
        EXPECT_EQ(log.repeatsHeld(), flood - floodStored);
        EXPECT_LE(flood - floodStored - counted, static_cast<unsigned long>(perSecond) * 60);
    }
}
