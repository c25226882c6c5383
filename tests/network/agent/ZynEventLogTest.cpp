// The event log's ring, its sequence numbers, its subscribers and its answers to a request,
// sent through a controller that records what it is given.
#include "framework/storage/Storage.h"
#include "network/agent/ZynBusController.h"
#include "network/agent/ZynEventLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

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

// Events outsiders can make the unit log without end, of every id they can cause (missing
// objects, state variables and attributes, address clashes, library errors, configuration
// switches), beside the unit's own in a log already full of its history: at every rate of the
// flood, from one every ten seconds to hundreds a second, an hour of it stores a handful of
// entries, each carrying the count held back before it, and days of it never take more than a
// quarter of the log within two days, so the unit's own entries of the last two days all stay.
TEST_F(EventLogTest, TheUnitsOwnEntriesOutliveTheEventsOutsidersCause)
{
    struct Flood {
        int everySeconds; // one event each, or
        int perSecond;    // this many a second
        int hours;
    };
    const Flood floods[] = { { 10, 0, 1 }, { 0, 5, 1 }, { 0, 300, 1 }, { 0, 1, 72 } };
    const unsigned short outsiderIds[] = { ZynEventLog::MissingObject, ZynEventLog::MissingStateVariable,
                                           ZynEventLog::MissingAttribute, ZynEventLog::AddressClash,
                                           ZynEventLog::LibraryError, 0xB012, 0xB013 };
    const auto hour = std::chrono::hours(1);
    for (const Flood& flood : floods) {
        SCOPED_TRACE(std::to_string(flood.everySeconds) + " s, " + std::to_string(flood.perSecond) + " a second, " +
                     std::to_string(flood.hours) + " h");
        Vorn::MemDataBlockProvider flash;
        ZynEventLog log(&controller, flash);
        ZynEventLog::Clock::time_point now {};
        log.setClock([&] { return now; });
        // The unit's history fills the log; then one entry of its own every 3 hours.
        unsigned int own = 0;
        std::map<unsigned int, ZynEventLog::Clock::time_point> ownAt;
        auto reportOwn = [&] {
            log.reportEvent(6, 0x801B, ZynEventLog::Priority2, "own " + std::to_string(own), nullptr);
            ownAt[own++] = now;
        };
        for (unsigned int i = 0; i < ZynEventLog::kCapacity; ++i)
            reportOwn();
        std::vector<ZynEventLog::Clock::time_point> outsideStored;
        unsigned long caused = 0;
        const long seconds = flood.hours * 3600L;
        for (long second = 0; second < seconds; ++second, now += std::chrono::seconds(1)) {
            if (second % (3 * 3600) == 1800)
                reportOwn();
            const int events = flood.perSecond ? flood.perSecond : (second % flood.everySeconds == 0 ? 1 : 0);
            for (int i = 0; i < events; ++i, ++caused) {
                const unsigned short id = outsiderIds[caused % std::size(outsiderIds)];
                const unsigned long heldBefore = log.outsideHeld();
                const std::string text = "outside " + std::to_string(caused);
                if (id >= 0xB000) {
                    zynbuslibrary::STRING info(text);
                    if (log.outsideAdmitted(info))
                        log.reportEvent(2, id, ZynEventLog::Priority2, info, nullptr);
                } else {
                    log.reportControlNetworkEvent(id, ZynEventLog::Priority2, text + "\n", nullptr);
                }
                if (log.outsideHeld() == heldBefore)
                    outsideStored.push_back(now);
            }
        }
        std::set<unsigned int> ownKept;
        unsigned long outsideKept = 0, counted = 0;
        for (unsigned int slot = 0; slot < ZynEventLog::kCapacity; ++slot) {
            zynbuslibrary::EventLogInfo entry;
            ASSERT_TRUE(ZynEventLog::parseEvent(stored(flash, "Event." + std::to_string(slot)), entry));
            const std::string info = entry.getInfo();
            if (info.rfind("own ", 0) == 0) {
                ownKept.insert(static_cast<unsigned int>(std::stoul(info.substr(4))));
                continue;
            }
            ++outsideKept;
            const auto more = info.find(" (");
            if (more != std::string::npos)
                counted += std::stoul(info.substr(more + 2));
        }
        // The unit's own entries give way only oldest first, one for each of the outsiders'
        // stored: within two days, at most a quarter of the log; within an hour, the burst and
        // a refill or so. Those of the last two days all stay, however long the flood.
        ASSERT_FALSE(ownKept.empty());
        EXPECT_EQ(own - static_cast<unsigned int>(ownKept.size()), *ownKept.begin());
        EXPECT_EQ(own - 1, *ownKept.rbegin());
        EXPECT_EQ(ZynEventLog::kCapacity, ownKept.size() + outsideKept);
        if (flood.hours == 1) {
            EXPECT_LE(outsideKept, OutsideEventBound::BURST + 6u);
        }
        for (const auto& [number, at] : ownAt)
            if (now - at <= OutsideEventBound::WINDOW && flood.hours > 48) {
                EXPECT_TRUE(ownKept.count(number)) << "own " << number;
            }
        const unsigned int share = ZynEventLog::kCapacity / 4;
        for (std::size_t first = 0, last = 0; last < outsideStored.size(); ++last) {
            while (outsideStored[last] - outsideStored[first] >= OutsideEventBound::WINDOW)
                ++first;
            ASSERT_LE(last - first + 1, share);
        }
        // The flood is not silenced: its first ones are stored, and what was held back is told
        // by the counts of the entries stored after it (but for those since the last one).
        EXPECT_GE(outsideStored.size(), std::min<std::size_t>(caused, OutsideEventBound::BURST));
        EXPECT_EQ(caused - outsideStored.size(), log.outsideHeld());
        if (outsideKept == outsideStored.size()) {
            EXPECT_LE(counted, log.outsideHeld());
            EXPECT_GE(counted + (flood.perSecond ? flood.perSecond : 1) * 3600UL, log.outsideHeld());
        }
    }
}
