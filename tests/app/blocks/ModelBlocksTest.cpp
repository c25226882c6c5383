// The blocks in a running `model`: a design with a DSP virtual device, read from the flash
// at start-up, is compiled onto the simulated DSP and its blocks are connected; the
// module's values are read back through the DSP command server of DSP1.
#include "tests/diag/Client.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using diagtest::Client;
using testsupport::ModelProcess;

namespace {

const char* kGainClass = R"(<?xml version="1.0"?>
<DeviceAbstraction Version="1" Type="107" Name="DspGain">
  <Float32Parameter ID="1" Name="gain" Min="-100" Max="20" Default="0" Width="2"/>
  <UByteParameter ID="2" Name="invert" Min="0" Max="1" Default="0" Width="2"/>
  <UByteParameter ID="3" Name="mute" Min="0" Max="1" Default="0" Width="2"/>
  <InPort ID="4" Name="in"/>
  <OutPort ID="5" Name="out"/>
</DeviceAbstraction>
)";

const char* kDelayClass = R"(<?xml version="1.0"?>
<DeviceAbstraction Version="1" Type="120" Name="DspDelay">
  <UByteParameter ID="1" Name="bypass" Min="0" Max="1" Default="0"/>
  <Float32Parameter ID="2" Name="time" Min="0" Max="1" Default="0" Width="2"/>
  <InPort ID="3" Name="in"/>
  <OutPort ID="4" Name="out"/>
</DeviceAbstraction>
)";

std::string vdClass(const std::string& designPath)
{
    return R"(<?xml version="1.0"?>
<VirtualDevice Version="1" ClassID="2000" ClassName="DspVD">
  <Property Name="OpenArchitecturePath">)" + designPath + R"(</Property>
</VirtualDevice>
)";
}

const char* kChainClass = R"(<?xml version="1.0"?>
<ProcessingObject Version="1" ClassID="2001" ClassName="DspChain">
  <DeviceAbstraction Name="In" ID="1" TypeName="DSPSinks"/>
  <DeviceAbstraction Name="Gain" ID="2" TypeName="DspGain"><LongProperty Name="channels">2</LongProperty></DeviceAbstraction>
  <DeviceAbstraction Name="Delay" ID="3" TypeName="DspDelay"><LongProperty Name="channels">2</LongProperty><Float32Property Name="maxDelayTimeMs">500</Float32Property></DeviceAbstraction>
  <DeviceAbstraction Name="Out" ID="4" TypeName="DSPSources"/>
  <Float32StateVariable ClassName="FLOAT32" ID="1" Name="Level" Min="-100" Max="20" Default="-6">
    <Binding DeviceAbstraction="Gain" Parameter="gain"/>
  </Float32StateVariable>
  <Float32StateVariable ClassName="FLOAT32" ID="2" Name="Time" Min="0" Max="1" Default="0.0125">
    <Binding DeviceAbstraction="Delay" Parameter="time"/>
  </Float32StateVariable>
  <Layout Type="Single Path">
    <FromDA Name="In" Type="Audio"/>
    <LayoutDA Name="Gain"/>
    <LayoutDA Name="Delay"/>
    <ToDA Name="Out" Type="Audio"/>
  </Layout>
</ProcessingObject>
)";

const char* kMainDesign = R"(<?xml version="1.0"?>
<Design Version="1">
  <Device Name="Vantle">
    <VirtualDeviceInstance ID="0" ClassName="Quillfarth" Name="Node">
      <ProcessingObjectInstance ClassName="Presets" ID="1" Name="Presets"/>
      <ProcessingObjectInstance ClassName="PresetImportExport" ID="2" Name="PresetImportExport"/>
    </VirtualDeviceInstance>
    <VirtualDeviceInstance ID="1" ClassName="DspVD" Name="Audio">
      <ProcessingObjectInstance ClassName="DspChain" ID="42" Name="Chain"/>
    </VirtualDeviceInstance>
  </Device>
</Design>
)";

void writeDesign(ModelProcess& unit, const std::string& designPath)
{
    unit.write("/mnt/nandfs/usr/xml/DA/DspGain.xml", kGainClass);
    unit.write("/mnt/nandfs/usr/xml/DA/DspDelay.xml", kDelayClass);
    unit.write("/mnt/nandfs/usr/xml/PO/DspChain.xml", kChainClass);
    unit.write("/mnt/nandfs/usr/xml/PO/DspVD.xml", vdClass(designPath));
    unit.write("/mnt/nandfs/usr/xml/Config/vantle_main.xml", kMainDesign);
}

std::string ask(Client& dsp, const std::string& command)
{
    dsp.send("-rc " + command + "\n");
    return dsp.readUntil("\r\n");
}

}

TEST(ModelBlocks, DesignIsCompiledOntoTheDspAndItsValuesReachTheModules)
{
    ModelProcess unit;
    writeDesign(unit, "Design");
    unit.start({ "-eth", "lo" });
    ASSERT_TRUE(unit.waitForAll({ "DSP Command Server Started", "Setting Idle", "Compiling Audio", "Connecting DAs",
                                  "Pushed SVs", "Running Model" }))
        << unit.output();
    EXPECT_FALSE(unit.saw("OpenArchitectureException")) << unit.output();

    Client dsp1(19274);
    ASSERT_TRUE(dsp1.connected);
    dsp1.readUntil("processor\r\n");
    // The state variables' start values reached the modules the design download built.
    EXPECT_EQ("00: -6\r\n", ask(dsp1, "param \"Design/Gain0100002A/Gain\" get"));
    EXPECT_EQ("00: 12.5\r\n", ask(dsp1, "param \"Design/Delay0100002A/Delay Time\" get"));
    // The DSPs run once the front panel has started.
    EXPECT_EQ("00: 0\r\n", ask(dsp1, "param Idle get"));

    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit()) << unit.output();
}

TEST(ModelBlocks, DesignPathTheDspDoesNotHoldFailsTheActivation)
{
    ModelProcess unit;
    writeDesign(unit, "Elsewhere");
    unit.start({ "-eth", "lo" });
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    EXPECT_TRUE(unit.waitToSee("Cannot locate kelverstone module : Elsewhere")) << unit.output();
    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit()) << unit.output();
}
