// The room auto-calibration object in each of the six configurations: its channel layout,
// the guards of an unbound object, and how state-variable changes become statechart
// events.
#include "app/products/ZqAutoEq.h"
#include "framework/objects/SVBase.h"
#include "tests/app/products/ProductRig.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using producttest::ProductRig;

namespace {

ZqAutoEq& autoEqOf(ProductRig& rig)
{
    return dynamic_cast<ZqAutoEq&>(rig.object("AutoEq"));
}

// The events the object hands to its statechart, as text.
struct EventLog {
    explicit EventLog(ZqAutoEq& autoEq)
    {
        autoEq.setEventObserver([this](const boost::statechart::event_base& e) { events.push_back(describe(e)); });
    }
    static std::string describe(const boost::statechart::event_base& e)
    {
        using A = ZqAutoEq;
        std::ostringstream out;
        if (dynamic_cast<const A::StartPreLevelCalibrationEvent*>(&e)) out << "StartPreLevel";
        else if (dynamic_cast<const A::StartSystemCalibrationEvent*>(&e)) out << "StartSystem";
        else if (dynamic_cast<const A::StartAutoCalibrationEvent*>(&e)) out << "StartAuto";
        else if (dynamic_cast<const A::NextMicPositionEvent*>(&e)) out << "NextMic";
        else if (dynamic_cast<const A::CalculateAutoEqEvent*>(&e)) out << "Calculate";
        else if (dynamic_cast<const A::StartFinalLevelCalibrationEvent*>(&e)) out << "StartFinalLevel";
        else if (dynamic_cast<const A::PauseEvent*>(&e)) out << "Pause";
        else if (dynamic_cast<const A::ResumeEvent*>(&e)) out << "Resume";
        else if (dynamic_cast<const A::CancelEvent*>(&e)) out << "Cancel";
        else if (auto* r = dynamic_cast<const A::AutoTrimResultEvent*>(&e)) out << "TrimResult " << r->result;
        else if (auto* q = dynamic_cast<const A::AutoEqResultEvent*>(&e)) out << "EqResult " << q->result;
        else if (auto* t = dynamic_cast<const A::AutoDelayTimeOfFlightMeterEvent*>(&e)) out << "TimeOfFlight " << t->value;
        else if (auto* a = dynamic_cast<const A::AutoTrimLevelMeterEvent*>(&e)) out << "TrimLevel " << a->value;
        else if (auto* l = dynamic_cast<const A::AutoLevelMeterEvent*>(&e)) out << "Level " << l->value;
        else if (auto* p = dynamic_cast<const A::PeqResultEvent*>(&e)) out << "Peq " << p->index << " " << p->value;
        else out << "?";
        return out.str();
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }
    std::vector<std::string> events;
};

void setSV(ZqAutoEq& autoEq, unsigned short id, double units)
{
    autoEq.findSV(id, Vorn::Admin)->setValueFromUnits(units, Vorn::Admin, true);
}

void setSV(ZqAutoEq& autoEq, const std::string& name, double units)
{
    setSV(autoEq, autoEq.findSV(name, Vorn::Admin, true), units);
}

struct Layout {
    unsigned int configuration;
    unsigned int channels;
    std::vector<std::pair<unsigned int, std::string>> strips;  // channel, strip name
    std::vector<std::pair<unsigned int, ZqAutoEq::ChannelType>> types;
};

const Layout layouts[] = {
    {1, 24, {{0, "Mono_Strip_1"}, {19, "Mono_Strip_20"}, {20, "Sub_Strip_1"}, {23, "Sub_Strip_4"}},
     {{0, ZqAutoEq::MonoChannel}, {23, ZqAutoEq::SubChannel}}},
    {2, 22, {{0, "Mono_Strip_1"}, {21, "Sub_Strip_2"}}, {{21, ZqAutoEq::SubChannel}}},
    {3, 21, {{0, "Biamp_Strip_1"}, {3, "Mono_Strip_1"}, {17, "Sub_Strip_1"}, {20, "Sub_Strip_4"}},
     {{0, ZqAutoEq::BiampChannel}, {3, ZqAutoEq::MonoChannel}, {17, ZqAutoEq::SubChannel}}},
    {4, 19, {{2, "Biamp_Strip_3"}, {16, "Mono_Strip_14"}, {18, "Sub_Strip_2"}}, {{16, ZqAutoEq::MonoChannel}}},
    {5, 14, {{9, "Biamp_Strip_10"}, {10, "Sub_Strip_1"}}, {{9, ZqAutoEq::BiampChannel}, {10, ZqAutoEq::SubChannel}}},
    {6, 12, {{0, "Biamp_Strip_1"}, {11, "Sub_Strip_2"}}, {{11, ZqAutoEq::SubChannel}}},
};

}

TEST(AutoEqTest, EachConfigurationBindsItsChannelStripsEnablesAndPeqResults)
{
    for (const Layout& layout : layouts) {
        SCOPED_TRACE("configuration " + std::to_string(layout.configuration));
        ProductRig rig(layout.configuration);
        ZqAutoEq& autoEq = autoEqOf(rig);
        EXPECT_FALSE(autoEq.isConfigured());
        autoEq.setConfiguration(static_cast<unsigned char>(layout.configuration));
        EXPECT_TRUE(autoEq.isConfigured());
        EXPECT_EQ(autoEq.getNumChannels(), layout.channels);
        ASSERT_EQ(autoEq.getChannelStrips().size(), layout.channels);
        ASSERT_EQ(autoEq.getChannelEnableIds().size(), layout.channels);
        for (const auto& strip : layout.strips)
            EXPECT_EQ(autoEq.getChannelStrips()[strip.first], &rig.object(strip.second)) << strip.second;
        for (const auto& type : layout.types)
            EXPECT_EQ(autoEq.getChannelType(type.first), type.second) << "channel " << type.first;
        for (unsigned int i = 0; i < layout.channels; ++i)
            EXPECT_EQ(autoEq.getChannelEnableIds()[i],
                      autoEq.findSV("Channel_" + std::to_string(i + 1) + "_Enable", Vorn::Admin, true));
        ASSERT_EQ(autoEq.getPeqResultIds().size(), 36u);
        EXPECT_EQ(autoEq.getPeqResultIds().front(), 5000);
        EXPECT_EQ(autoEq.getPeqResultIds().back(), 5035);
        // The class file's 41 commands, settings and meters, and the 36 PEQ results.
        EXPECT_EQ(autoEq.getBindings().size(), 41u + 36u);
    }
}

TEST(AutoEqTest, AnObjectWithoutAConfigurationIgnoresEveryChange)
{
    ProductRig rig(1);
    ZqAutoEq& autoEq = autoEqOf(rig);
    EventLog log(autoEq);
    for (unsigned char n : {0, 7}) {
        autoEq.setConfiguration(n);
        EXPECT_FALSE(autoEq.isConfigured()) << int(n);
        EXPECT_EQ(autoEq.getNumChannels(), 0u);
        EXPECT_TRUE(autoEq.getChannelStrips().empty());
    }
    setSV(autoEq, "AutoCalibrationEnable", 1);
    setSV(autoEq, "Command", 3);
    setSV(autoEq, 5004, 2.5);
    setSV(autoEq, "LevelResultMeter", 1);
    EXPECT_TRUE(log.events.empty());
    // Out of range asks of the channel kind are answered without indexing.
    EXPECT_EQ(autoEq.getChannelType(0), ZqAutoEq::TalentChannel);
}

TEST(AutoEqTest, ChangesBecomeStatechartEvents)
{
    ProductRig rig(1);
    ZqAutoEq& autoEq = autoEqOf(rig);
    autoEq.setConfiguration(1);
    EventLog log(autoEq);

    // Commands count only while calibration is enabled.
    setSV(autoEq, "Command", 1);
    EXPECT_TRUE(log.take().empty());
    setSV(autoEq, "AutoCalibrationEnable", 1);

    const std::vector<std::pair<int, std::string>> commands = {
        {0, ""}, {1, "StartPreLevel"}, {3, "StartAuto"}, {4, "NextMic"}, {5, "Calculate"},
        {6, "StartFinalLevel"}, {7, "Pause"}, {8, "Resume"}, {9, "Cancel"}, {10, ""}, {255, ""}};
    for (const auto& command : commands) {
        setSV(autoEq, "Command", 0);
        log.take();
        setSV(autoEq, "Command", command.first);
        const std::vector<std::string> expected =
            command.second.empty() ? std::vector<std::string>{} : std::vector<std::string>{command.second};
        EXPECT_EQ(log.take(), expected) << "command " << command.first;
    }
    // The same command again is posted again (a second microphone position).
    setSV(autoEq, "Command", 4);
    setSV(autoEq, "Command", 4);
    EXPECT_EQ(log.take(), std::vector<std::string>({"NextMic", "NextMic"}));

    // System calibration checks its channel against the configuration's 24.
    setSV(autoEq, "ChannelForSystemCalibration", 23);
    setSV(autoEq, "Command", 2);
    EXPECT_EQ(log.take(), std::vector<std::string>({"StartSystem"}));
    setSV(autoEq, "ChannelForSystemCalibration", 24);
    setSV(autoEq, "Command", 2);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(autoEq.getSVValue<Vorn::ZynString>(autoEq.findSV("Status", Vorn::Admin, true)),
              "Invalid Channel Selected");

    // Results: a result code of 0 means none yet.
    setSV(autoEq, "LevelResultMeter", 0);
    setSV(autoEq, "LevelResultMeter", 3);
    setSV(autoEq, "AutoEqResultMeter", 0);
    setSV(autoEq, "AutoEqResultMeter", 2);
    setSV(autoEq, "AutoDelayTimeOfFlightMeter", 4.5);
    setSV(autoEq, "LevelAdjustAmountMeter", -2);
    setSV(autoEq, "AutoLevelRMSLevelMeter", -18);
    setSV(autoEq, 5004, 1.5);
    setSV(autoEq, 5035, 2);
    EXPECT_EQ(log.take(), std::vector<std::string>({"TrimResult 3", "EqResult 2", "TimeOfFlight 4.5", "TrimLevel -2",
                                                     "Level -18", "Peq 4 1.5", "Peq 35 2"}));
}

TEST(AutoEqTest, AChannelEnableSwitchesItsStripOnlyWhileCalibrationIsEnabled)
{
    ProductRig rig(3);
    ZqAutoEq& autoEq = autoEqOf(rig);
    autoEq.setConfiguration(3);
    // Channel 2 is the third bi-amp strip.
    setSV(autoEq, "Channel_3_Enable", 1);
    EXPECT_EQ(rig.sv("Biamp_Strip_3", "AlignToMaxDistance"), 0);
    setSV(autoEq, "AutoCalibrationEnable", 1);
    setSV(autoEq, "Channel_3_Enable", 0);
    setSV(autoEq, "Channel_3_Enable", 1);
    EXPECT_EQ(rig.sv("Biamp_Strip_3", "AlignToMaxDistance"), 1);
    EXPECT_EQ(rig.sv("Biamp_Strip_2", "AlignToMaxDistance"), 0);
}

TEST(AutoEqTest, TheCurrentChannelMeterReadsTheChannelBeingMeasured)
{
    ProductRig rig(1);
    ZqAutoEq& autoEq = autoEqOf(rig);
    autoEq.setConfiguration(1);
    Vorn::SVBase& meter = *autoEq.findSV(autoEq.findSV("LevelCurrentChannelMeter", Vorn::Admin, true), Vorn::Admin);
    for (unsigned int channel : {0u, 4u}) {
        autoEq.setCurrentChannel(channel);
        autoEq.startSensorRead(meter);
        EXPECT_EQ(autoEq.getSVValue<unsigned int>(meter.getId()), channel + 1);
    }
}
