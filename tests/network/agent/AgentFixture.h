#pragma once
// The device agent over the console tests' small unit (virtual device 1 "Main" with object
// 20 "Strip": SVs 1 Gain, 2 Mute, 3 Freq, 4 Meter (a FLOAT32 sensor), 5 Count (UWORD),
// attributes 40 (LONG) and 41 (STRING), child object 21 "EQ" with SV 1). The library is
// started in the test's own network namespace; its provider records every send instead of
// sending, and the test's thread is the dispatcher's.
#include "network/agent/ZynClientObject.h"
#include "network/agent/ZynEventLog.h"
#include "framework/storage/Storage.h"
#include "tests/framework/console/ConsoleTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace agenttest {

using namespace zynbuslibrary;

std::string text(const ZynbusAddress& a);
// "id:type=value" for each entry.
std::string entries(const ValueList& list);

class RecordingProvider : public ProviderImpl {
public:
    using ProviderImpl::ProviderImpl;

    void provideSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t, int v) override;
    void provideSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t,
                        double v) override;
    void provideSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t,
                        const char* v) override;
    void provideSVValues(const ZynbusAddress& s, const ZynbusAddress& d, ValueList& values) override;
    void provideSVValuesPercent(const ZynbusAddress& s, const ZynbusAddress& d, const std::vector<unsigned short>& ids,
                                const std::vector<unsigned short>& words) override;
    void provideSVValuesString(const ZynbusAddress& s, const ZynbusAddress& d, const std::vector<unsigned short>& ids,
                               const std::vector<STRING>& texts) override;
    void setSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t, int v) override;
    void setSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t, double v) override;
    void setSVValues(const ZynbusAddress& s, const ZynbusAddress& d, ValueList& values) override;
    void setSVValuePercent(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id,
                           unsigned short word) override;
    void setSensorSVValue(const ZynbusAddress& s, const ZynbusAddress& d, unsigned short id, DataType t,
                          double v) override;
    void sendMultiObjectSVSetInfo(const ZynbusAddress& s, const ZynbusAddress& d, ObjectCollection& objects) override;
    void provideObjects(const ZynbusAddress& peer, const std::vector<unsigned int>& objects,
                        const std::vector<unsigned short>& classIds) override;
    void provideSVs(const ZynbusAddress& peer, const std::vector<unsigned short>& ids,
                    const std::vector<unsigned short>& classIds) override;
    void provideAttribute(const ZynbusAddress& peer, unsigned short id, DataType t, int v) override;
    void provideAttribute(const ZynbusAddress& peer, unsigned short id, DataType t, const char* v) override;
    void provideAttributes(const ZynbusAddress& s, const ZynbusAddress& d) override;
    void provideSvAttributes(const ZynbusAddress& s, const ZynbusAddress& d, SVCollection& perSv) override;
    void sendAttributes(const ZynbusAddress& s, const ZynbusAddress& d, ValueList& attributes) override;
    void sendOurGoodbyes() override { calls.push_back("goodbyes"); }
    void sendAddressUsed(unsigned short node) override { calls.push_back("addressUsed " + std::to_string(node)); }

    std::vector<std::string> take();

    std::vector<std::string> calls;
    // The wire form of the last value list handed over (its count and entries).
    bytes lastValues;
};

struct RecordingFactory : IProviderFactory {
    ProviderImpl* MakeProvider(MessageHandler& h, Nodes& n, DispatchUtil& d) const override;
    void DestroyProvider(ProviderImpl* provider) const override { delete provider; }
};

struct AgentTest : ::testing::Test {
    AgentTest();
    ~AgentTest() override;

    RecordingProvider& provider() { return *static_cast<RecordingProvider*>(agent->getProvider()); }
    Vorn::ZynInterface& iface() { return tree.iface(); }
    // Runs what the agent posted to the dispatcher.
    void drain();
    // Events stored in the log, oldest first, as "id text".
    std::vector<std::string> events();

    RecordingFactory factory;
    consoletest::ConsoleTree tree;
    Vorn::DispatcherBase dispatcher;
    Vorn::MemDataBlockProvider store;
    ZynEventLog log { store };
    std::unique_ptr<ZynClientObject> agent;
    const ZynbusAddressImpl strip { 0x1234, 1, 20 };
    const ZynbusAddressImpl peer { 3, 0, 0 };
};

} // namespace agenttest
