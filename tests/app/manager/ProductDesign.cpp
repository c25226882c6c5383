#include "tests/app/manager/ProductDesign.h"

#include <sstream>
#include <vector>

namespace managertest {

namespace {

struct Sv {
    const char* element;
    const char* type;
    std::string name;
    const char* min;
    const char* max;
    const char* def;
};

std::string svs(const std::vector<Sv>& list)
{
    std::ostringstream out;
    int id = 1;
    for (const Sv& sv : list)
        out << "  <" << sv.element << " ClassName=\"" << sv.type << "\" ID=\"" << id++ << "\" Name=\"" << sv.name
            << "\" Min=\"" << sv.min << "\" Max=\"" << sv.max << "\" Default=\"" << sv.def << "\"/>\n";
    return out.str();
}

Sv level(const std::string& name, const char* def = "-120")
{
    return { "Float32StateVariable", "FLOAT32", name, "-140", "20", def };
}

std::string poClass(int id, const std::string& name, const std::vector<Sv>& list)
{
    return "<?xml version=\"1.0\"?>\n<ProcessingObject Version=\"1\" ClassID=\"" + std::to_string(id) +
        "\" ClassName=\"" + name + "\">\n" + svs(list) + "</ProcessingObject>\n";
}

std::vector<Sv> stripSvs(bool sub, bool talent)
{
    std::vector<Sv> list { level("OutputLevel"), level("Output_1_OutputLevel"), level("Output_2_OutputLevel"),
                           { "Float32StateVariable", "FLOAT32", "LimiterThresholdMeter", "0", "1", "0" } };
    for (int n = 1; n <= 24; ++n)
        list.push_back(level("Input_" + std::to_string(n) + "_MixLevel"));
    if (sub)
        for (int k = 1; k <= 20; ++k)
            list.push_back(level("Main_" + std::to_string(k) + "_MixLevel"));
    if (talent)
        for (int o = 1; o <= 2; ++o)
            for (int n = 1; n <= 24; ++n)
                list.push_back(level("Output_" + std::to_string(o) + "_Input_" + std::to_string(n) + "_MixerGain"));
    return list;
}

struct StripNames {
    std::string mono, sub, biamp, talent;
};

StripNames stripNames(const ProductDesignOptions&)
{
    return { "QuillfarthMonoChannelStrip", "QuillfarthSubChannelStrip", "QuillfarthBiampChannelStrip",
             "QuillfarthTalentChannelStrip" };
}

}

std::map<std::string, std::string> productClassFiles(const ProductDesignOptions& options)
{
    const StripNames names = stripNames(options);
    const std::string po = "/mnt/nandfs/usr/xml/PO/";
    std::map<std::string, std::string> files;
    files["/mnt/nandfs/usr/xml/DA/TestGain.xml"] = R"(<?xml version="1.0"?>
<DeviceAbstraction Version="1" Type="107" Name="TestGain">
  <Float32Parameter ID="1" Name="gain" Min="-100" Max="20" Default="0" Width="1"/>
  <UByteParameter ID="2" Name="invert" Min="0" Max="1" Default="0" Width="1"/>
  <UByteParameter ID="3" Name="mute" Min="0" Max="1" Default="0" Width="1"/>
  <InPort ID="4" Name="in"/>
  <OutPort ID="5" Name="out"/>
</DeviceAbstraction>
)";
    files[po + "TestConfig.xml"] = R"(<?xml version="1.0"?>
<VirtualDevice Version="1" ClassID="2100" ClassName="TestConfig">
  <Property Name="OpenArchitecturePath">Design</Property>
</VirtualDevice>
)";
    files[po + "TestChain.xml"] = R"(<?xml version="1.0"?>
<ProcessingObject Version="1" ClassID="2101" ClassName="TestChain">
  <DeviceAbstraction Name="In" ID="1" TypeName="DSPSinks"/>
  <DeviceAbstraction Name="Gain" ID="2" TypeName="TestGain"><LongProperty Name="channels">1</LongProperty></DeviceAbstraction>
  <DeviceAbstraction Name="Out" ID="3" TypeName="DSPSources"/>
  <Float32StateVariable ClassName="FLOAT32" ID="1" Name="Level" Min="-100" Max="20" Default="-6">
    <Binding DeviceAbstraction="Gain" Parameter="gain"/>
  </Float32StateVariable>
  <Layout Type="Single Path">
    <FromDA Name="In" Type="Audio"/>
    <LayoutDA Name="Gain"/>
    <ToDA Name="Out" Type="Audio"/>
  </Layout>
</ProcessingObject>
)";
    files[po + "TestAutoEq.xml"] =
        poClass(2102, "TestAutoEq", { { "LongStateVariable", "LONG", "AutoCalibrationEnable", "0", "1", "1" } });
    files[po + "TestSignalGenerator.xml"] =
        poClass(2103, "TestSignalGenerator", { { "UByteStateVariable", "UBYTE", "Enable", "0", "1", "0" } });
    std::vector<Sv> bass;
    for (int n = 1; n <= 24; ++n)
        bass.push_back(level("Input_" + std::to_string(n) + "_Level"));
    bass.push_back({ "UByteStateVariable", "UBYTE", "LfeInputChannel", "0", "24", "0" });
    files[po + "TestBassManager.xml"] = poClass(2104, "TestBassManager", bass);
    std::vector<Sv> io { { "UByteStateVariable", "UBYTE", "SRC", "0", "1", "0" },
                         { "UByteStateVariable", "UBYTE", "ClockLocked", "0", "1", "1" } };
    for (const char* side : { "Input", "Output" })
        for (int n = 1; n <= 24; ++n)
            io.push_back({ "UWordStateVariable", "UWORD", std::string("FrontPanel") + side + "_" + std::to_string(n) +
                               "_Meter",
                           "0", "3", "0" });
    files[po + "TestIOManager.xml"] = poClass(2105, "TestIOManager", io);
    files[po + names.mono + ".xml"] = poClass(2106, names.mono, stripSvs(false, false));
    files[po + names.sub + ".xml"] = poClass(2107, names.sub, stripSvs(true, false));
    files[po + names.biamp + ".xml"] = poClass(2108, names.biamp, stripSvs(false, false));
    files[po + names.talent + ".xml"] = poClass(2109, names.talent, stripSvs(false, true));
    if (!options.withDspChain) {
        files.erase("/mnt/nandfs/usr/xml/DA/TestGain.xml");
        files.erase(po + "TestChain.xml");
    }
    return files;
}

std::pair<std::string, std::string> productDesign(unsigned int n, const ProductDesignOptions& options)
{
    const StripNames names = stripNames(options);
    const int index = static_cast<int>(n) - 1;
    const bool talent = index % 2 == 1;
    std::vector<std::pair<std::string, std::string>> objects;
    objects.push_back({ "AutoEq", "TestAutoEq" });
    objects.push_back({ "SignalGenerator", "TestSignalGenerator" });
    objects.push_back({ "BassManager", "TestBassManager" });
    objects.push_back({ "IOManager", "TestIOManager" });
    auto strips = [&](const char* stem, int count, const std::string& type) {
        for (int k = 1; k <= count; ++k)
            objects.push_back({ stem + std::to_string(k), type });
    };
    strips("Biamp_Strip_", index >= 4 ? 10 : index >= 2 ? 3 : 0, names.biamp);
    strips("Mono_Strip_", index <= 1 ? 20 : index <= 3 ? 14 : 0, names.mono);
    strips("Sub_Strip_", talent ? 2 : 4, names.sub);
    if (talent)
        objects.push_back({ "TalentStrip_23_24", names.talent });

    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n<Design Version=\"1\">\n  <Device Name=\"Config " << n << "\">\n"
        << "    <VirtualDeviceInstance ID=\"" << n << "\" ClassName=\"TestConfig\" Name=\"Config\">\n";
    int id = 1;
    for (const auto& object : objects)
        out << "      <ProcessingObjectInstance ClassName=\"" << object.second << "\" ID=\"" << id++ << "\" Name=\""
            << object.first << "\"/>\n";
    if (options.withDspChain)
        out << "      <ProcessingObjectInstance ClassName=\"TestChain\" ID=\"42\" Name=\"Chain\"/>\n";
    out << "    </VirtualDeviceInstance>\n  </Device>\n</Design>\n";
    return { "/mnt/nandfs/usr/xml/Config/vantle_config" + std::to_string(n) + ".xml", out.str() };
}

}
