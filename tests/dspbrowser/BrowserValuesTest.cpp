// Values, information caches, listeners and server checks, against a simulated DSP.
#include <algorithm>
#include <cstring>

#include "tests/dspbrowser/BrowserFixture.h"

using namespace browsertest;
using Kelverstone::String;
using simdsp::Fault;

namespace {

class BrowserValues : public BrowserTest {
protected:
    BrowserValues()
    {
        framework().AddModule("", "Gain1", "CGain", {{"channels", 2}});
        framework().AddModule("", "Meter1", "CLevelMeter", {{"channels", 2}});
        gain = param("Gain1/Gain");
        invert = param("Gain1/Polarity Invert");
        level = meter("Meter1/Level");
        dsp().ClearRequests();
    }

    // A set-value answer: whether it was set and the value the DSP now holds.
    static Fault setAnswer(bool set, float value)
    {
        std::vector<uint8_t> payload{static_cast<uint8_t>(set ? 1 : 0)};
        for (uint8_t b : floatBytes(value))
            payload.push_back(b);
        return Fault::Custom(0xA3, payload);
    }

    IModuleBrowser::ParamID gain;
    IModuleBrowser::ParamID invert;
    IModuleBrowser::MeterID level;
};

}

TEST_F(BrowserValues, ValuesPerCoordinate)
{
    EXPECT_TRUE(browser().SetValue(gain, -12.0f, Coordinate(0, 1), false));
    EXPECT_FLOAT_EQ(browser().GetValue(gain, Coordinate(0, 1)), -12.0f);
    EXPECT_FLOAT_EQ(browser().GetValue(gain, Coordinate(0, 0)), 0.0f);
    float held = 0;
    ASSERT_TRUE(framework().GetParamValue("Gain1/Gain", 0, 1, &held));
    EXPECT_FLOAT_EQ(held, -12.0f);

    ASSERT_TRUE(framework().SetMeterValue("Meter1/Level", 0, 1, -3.5f));
    EXPECT_FLOAT_EQ(browser().GetValue(level, Coordinate(0, 1)), -3.5f);
    float reading = 1.0f;
    EXPECT_TRUE(browser().GetValue(level, Coordinate(0, 1), &reading));
    EXPECT_FLOAT_EQ(reading, -3.5f);
    // A read that fails says so and leaves the reading alone.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(browser().GetValue(level, Coordinate(0, 2), &reading));
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(reading, -3.5f);
    EXPECT_TRUE(browser().IsActive(gain));
    EXPECT_TRUE(browser().IsActive(level));

    // Outside the parameter's elements: not set, and a read fails.
    EXPECT_FALSE(browser().SetValue(gain, 1.0f, Coordinate(0, 2), false));
    testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(browser().GetValue(gain, Coordinate(1, 0)), 0.0f);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Result error: 4"), std::string::npos);
}

TEST_F(BrowserValues, TopLevelControlsOfEveryDsp)
{
    struct Case {
        const char* name;
        float value;
    };
    const Case cases[] = {{"Idle", 1.0f}, {"Mute", 1.0f}, {"Sample Rate", 3.0f}}; // rate code 3: 96 kHz
    for (const Case& c : cases) {
        IModuleBrowser::ParamID id = param(c.name);
        EXPECT_TRUE(browser().SetValue(id, c.value, Coordinate(0, 0), false)) << c.name;
        EXPECT_FLOAT_EQ(browser().GetValue(id, Coordinate(0, 0)), c.value) << c.name;
    }
}

TEST_F(BrowserValues, TextsOfValuesAndSteps)
{
    EXPECT_STREQ(browser().GetValueText(gain, -6.0f, Coordinate(0, 0)).c_str(), "-6.00 dB");
    EXPECT_STREQ(browser().GetValueText(invert, 1.0f, Coordinate(0, 0)).c_str(), "Inverted");
    EXPECT_STREQ(browser().GetTickValueText(invert, 0).c_str(), "Normal");
    EXPECT_STREQ(browser().GetValueText(level, -20.0f, Coordinate(0, 1)).c_str(), "-20.00 dB");
    testing::internal::CaptureStdout();
    EXPECT_STREQ(browser().GetTickValueText(invert, 5).c_str(), "");
    EXPECT_STREQ(browser().GetTickValueText(level, 0).c_str(), "");
    testing::internal::GetCapturedStdout();

    // A text of more than 120 characters (filling the payload, with no room for its NUL)
    // is cut to 120.
    std::vector<uint8_t> longText(121, 'x');
    dsp().InjectFault(Fault::Custom(0xA0, longText));
    EXPECT_EQ(browser().GetValueText(gain, 0.0f, Coordinate(0, 0)).length(), 120u);
}

TEST_F(BrowserValues, SilentDspGivesTheFailureResults)
{
    testing::internal::CaptureStdout();
    for (int i = 0; i < 4; ++i)
        dsp().InjectFault(Fault::Silence());
    EXPECT_EQ(browser().GetValue(level, Coordinate(0, 0)), 0.0f);
    EXPECT_STREQ(browser().GetValueText(level, 1.0f, Coordinate(0, 0)).c_str(), "");
    EXPECT_FALSE(browser().IsActive(level));
    EXPECT_FALSE(browser().SetValue(gain, 1.0f, Coordinate(0, 0), false));
    testing::internal::GetCapturedStdout();
}

TEST_F(BrowserValues, SetValueCarriesTheTagAndFlag)
{
    ASSERT_TRUE(browser().SetValue(gain, 1.0f, Coordinate(0, 1), true));
    const void* tag = reinterpret_cast<const void*>(static_cast<uintptr_t>(300));
    ASSERT_TRUE(browser().SetValue(gain, 1.0f, Coordinate(0, 1), tag, false));
    auto sent = requestsOf(0x92);
    ASSERT_EQ(sent.size(), 2u);
    // value (4), coordinate (8), tag address with its count (6), flag (1)
    EXPECT_EQ(std::vector<uint8_t>(sent[0].payload.begin() + 12, sent[0].payload.end()),
              (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(sent[1].payload.begin() + 12, sent[1].payload.end()),
              (std::vector<uint8_t>{5, 0, 0, 0, 0x02, 0x2C, 0}));
}

TEST_F(BrowserValues, ListenersHearTheDspsValueInOrder)
{
    std::vector<RecordingListener::Call> calls;
    RecordingListener listeners[3] = {RecordingListener(&calls), RecordingListener(&calls), RecordingListener(&calls)};
    RecordingListener* byAddress[3] = {&listeners[0], &listeners[1], &listeners[2]};
    std::sort(byAddress, byAddress + 3, std::less<RecordingListener*>());
    RecordingListener* low = byAddress[0];
    RecordingListener* mid = byAddress[1];
    RecordingListener* high = byAddress[2];

    browser().AddListener(high);
    browser().AddListener(low);
    browser().AddListener(gain, mid);
    browser().AddListener(gain, high);  // also a general listener: told twice

    const void* tag = &calls;
    dsp().InjectFault(setAnswer(true, 0.98f));
    EXPECT_TRUE(browser().SetValue(gain, 1.0f, Coordinate(0, 1), tag, false));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].who, low);
    EXPECT_EQ(calls[1].who, high);
    EXPECT_EQ(calls[2].who, mid);
    EXPECT_EQ(calls[3].who, high);
    for (auto& c : calls) {
        EXPECT_FLOAT_EQ(c.value, 0.98f);  // what the DSP holds, not what was asked
        EXPECT_EQ(c.coord, Coordinate(0, 1));
        EXPECT_EQ(c.tag, tag);
        EXPECT_EQ(c.param, gain);
    }

    // The simulated DSP keeps a value inside its range and tells what it kept.
    calls.clear();
    EXPECT_TRUE(browser().SetValue(gain, 50.0f, Coordinate(0, 0), false));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_FLOAT_EQ(calls[0].value, 20.0f);
    EXPECT_EQ(calls[0].tag, nullptr);

    // Another parameter reaches only the general listeners.
    calls.clear();
    EXPECT_TRUE(browser().SetValue(invert, 1.0f, Coordinate(0, 0), false));
    EXPECT_EQ(calls.size(), 2u);

    // Not set, or no answer: nobody is told.
    calls.clear();
    dsp().InjectFault(setAnswer(false, 0.0f));
    EXPECT_FALSE(browser().SetValue(gain, 1.0f, Coordinate(0, 0), false));
    dsp().InjectFault(Fault::Silence());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(browser().SetValue(gain, 1.0f, Coordinate(0, 0), false));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(calls.empty());
}

TEST_F(BrowserValues, RegistrationOfListeners)
{
    std::vector<RecordingListener::Call> calls;
    RecordingListener listener(&calls);

    browser().AddListener(&listener);
    browser().AddListener(&listener);
    browser().RemoveListener(&listener);
    browser().RemoveListener(&listener);  // not there any more: no change
    browser().RemoveAllListeners(gain);   // no listeners: no change
    browser().RemoveListener(gain, &listener);
    EXPECT_TRUE(browser().SetValue(gain, 1.0f, Coordinate(0, 0), false));
    EXPECT_TRUE(calls.empty());

    browser().AddListener(gain, &listener);
    browser().RemoveListener(gain, &listener);
    browser().AddListener(gain, &listener);  // a new relay after the last one went
    EXPECT_TRUE(browser().SetValue(gain, 2.0f, Coordinate(0, 0), false));
    EXPECT_EQ(calls.size(), 1u);
    browser().RemoveAllListeners(gain);
    EXPECT_TRUE(browser().SetValue(gain, 3.0f, Coordinate(0, 0), false));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(BrowserValues, ListenerMayAskTheSameBrowserFromWithinItsCall)
{
    struct Reporter : IModuleBrowserListener {
        void OnParamChanged(IModuleBrowser* b, IModuleBrowser::ParamID p, Coordinate c, float v, const void*) override
        {
            lines.push_back(std::string(b->GetPath(p).c_str()) + " = " + b->GetValueText(p, v, c).c_str());
            if (removeSelf)
                b->RemoveListener(this);
        }
        void OnModuleChanged(IModuleBrowser*, IModuleBrowser::ModuleID, IModuleBrowser::ParamID, Coordinate, float,
                             const void*) override
        {
        }
        std::vector<std::string> lines;
        bool removeSelf = false;
    } reporter;
    browser().AddListener(&reporter);
    EXPECT_TRUE(browser().SetValue(gain, -3.0f, Coordinate(0, 0), false));
    EXPECT_EQ(reporter.lines, std::vector<std::string>{"Gain1/Gain = -3.00 dB"});

    reporter.removeSelf = true;
    EXPECT_TRUE(browser().SetValue(invert, 1.0f, Coordinate(0, 0), false));
    EXPECT_TRUE(browser().SetValue(invert, 0.0f, Coordinate(0, 0), false));
    EXPECT_EQ(reporter.lines.size(), 2u);
}

TEST_F(BrowserValues, InformationIsCachedOnePerKind)
{
    EXPECT_FLOAT_EQ(browser().GetMin(gain), -100.0f);
    EXPECT_FLOAT_EQ(browser().GetMax(gain), 20.0f);
    EXPECT_FLOAT_EQ(browser().GetDefaultValue(gain), 0.0f);
    EXPECT_STREQ(browser().GetUnits(gain).c_str(), "dB");
    EXPECT_STREQ(browser().GetName(gain).c_str(), "Gain");
    EXPECT_TRUE(browser().IsAutomatable(gain));
    EXPECT_EQ(browser().GetDimensions(gain), Coordinate(1, 2));
    EXPECT_EQ(requestsOf(0x9B).size(), 1u);

    EXPECT_EQ(browser().GetNumTicks(invert), 2);
    EXPECT_TRUE(browser().HasTickValueText(invert));
    EXPECT_FALSE(browser().HasTickValueText(gain));
    EXPECT_EQ(requestsOf(0x9B).size(), 3u);  // gain, invert, gain again

    // A meter does not disturb the parameter cache.
    dsp().ClearRequests();
    EXPECT_FLOAT_EQ(browser().GetMin(invert), 0.0f);
    EXPECT_FLOAT_EQ(browser().GetMin(level), -100.0f);
    EXPECT_STREQ(browser().GetName(level).c_str(), "Level");
    EXPECT_EQ(browser().GetDimensions(level), Coordinate(1, 2));
    EXPECT_EQ(browser().GetType(level), 0);
    EXPECT_EQ(browser().GetNumTicks(level), 0);
    EXPECT_FALSE(browser().HasTickValueText(level));
    EXPECT_STREQ(browser().GetUnits(level).c_str(), "dB");
    EXPECT_FLOAT_EQ(browser().GetMax(invert), 1.0f);
    EXPECT_EQ(dsp().RequestCount(), 2u);
    EXPECT_FLOAT_EQ(browser().GetMax(level), 20.0f);
    EXPECT_EQ(browser().GetType(gain), 0);
}

TEST_F(BrowserValues, FailedInformationLeavesTheCacheEmpty)
{
    dsp().InjectFault(Fault::Silence());
    testing::internal::CaptureStdout();
    EXPECT_EQ(browser().GetMin(gain), 0.0f);
    testing::internal::GetCapturedStdout();
    // Nothing is read through the empty cache; the next getter asks again.
    EXPECT_FLOAT_EQ(browser().GetMax(gain), 20.0f);
    EXPECT_EQ(requestsOf(0x9B).size(), 2u);

    // A truncated information answer is refused, not read beyond its bytes.
    dsp().InjectFault(Fault::Custom(0xA5, {0, 0, 0x80, 0x3F}));
    testing::internal::CaptureStdout();
    EXPECT_STREQ(browser().GetName(level).c_str(), "");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Result error: 3"), std::string::npos);
}

TEST_F(BrowserValues, PingEchoAndProtocolVersion)
{
    EXPECT_EQ(browser().PingServer(258), 258);
    auto sent = requestsOf(0xAB);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].address.empty());
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{4, 0x02, 0x01, 0, 0}));
    EXPECT_EQ(browser().PingServer(-5), -5);

    dsp().InjectFault(Fault::Custom(0xAB, {3, 1, 2, 3}));
    EXPECT_EQ(browser().PingServer(258), 0);

    char data[121];
    for (int i = 0; i < 121; ++i)
        data[i] = static_cast<char>(i);
    char out[120] = {};
    dsp().ClearRequests();
    EXPECT_EQ(browser().TestServerEcho(data, 120, out), 120u);
    EXPECT_EQ(std::memcmp(out, data, 120), 0);
    ASSERT_EQ(dsp().RequestCount(), 1u);
    EXPECT_EQ(dsp().Requests()[0].frame.size(), 128u);
    EXPECT_EQ(dsp().Requests()[0].size, 121u);

    EXPECT_EQ(browser().TestServerEcho(data, 121, out), 0u);
    EXPECT_EQ(dsp().RequestCount(), 1u);  // refused before sending
    EXPECT_EQ(browser().TestServerEcho(data, 0, out), 0u);
    EXPECT_EQ(dsp().Requests().back().payload, std::vector<uint8_t>{0});

    EXPECT_STREQ(browser().GetServerProtocolVersion().c_str(), "1.12");
    dsp().InjectFault(Fault::Silence());
    testing::internal::CaptureStdout();
    EXPECT_STREQ(browser().GetServerProtocolVersion().c_str(), "???");
    EXPECT_EQ(browser().PingServer(1), 1);
    testing::internal::GetCapturedStdout();
}

TEST_F(BrowserValues, EchoCountsFromTheDspAreBounded)
{
    char out[120];
    std::memset(out, 0x55, sizeof out);
    // A count above the 120 the echo can hold, and a count above the bytes sent.
    std::vector<uint8_t> tooMany{200};
    tooMany.insert(tooMany.end(), 120, 0x01);
    dsp().InjectFault(Fault::Custom(0xAB, tooMany));
    testing::internal::CaptureStdout();
    EXPECT_EQ(browser().TestServerEcho("abcd", 4, out), 0u);
    dsp().InjectFault(Fault::Custom(0xAB, {50, 1, 2}));
    EXPECT_EQ(browser().TestServerEcho("abcd", 4, out), 0u);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Result error: 3"), std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x55u);  // nothing copied
}
