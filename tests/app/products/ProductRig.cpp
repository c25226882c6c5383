#include "tests/app/products/ProductRig.h"

#include "app/products/ProductObjects.h"
#include "app/products/ProductRegistration.h"
#include "drivers/DSPDriver.h"
#include "drivers/VantleDigBoardDriver.h"
#include "framework/config/Configuration.h"
#include "framework/core/Address.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/structure/ZynObjectStructure.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "platform/pins/Pio.h"

#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <stdexcept>

using Vorn::Admin;

namespace producttest {

namespace {

const char* const kPO = "/mnt/nandfs/usr/xml/PO/";

std::string numberedSVs(const char* type, const char* law, int firstId, const std::string& prefix,
                        const std::string& suffix, int count, const char* range, const char* extra = "")
{
    std::ostringstream out;
    for (int n = 1; n <= count; ++n)
        out << "  <" << type << " ClassName=\"" << law << "\" ID=\"" << firstId + n - 1 << "\" Name=\"" << prefix
            << n << suffix << "\" " << range << extra << "/>\n";
    return out.str();
}

std::string classFile(const char* kind, int classId, const char* className, const std::string& body)
{
    return std::string("<?xml version=\"1.0\"?>\n<") + kind + " Version=\"1\" ClassID=\"" + std::to_string(classId) +
           "\" ClassName=\"" + className + "\">\n" + body + "</" + kind + ">\n";
}

const char* const kLevel = "Min=\"-120\" Max=\"12\" Default=\"-10\"";

std::string stripBody(bool sub)
{
    std::string body = numberedSVs("Float32StateVariable", "FLOAT32", 1, "Input_", "_MixLevel", 24, kLevel);
    if (sub)
        body += numberedSVs("Float32StateVariable", "FLOAT32", 101, "Main_", "_MixLevel", 20, kLevel);
    body += "  <LongStateVariable ClassName=\"LONG\" ID=\"200\" Name=\"SpeakerLevelMute\" Min=\"0\" Max=\"1\" "
            "Default=\"0\"/>\n";
    return body;
}

std::string bassManagerBody(bool withLfeFlag)
{
    // Input 24's gain is kept out of the current settings: the generator does not save it.
    std::string body = numberedSVs("Float32StateVariable", "FLOAT32", 1, "Input_", "_Gain", 23, kLevel);
    body += "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"24\" Name=\"Input_24_Gain\" " + std::string(kLevel) +
            " InCurrent=\"false\"/>\n";
    if (withLfeFlag)
        body += "  <ByteStateVariable ClassName=\"BYTE\" ID=\"30\" Name=\"Input_1_IsLFE\" Min=\"0\" Max=\"1\" "
                "Default=\"0\"/>\n";
    body += "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"31\" Name=\"InputMeter\" Min=\"-120\" Max=\"12\" "
            "Default=\"-50\" Sensor=\"true\"/>\n";
    return body;
}

struct StripGroup {
    const char* prefix;
    const char* className;
    int count;
};

std::vector<StripGroup> stripsOf(unsigned int configuration)
{
    const char* mono = "QuillfarthMonoChannelStrip";
    const char* sub = "QuillfarthSubChannelStrip";
    const char* biamp = "QuillfarthBiampChannelStrip";
    switch (configuration) {
    case 1: return {{"Mono_Strip_", mono, 20}, {"Sub_Strip_", sub, 4}};
    case 2: return {{"Mono_Strip_", mono, 20}, {"Sub_Strip_", sub, 2}};
    case 3: return {{"Biamp_Strip_", biamp, 3}, {"Mono_Strip_", mono, 14}, {"Sub_Strip_", sub, 4}};
    case 4: return {{"Biamp_Strip_", biamp, 3}, {"Mono_Strip_", mono, 14}, {"Sub_Strip_", sub, 2}};
    case 5: return {{"Biamp_Strip_", biamp, 10}, {"Sub_Strip_", sub, 4}};
    default: return {{"Biamp_Strip_", biamp, 10}, {"Sub_Strip_", sub, 2}};
    }
}

std::string design(unsigned int configuration)
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n<Design Version=\"1\">\n  <Device Name=\"Config\">\n"
        << "    <VirtualDeviceInstance ID=\"" << configuration << "\" ClassName=\"RigConfig\" Name=\"Config\">\n";
    int id = 1;
    auto object = [&](const std::string& className, const std::string& name) {
        out << "      <ProcessingObjectInstance ClassName=\"" << className << "\" ID=\"" << id++ << "\" Name=\"" << name
            << "\"/>\n";
    };
    object("QuillfarthBassManager", "BassManager");
    object("SignalGenerator", "SignalGenerator");
    object("IOManager", "IOManager");
    object("QuillfarthTrevane", "QuillfarthTrevane");
    object("QuillfarthTrevaneOutput", "TrevaneOutput");
    object("QuillfarthTrevaneInput", "TrevaneInput");
    object("QuillfarthAnalogOutput", "AnalogOutput");
    for (const StripGroup& group : stripsOf(configuration))
        for (int n = 1; n <= group.count; ++n)
            object(group.className, group.prefix + std::to_string(n));
    out << "    </VirtualDeviceInstance>\n  </Device>\n</Design>\n";
    return out.str();
}

// Class ids of the class files the rig reads.
const unsigned short rigClassIds[] = {1907, 1911, 1912, 1913, 1915, 1924, 1925, 1926, 1927, 1928};

}

testdrivers::FakePort& boardPort()
{
    static auto* port = [] {
        auto shared = std::make_shared<testdrivers::FakePort>();
        // The first driver on a port makes it the port every later driver shares.
        static VantleDigBoardDriver first(shared);
        return shared.get();
    }();
    return *port;
}

ProductRig::ProductRig(unsigned int configuration, RigOptions options)
    : configuration(configuration)
    , options(options)
{
    static bool started = [] {
        Vorn::installStructureTreeBuilder();
        Vorn::startup();
        BootHooks hooks;
        installProductClasses(hooks);
        for (auto& entry : hooks.productClasses)
            entry.second();
        return true;
    }();
    (void)started;
    boardPort().clear();
    TlxConfigMgr::resetProcessState();
    products::setPause([this](std::chrono::milliseconds time) { pauses.push_back(time); });
    products::setBassManagerSwitch([this](Vorn::ZynObject&, bool on) { bassSwitches.push_back(on); });
    platform::pio::reset();
    const char* image = "/mnt/nandfs/usr/QuillfarthDsp.ldr";
    root.write(image, std::string(4000, '\x5A'));
    DSPDriver::GetInstance().Start(true, image, image, image, image, false);
    build();
}

void ProductRig::switchTo(unsigned int n)
{
    device.reset();
    removeClasses();
    configuration = n;
    build();
}

void ProductRig::build()
{
    for (const char* file : {"IOManager.xml", "SignalGenerator.xml", "QuillfarthTrevane.xml",
                             "QuillfarthTrevaneOutput.xml", "QuillfarthTrevaneInput.xml", "QuillfarthAnalogOutput.xml"}) {
        std::ifstream in(std::string(VANTLE_DATA_DIR) + "/mnt/nandfs/usr/xml/PO/" + file);
        std::stringstream text;
        text << in.rdbuf();
        root.write(std::string(kPO) + file, text.str());
    }
    root.write(std::string(kPO) + "RigConfig.xml", classFile("VirtualDevice", 1990, "RigConfig", ""));
    root.write(std::string(kPO) + "Mono.xml", classFile("ProcessingObject", 1911, "QuillfarthMonoChannelStrip", stripBody(false)));
    root.write(std::string(kPO) + "Sub.xml", classFile("ProcessingObject", 1912, "QuillfarthSubChannelStrip", stripBody(true)));
    root.write(std::string(kPO) + "Biamp.xml",
               classFile("ProcessingObject", 1913, "QuillfarthBiampChannelStrip", stripBody(false)));
    root.write(std::string(kPO) + "Bass.xml", classFile("ProcessingObject", 1915, "QuillfarthBassManager",
                                                        bassManagerBody(!options.bassManagerWithoutLfeFlag)));
    root.write("/mnt/nandfs/usr/xml/Config/rig.xml", design(configuration));

    Vorn::CPOParser parser;
    Vorn::CPOClassInfo info;
    for (const std::string& path : Vorn::listClassFiles("/mnt/nandfs/usr/xml/PO"))
        parser.vParseDefinitionFile(info, path);
    Vorn::CDesignParser designs(parser);
    std::list<Vorn::Configuration> configurations;
    designs.vParseFile("/mnt/nandfs/usr/xml/Config/rig.xml", configurations);
    device = std::make_unique<Vorn::Device>(1, 5, 25, "Rig");
    configurations.front().activate(*device->getNode());
    generator().setConfiguration(static_cast<unsigned char>(configuration));
    fpga.clear();
    boardPort().clear();
}

ProductRig::~ProductRig()
{
    device.reset();
    DSPDriver::GetInstance().Stop();
    products::setPause(nullptr);
    products::setBassManagerSwitch(nullptr);
    removeClasses();
}

void ProductRig::removeClasses()
{
    for (unsigned short id : rigClassIds)
        Vorn::ZynObjectFactory::removeStructure(id);
    Vorn::VDFactory::removeStructure(1990);
}

Vorn::ZynObject& ProductRig::vd()
{
    return *device->getNode()->findVD(static_cast<unsigned char>(configuration), Admin);
}

Vorn::ZynObject& ProductRig::object(const std::string& name)
{
    return *vd().findChildObject(name, Admin, true);
}

TlxConfigMgr& ProductRig::ioManager()
{
    return dynamic_cast<TlxConfigMgr&>(object("IOManager"));
}

SignalGenerator& ProductRig::generator()
{
    return dynamic_cast<SignalGenerator&>(object("SignalGenerator"));
}

double ProductRig::sv(const std::string& objectName, const std::string& name)
{
    return products::unitsOf(object(objectName), name);
}

void ProductRig::set(const std::string& objectName, const std::string& name, double units)
{
    products::svNamed(object(objectName), name).setValueFromUnits(units, Admin, true);
}

std::vector<std::vector<unsigned char>> ProductRig::boardFrames()
{
    auto frames = boardPort().sent();
    boardPort().clear();
    return frames;
}

float ProductRig::dspMute()
{
    float first = -1.0f;
    for (int dsp = 0; dsp < 4; ++dsp) {
        float value = -1.0f;
        dsps.dsp(dsp).Framework().GetParamValue("Mute", 0, 0, &value);
        if (dsp == 0)
            first = value;
        else if (value != first)
            return -1.0f;
    }
    return first;
}

}
