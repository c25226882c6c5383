// The event log's ring, its sequence numbers, its subscribers and its answers to a request,
// sent through a controller that records what it is given.
#include "framework/storage/Storage.h"
#include "framework/storage/VornStorage.h"
#include "network/agent/ZynBusController.h"
#include "network/agent/ZynEventLog.h"
#include "tests/support/StoreWrites.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <map>
#include <random>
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

// On the flash, an entry and the last number are one transaction of the store, and in a full
// log they write the store's first page and the pages of the two blocks alone, whoever's the
// entry is and wherever its slot lies.
TEST_F(EventLogTest, AnEntryOnTheFlashIsOneTransactionOfThreePages)
{
    testsupport::TempRoot root;
    root.prepare("/mnt/nandfs/usr/eventLog.db");
    testsupport::StoreWrites::now();
    VornStorage::SQLiteDataBlockProvider flash("/mnt/nandfs/usr/eventLog.db");
    {
        Vorn::BlockTransaction fill(flash);
        for (int slot = 0; slot < 1000; ++slot)
            flash.setBlockFromString("Event." + std::to_string(slot),
                                     "<Event Node=\"9\" ID=\"32795\" Category=\"6\" Priority=\"2\" Sequence=\"" +
                                         std::to_string(slot) +
                                         "\" Date=\"2026-12-18\" Time=\"10:00:00\" Info=\"System Boot\" Additional=\"\"/>");
        flash.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "499");
        fill.commit();
    }
    ZynEventLog log(&controller, flash);
    for (ZynEventLog::Cause cause : { ZynEventLog::Cause::Unit, ZynEventLog::Cause::User, ZynEventLog::Cause::User }) {
        const testsupport::StoreWrites before = testsupport::StoreWrites::now();
        log.reportEvent(2, 0xB012, ZynEventLog::Priority2, "Switch to Config 3", nullptr, cause);
        const testsupport::StoreWrites spent = testsupport::StoreWrites::now() - before;
        EXPECT_EQ(1, spent.journals);
        EXPECT_LE(spent.databasePages, 3);
    }
    EXPECT_EQ("502", stored(flash, "EventLogLastEventNumber"));
    EXPECT_NE(std::string::npos, stored(flash, "Event.502").find("Info=\"Switch to Config 3\""));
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

namespace {

using Cause = ZynEventLog::Cause;

// One event of a generated mix: when it happens, whose it is, its id.
struct Happening {
    ZynEventLog::Clock::duration at;
    Cause cause;
    unsigned short id;
};

// The families of a mix, each with rhythms of its own over three hours: the unit's own
// events now and then, and a busy stretch of them; users switching configurations in
// sessions; a peer switching again and again; outsiders quiet, one every ten seconds, three a
// second, in step with the flash's bound, flooding, or at a rhythm of their own.
std::vector<Happening> generatedMix(std::mt19937& random)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const auto span = std::chrono::hours(3);
    std::vector<Happening> mix;
    auto uniform = [&](long long low, long long high) {
        return std::uniform_int_distribution<long long>(low, high)(random);
    };
    for (auto at = ZynEventLog::Clock::duration(); at < span; at += seconds(uniform(10, 900)))
        mix.push_back({ at, Cause::Unit, 0x801B });
    // A busy stretch of the unit's own, once a second for up to 25 minutes: around the ring.
    const ZynEventLog::Clock::duration busy = seconds(uniform(0, 3 * 3600));
    for (auto at = busy, end = busy + seconds(uniform(0, 1500)); at < end; at += seconds(1))
        mix.push_back({ at, Cause::Unit, 0x8009 });
    for (int session = 0, sessions = static_cast<int>(uniform(0, 12)); session < sessions; ++session) {
        ZynEventLog::Clock::duration at = seconds(uniform(0, 3 * 3600));
        for (int i = 0, switches = static_cast<int>(uniform(1, 30)); i < switches; ++i, at += seconds(uniform(2, 40))) {
            mix.push_back({ at, Cause::User, 0xB012 });
            mix.push_back({ at + seconds(1), Cause::User, 0xB013 });
        }
    }
    const unsigned short outsiderIds[] = { ZynEventLog::MissingObject, ZynEventLog::MissingStateVariable,
                                           ZynEventLog::MissingAttribute, ZynEventLog::AddressClash,
                                           ZynEventLog::LibraryError };
    for (int phase = 0, phases = static_cast<int>(uniform(1, 8)); phase < phases; ++phase) {
        const ZynEventLog::Clock::duration from = seconds(uniform(0, 3 * 3600));
        const ZynEventLog::Clock::duration length = seconds(uniform(10, 900));
        const long long rhythm = uniform(0, 5);
        // Peers switch one configuration after another, each a switch and its end.
        if (rhythm == 0) {
            for (ZynEventLog::Clock::duration at = from; at < from + length; at += seconds(uniform(1, 5))) {
                mix.push_back({ at, Cause::Peer, 0xB012 });
                mix.push_back({ at + milliseconds(500), Cause::Peer, 0xB013 });
            }
            continue;
        }
        const milliseconds every[] = { seconds(10), milliseconds(300), ZynEventLog::kOutsiderRefill, milliseconds(5),
                                       milliseconds(uniform(1, 3000)) };
        for (ZynEventLog::Clock::duration at = from; at < from + length && at - from < seconds(rhythm == 4 ? 10 : 300);
             at += every[rhythm - 1])
            mix.push_back({ at, Cause::Outsider, outsiderIds[uniform(0, 4)] });
    }
    std::stable_sort(mix.begin(), mix.end(), [](const Happening& a, const Happening& b) { return a.at < b.at; });
    return mix;
}

class CountingController : public RecordingController {
public:
    bool sendRequestEventLogInfo(const ZynbusAddress&, const EventLogInfoList&) override
    {
        ++pushed;
        return true;
    }
    std::size_t pushed = 0;
};

struct Found {
    std::string tag;
    unsigned int sequence;
};

// What a reader finds: every slot's entry, by the first word of its text.
std::vector<Found> readerFinds(Vorn::DataBlockProvider& flash)
{
    std::vector<Found> found;
    for (unsigned int slot = 0; slot < ZynEventLog::kCapacity; ++slot) {
        zynbuslibrary::EventLogInfo entry;
        if (!ZynEventLog::parseEvent(stored(flash, "Event." + std::to_string(slot)), entry))
            continue;
        const std::string info = entry.getInfo();
        found.push_back({ info.substr(0, info.find(' ')), entry.getSequence() });
    }
    return found;
}

} // namespace

// Generated mixes of the unit's own events, users', peers' switches and outsiders' events,
// over many seeds, on a log that starts with some of the unit's history: every event is
// pushed to a subscriber of every category; a reader finds the newest of the unit's and the
// users' entries in every slot the outsiders do not hold, never fewer than three quarters of
// the log, and the newest of the peers' and outsiders' entries stored, as many as their share
// holds; the outsiders' entries reach the flash within their bound; and sorted by their
// numbers, counted back from the last number, the entries come in the order they happened.
TEST_F(EventLogTest, AReaderFindsEveryOwnAndUserEntryAndTheNewestOutsidersOverGeneratedMixes)
{
    for (unsigned int seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        Vorn::MemDataBlockProvider flash;
        flash.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
        CountingController subscriber;
        ZynEventLog log(&subscriber, flash);
        log.eventLogSubscribeReceived(ZynbusAddressImpl(5), 0xFFFF, 0);
        ZynEventLog::Clock::time_point now {};
        log.setClock([&] { return now; });

        // Tags in the order made: "k<n>" the unit's and users', "o<n>" the others' stored.
        std::vector<std::string> kept, outsiders;
        const auto history = std::uniform_int_distribution<int>(0, 1500)(random);
        for (int i = 0; i < history; ++i) {
            kept.push_back("k" + std::to_string(kept.size()));
            log.reportEvent(6, 0x801B, ZynEventLog::Priority2, kept.back(), nullptr);
        }
        const std::vector<Happening> mix = generatedMix(random);
        std::size_t outsidersCaused = 0, pushes = subscriber.pushed;
        std::vector<ZynEventLog::Clock::duration> outsidersStoredAt;
        for (const Happening& happening : mix) {
            now = ZynEventLog::Clock::time_point(happening.at);
            const unsigned long heldBefore = log.held();
            const bool keeps = happening.cause == Cause::Unit || happening.cause == Cause::User;
            const std::string tag = (keeps ? "k" + std::to_string(kept.size()) : "o" + std::to_string(outsiders.size()));
            if (happening.cause == Cause::Outsider)
                log.reportControlNetworkEvent(happening.id, ZynEventLog::Priority2, tag + " missing\n", nullptr);
            else
                log.reportEvent(2, happening.id, ZynEventLog::Priority2, tag, nullptr, happening.cause);
            ++pushes;
            if (keeps) {
                kept.push_back(tag);
                continue;
            }
            const bool stored = log.held() == heldBefore;
            if (stored)
                outsiders.push_back(tag);
            if (happening.cause == Cause::Outsider) {
                ++outsidersCaused;
                if (stored)
                    outsidersStoredAt.push_back(happening.at);
            }
        }
        ASSERT_EQ(pushes, subscriber.pushed);

        const std::vector<Found> found = readerFinds(flash);
        std::set<std::string> tags;
        for (const Found& entry : found)
            tags.insert(entry.tag);
        auto newestFound = [&](const std::vector<std::string>& made) {
            std::size_t count = 0;
            while (count < made.size() && tags.count(made[made.size() - 1 - count]))
                ++count;
            return count;
        };
        const std::size_t keptFound = newestFound(kept), outsidersFound = newestFound(outsiders);
        // Nothing but the newest of each: a run of the newest ones is all there is.
        EXPECT_EQ(tags.size(), keptFound + outsidersFound);
        EXPECT_EQ(std::min<std::size_t>(outsiders.size(), ZynEventLog::kOutsiderShare), outsidersFound);
        EXPECT_EQ(std::min<std::size_t>(kept.size(), ZynEventLog::kCapacity - outsidersFound), keptFound);

        // The outsiders' bound: within any minute, at most its burst and one a refill.
        const auto minute = std::chrono::minutes(1);
        const std::size_t perMinute = ZynEventLog::kOutsiderBurst + minute / ZynEventLog::kOutsiderRefill + 1;
        for (std::size_t first = 0, last = 0; last < outsidersStoredAt.size(); ++last) {
            while (outsidersStoredAt[last] - outsidersStoredAt[first] >= minute)
                ++first;
            ASSERT_LE(last - first + 1, perMinute);
        }
        if (outsidersCaused > 0) {
            EXPECT_FALSE(outsidersStoredAt.empty());
        }

        // A reader sorts by number, counted back from the last one: the order made.
        const unsigned int last = static_cast<unsigned int>(std::stoul(stored(flash, "EventLogLastEventNumber")));
        std::map<std::string, std::size_t> order;
        for (std::size_t i = 0; i < kept.size(); ++i)
            order["k" + std::to_string(i)] = i;
        std::vector<std::pair<unsigned int, std::size_t>> byNumber;
        for (const Found& entry : found)
            if (entry.tag[0] == 'k')
                byNumber.emplace_back((last + ZynEventLog::kCapacity - entry.sequence % ZynEventLog::kCapacity) %
                                          ZynEventLog::kCapacity,
                                      order.at(entry.tag));
        std::sort(byNumber.begin(), byNumber.end(), std::greater<>());
        for (std::size_t i = 1; i < byNumber.size(); ++i)
            ASSERT_LT(byNumber[i - 1].second, byNumber[i].second) << "behind by " << byNumber[i].first;
    }
}

// Outsiders' entries that take the oldest one's slot carry the number of the newest entry
// stored before them: sorted by number they follow it, and the last number stays the
// ring's. The unit's next entry takes the next number and slot, past the outsiders' slots.
TEST_F(EventLogTest, AnOutsiderEntryPastTheShareTakesTheOldestOnesSlotAndTheNewestNumber)
{
    ZynEventLog log(&controller, store);
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    ZynEventLog::Clock::time_point now {};
    log.setClock([&] { return now; });
    for (unsigned int i = 0; i < ZynEventLog::kOutsiderShare; ++i, now += ZynEventLog::kOutsiderRefill)
        log.reportControlNetworkEvent(ZynEventLog::MissingObject, ZynEventLog::Priority2, "o" + std::to_string(i), nullptr);
    log.reportEvent(6, 0x801B, ZynEventLog::Priority2, "own", nullptr);
    const std::string share = std::to_string(ZynEventLog::kOutsiderShare + 1);
    EXPECT_EQ(share, stored(store, "EventLogLastEventNumber"));
    EXPECT_NE(std::string::npos, stored(store, "Event." + share).find("Sequence=\"" + share + "\" "));

    log.reportControlNetworkEvent(ZynEventLog::MissingObject, ZynEventLog::Priority2, "newest", nullptr);
    EXPECT_NE(std::string::npos, stored(store, "Event.1").find("Sequence=\"" + share + "\" "));
    EXPECT_NE(std::string::npos, stored(store, "Event.1").find("Info=\"newest\""));
    EXPECT_EQ(share, stored(store, "EventLogLastEventNumber"));

    // Around the ring: the outsiders' slots 2 to the share are passed over.
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "999");
    log.reportEvent(6, 0x801B, ZynEventLog::Priority2, "1000", nullptr);
    log.reportEvent(6, 0x801B, ZynEventLog::Priority2, "past", nullptr);
    EXPECT_NE(std::string::npos, stored(store, "Event.0").find("Info=\"1000\""));
    EXPECT_NE(std::string::npos, stored(store, "Event.1").find("Info=\"newest\""));
    EXPECT_NE(std::string::npos, stored(store, "Event." + share).find("Info=\"past\""));
    EXPECT_EQ(share, stored(store, "EventLogLastEventNumber"));
}

// A unit restarted again and again, each time flooded: the outsiders' entries already stored
// count in their share, so each flood replaces the last one's and the unit's own history
// keeps three quarters of the log.
TEST_F(EventLogTest, RestartsBetweenFloodsLeaveTheUnitsHistoryItsThreeQuarters)
{
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    for (int boot = 0; boot < 4; ++boot) {
        SCOPED_TRACE(boot);
        ZynEventLog log(&controller, store);
        ZynEventLog::Clock::time_point now {};
        log.setClock([&] { return now; });
        for (int i = 0; i < 400; ++i)
            log.reportEvent(6, 0x801B, ZynEventLog::Priority2, "own", nullptr);
        for (int i = 0; i < 600; ++i, now += ZynEventLog::kOutsiderRefill)
            log.reportControlNetworkEvent(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2,
                                          "b" + std::to_string(boot), nullptr);
    }
    std::size_t own = 0, latest = 0;
    for (const Found& entry : readerFinds(store)) {
        own += entry.tag == "own";
        latest += entry.tag == "b3";
    }
    EXPECT_EQ(ZynEventLog::kCapacity - ZynEventLog::kOutsiderShare, own);
    EXPECT_EQ(ZynEventLog::kOutsiderShare, latest);
}

// The share's entries read back after a restart in the order they were made, however often
// the unit's entries took the numbers round the ring under them: the entries that took an
// oldest one's slot carry a number that, counted back from the last one, looks older than
// entries stored before them. A peer's switch and new network settings in the share stay in
// it.
TEST_F(EventLogTest, AfterARestartTheShareGivesWayOldestFirstThoughTheNumbersWentRound)
{
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    std::time_t wall = 1700000000;
    ZynEventLog::Clock::time_point now {};
    auto outsider = [&](ZynEventLog& log, const std::string& tag) {
        log.reportControlNetworkEvent(ZynEventLog::MissingObject, ZynEventLog::Priority2, tag, nullptr);
        now += ZynEventLog::kOutsiderRefill;
        ++wall;
    };
    auto own = [&](ZynEventLog& log, int count) {
        for (int i = 0; i < count; ++i, ++wall)
            log.reportEvent(6, 0x801B, ZynEventLog::Priority2, "own", nullptr);
    };
    {
        ZynEventLog log(&controller, store);
        log.setClock([&] { return now; });
        log.setWallClock([&] { return wall; });
        // "a" and a peer's new network settings "n": numbers and slots 1 to 250; "b" and the
        // peer's switch "p" take the slots of the oldest of them with number 750; then the
        // unit's entries go round to number 550.
        for (unsigned int i = 1; i < ZynEventLog::kOutsiderShare; ++i)
            outsider(log, "a");
        log.reportControlNetworkEvent(ZynEventLog::Reconfigure, ZynEventLog::Priority2, "n", nullptr);
        ++wall;
        own(log, 500);
        for (int i = 0; i < 124; ++i)
            outsider(log, "b");
        log.reportEvent(2, 0xB012, ZynEventLog::Priority2, "p", nullptr, Cause::Peer);
        ++wall;
        own(log, 550);
        ASSERT_EQ("550", stored(store, "EventLogLastEventNumber"));
    }
    ZynEventLog log(&controller, store);
    log.setClock([&] { return now; });
    log.setWallClock([&] { return wall; });
    for (int i = 0; i < 125; ++i)
        outsider(log, "c");
    std::map<std::string, std::size_t> found;
    for (const Found& entry : readerFinds(store))
        ++found[entry.tag];
    EXPECT_EQ(0u, found["a"]);
    EXPECT_EQ(0u, found["n"]);
    EXPECT_EQ(124u, found["b"]);
    EXPECT_EQ(1u, found["p"]);
    EXPECT_EQ(125u, found["c"]);
    EXPECT_EQ(ZynEventLog::kCapacity - ZynEventLog::kOutsiderShare, found["own"]);
}

// Every event reaches a subscriber of its category when it happens, stored or held back; a
// peer that makes one event a second beside the unit's work has each of them stored; what an
// outsider's flood held back is counted on the next entry stored.
TEST_F(EventLogTest, EveryEventIsPushedAndOneASecondIsStoredEveryTime)
{
    ZynEventLog log(&controller, store);
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    ZynEventLog::Clock::time_point now {};
    log.setClock([&] { return now; });
    log.eventLogSubscribeReceived(ZynbusAddressImpl(5), 4, 0);
    for (int i = 0; i < 500; ++i)
        log.reportControlNetworkEvent(ZynEventLog::MissingObject, ZynEventLog::Priority2, "flood\n", nullptr);
    EXPECT_EQ(500u, controller.sent.size());
    EXPECT_EQ(500u - ZynEventLog::kOutsiderBurst, log.held());
    now += std::chrono::seconds(1);
    controller.sent.clear();
    for (int i = 0; i < 15; ++i, now += std::chrono::seconds(1)) {
        log.reportEvent(2, 0xB012, ZynEventLog::Priority2, "own", nullptr);
        log.reportControlNetworkEvent(ZynEventLog::MissingObject, ZynEventLog::Priority2,
                                      "explored " + std::to_string(i) + "\n", nullptr);
    }
    EXPECT_EQ(15u, controller.sent.size());
    EXPECT_EQ(500u - ZynEventLog::kOutsiderBurst, log.held());
    std::size_t explored = 0;
    for (const Found& entry : readerFinds(store))
        explored += entry.tag == "explored";
    EXPECT_EQ(15u, explored);
    const std::string first = stored(store, "Event." + std::to_string(ZynEventLog::kOutsiderBurst + 2));
    EXPECT_NE(std::string::npos, first.find("Info=\"explored 0 (470 more since the last entry)\"")) << first;
}

// An outsider's event held back that no subscriber is told of costs no look into the store:
// a request naming thousands of missing state variables is answered in a moment however slow
// the flash, and the count of those held back still reaches the next entry stored.
TEST_F(EventLogTest, HeldBackEventsNoSubscriberHearsLeaveTheStoreAlone)
{
    struct CountingStore : Vorn::MemDataBlockProvider {
        bool hasDataBlock(const std::string& name) override
        {
            ++looks;
            return MemDataBlockProvider::hasDataBlock(name);
        }
        int looks = 0;
    } counting;
    ZynEventLog log(&controller, counting);
    counting.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    ZynEventLog::Clock::time_point now {};
    log.setClock([&] { return now; });
    for (unsigned int i = 0; i < ZynEventLog::kOutsiderBurst; ++i)
        log.reportControlNetworkEvent(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2, "missing\n", nullptr);
    counting.looks = 0;
    for (int i = 0; i < 1000; ++i)
        log.reportControlNetworkEvent(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2, "missing\n", nullptr);
    EXPECT_EQ(0, counting.looks);
    EXPECT_EQ(1000u, log.held());

    now += std::chrono::seconds(1);
    log.reportControlNetworkEvent(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2, "after\n", nullptr);
    const std::string entry = stored(counting, "Event." + std::to_string(ZynEventLog::kOutsiderBurst + 1));
    EXPECT_NE(std::string::npos, entry.find("Info=\"after (1000 more since the last entry)\"")) << entry;
}
