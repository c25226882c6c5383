// The event log's ring in its store and its local lines.
#include "app/manager/VantleZynEventLog.h"
#include "framework/core/VornException.h"
#include "framework/storage/Storage.h"

#include <gtest/gtest.h>

namespace {

struct Lines : VantleZynEventLog::Listener {
    void OnEventReceived(std::string text) override { received.push_back(text); }
    std::vector<std::string> received;
};

std::string stored(Vorn::DataBlockProvider& store, const std::string& name)
{
    std::string text;
    store.getBlockAsString(name, text);
    return text;
}

}

TEST(VantleZynEventLogTest, ReportedEventsAreStoredInTheRingAndGoToEachListenerEntry)
{
    Vorn::MemDataBlockProvider store;
    VantleZynEventLog log(store);
    log.setNodeAddress(5);
    Lines lines;
    log.AddListener(&lines);
    log.AddListener(&lines);

    log.reportEvent(6, 0x801B, VantleZynEventLog::Priority2, "System Boot", nullptr);
    EXPECT_EQ((std::vector<std::string> { "VX: 2:6:801b System Boot", "VX: 2:6:801b System Boot" }), lines.received);
    EXPECT_EQ("1", stored(store, "EventLogLastEventNumber"));
    const std::string entry = stored(store, "Event.1");
    EXPECT_EQ(0u, entry.find("<Event Node=\"5\" ID=\"32795\" Category=\"6\" Priority=\"2\" Sequence=\"1\" Date=\""));
    EXPECT_NE(std::string::npos, entry.find("Info=\"System Boot\" Additional=\"\"/>"));

    log.RemoveListener(&lines);
    lines.received.clear();
    log.reportEvent(2, 0xB013, VantleZynEventLog::Priority2, "", nullptr);
    EXPECT_TRUE(lines.received.empty());
    EXPECT_EQ("VX: 2:2:b013 ", VantleZynEventLog::eventLine(2, 0xB013, VantleZynEventLog::Priority2, ""));
    EXPECT_EQ("2", stored(store, "EventLogLastEventNumber"));
}

TEST(VantleZynEventLogTest, ExceptionEventsAreStoredWithoutALocalLineAndTheRingWraps)
{
    Vorn::MemDataBlockProvider store;
    VantleZynEventLog log(store);
    Lines lines;
    log.AddListener(&lines);
    store.setBlockFromString(VantleZynEventLog::kLastEventBlock, "999");
    log.reportExceptionEvent(6, 0x8002, VantleZynEventLog::Priority0, Vorn::VornException("Error binding"), nullptr);
    EXPECT_TRUE(lines.received.empty());
    EXPECT_EQ("0", stored(store, "EventLogLastEventNumber"));
    EXPECT_NE(std::string::npos, stored(store, "Event.0").find("ID=\"32770\" Category=\"6\" Priority=\"0\" Sequence=\"1000\""));
    EXPECT_NE(std::string::npos, stored(store, "Event.0").find("Info=\"Error binding\""));
}
