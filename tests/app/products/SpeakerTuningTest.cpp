// Reading loudspeaker tuning files: the model filled from the file, the value forms, reuse
// of one object over loads, the failure paths and the cabinet's identity element.
#include "app/products/SpeakerTuning.h"
#include "framework/core/VornException.h"
#include "tests/support/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kDir = "/mnt/nandfs/usr/tunings/";

class SpeakerTuningTest : public ::testing::Test {
protected:
    // Writes `xml` as tuning `name` and loads it into `tuning`; returns standard output.
    std::string load(const std::string& xml, const std::string& file = "t.xml")
    {
        root.write(kDir + file, xml);
        testing::internal::CaptureStdout();
        try {
            tuning.loadSpeakerTuning(kDir + file);
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
        return testing::internal::GetCapturedStdout();
    }
    // A tuning with one input made of `inner`.
    std::string input(const std::string& inner)
    {
        return "<SpeakerTuning><Cabinet><Input>" + inner + "</Input></Cabinet></SpeakerTuning>";
    }

    testsupport::TempRoot root;
    SpeakerTuning tuning;
};

}

TEST_F(SpeakerTuningTest, ReadsTheWholeModel)
{
    EXPECT_EQ("", load(R"(<?xml version="1.0"?>
<SpeakerTuning Version="2" Name="Top" CodeName="T1" Brand="B" Series="S" ClassName="C"
               TargetProduct="Tp" SourceProduct="Sp" Locked="True">
  <Other/>
  <Cabinet Type="Full" Brand="CB" Series="CS" Model="M" Powered="True" Usage="Fill"
           InputCount="5" DriverCount="3" Locked="True">
    <Filter Frequency="100" Gain="-3" Q="0.7" Type="Bell" Shape="Sym" Slope="12"/>
    <Limiter Knollary="6" Attack="1" Hold="2" Release="3" Overshoot="4" AutoMode="On" BrimholdPlus="Max"/>
    <Input Type="LF" Impedance="8" Sensitivity="96">
      <Filter Frequency="2.5kHz" Gain="1"/>
      <Filter Type="Shelf"/>
      <HighPassFilter Frequency="40" Shape="LR24"/>
      <LowPassFilter Frequency="1.2 kHz" Shape="BW12"/>
      <Gain Level="-1.5"/>
      <Delay Time="250us"/>
      <Polarity Invert="True"/>
      <Limiter Knollary="3"/>
      <Unknown Level="9"/>
    </Input>
    <Input/>
  </Cabinet>
  <Cabinet Model="second"/>
</SpeakerTuning>)"));

    EXPECT_EQ("2", tuning.version);
    EXPECT_EQ("Top", tuning.name);
    EXPECT_EQ("T1", tuning.codeName);
    EXPECT_EQ("C", tuning.className);
    EXPECT_TRUE(tuning.locked);
    const Cabinet& cab = tuning.cabinet;
    EXPECT_EQ("Full", cab.type);
    EXPECT_EQ("M", cab.model);
    EXPECT_EQ("Fill", cab.usage);
    EXPECT_TRUE(cab.powered);
    EXPECT_TRUE(cab.locked);
    EXPECT_EQ(5u, cab.inputCount);
    EXPECT_EQ(3u, cab.driverCount);
    EXPECT_EQ("Tp", cab.targetProduct);
    EXPECT_EQ("Sp", cab.sourceProduct);
    ASSERT_EQ(1u, cab.filters.size());
    EXPECT_FLOAT_EQ(100, cab.filters[0].frequency);
    EXPECT_FLOAT_EQ(-3, cab.filters[0].gain);
    EXPECT_FLOAT_EQ(0.7f, cab.filters[0].q);
    EXPECT_FLOAT_EQ(12, cab.filters[0].slope);
    EXPECT_EQ("Bell", cab.filters[0].type);
    EXPECT_EQ("Sym", cab.filters[0].shape);
    EXPECT_FLOAT_EQ(6, cab.limiter.knollary);
    EXPECT_FLOAT_EQ(4, cab.limiter.overshoot);
    EXPECT_EQ("Max", cab.limiter.brimholdPlus);

    // Two inputs whatever InputCount says, in document order.
    ASSERT_EQ(2u, cab.inputs.size());
    const CabinetInput& lf = cab.inputs[0];
    EXPECT_EQ("LF", lf.type);
    EXPECT_FLOAT_EQ(8, lf.impedance);
    EXPECT_FLOAT_EQ(96, lf.sensitivity);
    ASSERT_EQ(2u, lf.filters.size());
    EXPECT_FLOAT_EQ(2500, lf.filters[0].frequency);
    EXPECT_EQ("Shelf", lf.filters[1].type);
    EXPECT_FLOAT_EQ(0, lf.filters[1].frequency);
    EXPECT_FLOAT_EQ(40, lf.highPass.frequency);
    EXPECT_EQ("LR24", lf.highPass.shape);
    EXPECT_FLOAT_EQ(1200, lf.lowPass.frequency);
    EXPECT_FLOAT_EQ(-1.5f, lf.gain);
    EXPECT_FLOAT_EQ(0.25f, lf.delay);
    EXPECT_EQ("Inverted", lf.polarity);
    EXPECT_FLOAT_EQ(3, lf.limiter.knollary);
    EXPECT_EQ("Off", lf.limiter.autoMode);

    // An empty input is all defaults.
    const CabinetInput& empty = cab.inputs[1];
    EXPECT_EQ("", empty.type);
    EXPECT_FLOAT_EQ(0, empty.gain);
    EXPECT_FLOAT_EQ(0, empty.delay);
    EXPECT_EQ("Normal", empty.polarity);
    EXPECT_FLOAT_EQ(0, empty.highPass.frequency);
    EXPECT_EQ("", empty.lowPass.shape);
    EXPECT_TRUE(empty.filters.empty());
    EXPECT_FLOAT_EQ(0, empty.limiter.release);
    EXPECT_EQ("Off", empty.limiter.brimholdPlus);
}

TEST_F(SpeakerTuningTest, ValueForms)
{
    struct Case {
        const char* inner;
        float frequency, delay;
        const char* polarity;
    };
    const Case cases[] = {
        { R"(<HighPassFilter Frequency="1.2kHz"/>)", 1200, 0, "Normal" },
        { R"(<HighPassFilter Frequency="1200"/>)", 1200, 0, "Normal" },
        { R"(<HighPassFilter Frequency=" 1.2 kHz"/>)", 1200, 0, "Normal" },
        { R"(<HighPassFilter Frequency="1.2KHz"/>)", 1.2f, 0, "Normal" },
        { R"(<HighPassFilter Frequency="-2e1Hz"/>)", -20, 0, "Normal" },
        { R"(<Delay Time="250us"/>)", 0, 0.25f, "Normal" },
        { R"(<PreDelay Time="2.5"/>)", 0, 2.5f, "Normal" },
        { R"(<Delay Time="1"/><PreDelay Time="3"/>)", 0, 3, "Normal" },
        { R"(<PreDelay Time="3"/><Delay Time="500us"/>)", 0, 0.5f, "Normal" },
        { R"(<Polarity Invert="true"/>)", 0, 0, "Normal" },
        { R"(<Polarity Invert="True"/><Polarity/>)", 0, 0, "Normal" },
        { R"(<Polarity Invert="True"/>)", 0, 0, "Inverted" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        tuning = SpeakerTuning();
        EXPECT_EQ("", load(input(c.inner)));
        ASSERT_EQ(1u, tuning.cabinet.inputs.size());
        const CabinetInput& in = tuning.cabinet.inputs[0];
        EXPECT_FLOAT_EQ(c.frequency, in.highPass.frequency);
        EXPECT_FLOAT_EQ(c.delay, in.delay);
        EXPECT_EQ(c.polarity, in.polarity);
    }
    tuning = SpeakerTuning();
    load(R"(<SpeakerTuning><Cabinet Powered="TRUE" Locked="True "/></SpeakerTuning>)");
    EXPECT_FALSE(tuning.cabinet.powered);
    EXPECT_FALSE(tuning.cabinet.locked);
    EXPECT_EQ("General", tuning.cabinet.usage);
}

TEST_F(SpeakerTuningTest, ASecondLoadKeepsWhatItDoesNotSet)
{
    load(R"(<SpeakerTuning Name="A" Locked="True"><Cabinet Model="M1" InputCount="2" Usage="Fill" Powered="True">
            <Limiter Knollary="5"/><Input Type="a"/><Input Type="b"/><Filter/></Cabinet></SpeakerTuning>)");
    load(R"(<SpeakerTuning TargetProduct="T"><Cabinet><Input Type="c"/></Cabinet></SpeakerTuning>)", "u.xml");
    EXPECT_EQ("A", tuning.name);
    EXPECT_FALSE(tuning.locked);
    EXPECT_EQ("M1", tuning.cabinet.model);
    EXPECT_EQ(2u, tuning.cabinet.inputCount);
    EXPECT_FLOAT_EQ(5, tuning.cabinet.limiter.knollary);
    EXPECT_EQ("General", tuning.cabinet.usage);
    EXPECT_FALSE(tuning.cabinet.powered);
    EXPECT_EQ("T", tuning.cabinet.targetProduct);
    ASSERT_EQ(1u, tuning.cabinet.inputs.size());
    EXPECT_EQ("c", tuning.cabinet.inputs[0].type);
    EXPECT_TRUE(tuning.cabinet.filters.empty());
}

TEST_F(SpeakerTuningTest, MissingOrOversizedFileIsThrownAndChangesNothing)
{
    tuning.name = "kept";
    testing::internal::CaptureStdout();
    try {
        tuning.loadSpeakerTuning(kDir + "none.xml");
        ADD_FAILURE() << "no exception";
    } catch (const Vorn::VornException& e) {
        EXPECT_STREQ("Speaker file error", e.what());
    }
    EXPECT_EQ("Exception: Speaker tuning Error: Speaker tuning file does not exist: " + kDir + "none.xml\n",
              testing::internal::GetCapturedStdout());

    const std::string big = "<SpeakerTuning Name='big'><Cabinet/>" +
                            std::string(MAX_TUNING_FILE_SIZE, ' ') + "</SpeakerTuning>";
    try {
        load(big);
        ADD_FAILURE() << "no exception";
    } catch (const Vorn::VornException& e) {
        EXPECT_STREQ("Speaker file error", e.what());
    }
    EXPECT_EQ("kept", tuning.name);
}

TEST_F(SpeakerTuningTest, MalformedFilesReportAndKeepWhatWasRead)
{
    const std::string failed = "Exception Loading Speaker Tuning\n";
    struct Case {
        const char* file;
        std::string xml;
    };
    const Case cases[] = {
        { "a.xml", "<SpeakerTuning><Cabinet>" },
        { "b.xml", "" },
        { "c.XML", "<SpeakerTuning Name='x'><Cabinet/></SpeakerTuning>" },
        { "d.xml", "<SpeakerTuning Name='x'/>" },
        { "e.xml", input(R"(<HighPassFilter Frequency="kHz"/>)") },
        { "f.xml", input(R"(<Gain Level=""/>)") },
        { "g.xml", R"(<SpeakerTuning><Cabinet InputCount="-1"/></SpeakerTuning>)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(failed, load(c.xml, c.file));
    }

    // The inputs parsed before the failing attribute stay, the failing element keeps the
    // attributes read before it.
    tuning = SpeakerTuning();
    EXPECT_EQ(failed, load(R"(<SpeakerTuning Name="n"><Cabinet><Input Type="one"/>
        <Input Type="two" Impedance="x"/><Input Type="three"/></Cabinet></SpeakerTuning>)"));
    EXPECT_EQ("n", tuning.name);
    ASSERT_EQ(2u, tuning.cabinet.inputs.size());
    EXPECT_EQ("two", tuning.cabinet.inputs[1].type);

    // Another root element: nothing read, nothing printed.
    tuning = SpeakerTuning();
    EXPECT_EQ("", load(R"(<Other Name="o"><Cabinet Model="m"/></Other>)"));
    EXPECT_EQ("", tuning.name);
    EXPECT_EQ("", tuning.cabinet.model);
}

TEST_F(SpeakerTuningTest, CabinetIdentityElement)
{
    Vorn::ZynString out = "old";
    Cabinet().createXML(out);
    EXPECT_EQ("<Cabinet Version = '1' Powered='False'/>", out);

    load("<SpeakerTuning><Cabinet/></SpeakerTuning>");
    tuning.cabinet.createXML(out);
    EXPECT_EQ("<Cabinet Version = '1' Usage='General' Powered='False'/>", out);

    load(R"(<SpeakerTuning><Cabinet Brand="B" Series="S" Model="M" Type="T" Usage="U" InputCount="2"
            DriverCount="3" Powered="True" Locked="True"><Input/></Cabinet></SpeakerTuning>)");
    tuning.cabinet.createXML(out);
    EXPECT_EQ("<Cabinet Version = '1' Brand='B' Series='S' Model='M' Type='T' Usage='U' InputCount='2' "
              "DriverCount='3' Powered='True'/>",
              out);
}
