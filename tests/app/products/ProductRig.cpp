#include "tests/app/products/ProductRig.h"

#include "tests/app/products/StandIns.h"

#include "app/products/ProductObjects.h"
#include "app/products/ProductRegistration.h"
#include "drivers/DSPDriver.h"
#include "drivers/VantleDigBoardDriver.h"
#include "framework/config/Configuration.h"
#include "framework/core/Address.h"
#include "framework/objects/DeviceAbstractionFactory.h"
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

std::string design(unsigned int configuration, bool talentStrip)
{
    return "<?xml version=\"1.0\"?>\n<Design Version=\"1\">\n  <Device Name=\"Config\">\n"
           "    <VirtualDeviceInstance ID=\"" + std::to_string(configuration) +
           "\" ClassName=\"RigConfig\" Name=\"Config\">\n" + configurationObjects(configuration, talentStrip) +
           "    </VirtualDeviceInstance>\n  </Device>\n</Design>\n";
}

// Class ids of the class files the rig reads.
const unsigned short rigClassIds[] = {1907, 1911, 1912, 1913, 1914, 1915, 1916, 1924, 1925, 1926, 1927, 1928, 1929};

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
                             "QuillfarthTrevaneOutput.xml", "QuillfarthTrevaneInput.xml", "QuillfarthAnalogOutput.xml",
                             "TlxZQAutoEq.xml"}) {
        std::ifstream in(std::string(VANTLE_DATA_DIR) + "/mnt/nandfs/usr/xml/PO/" + file);
        std::stringstream text;
        text << in.rdbuf();
        root.write(std::string(kPO) + file, text.str());
    }
    for (const char* file : {"AutoEQ.xml", "LevelAssist.xml"}) {
        std::ifstream in(std::string(VANTLE_DATA_DIR) + "/mnt/nandfs/usr/xml/DA/" + file);
        std::stringstream text;
        text << in.rdbuf();
        root.write(std::string("/mnt/nandfs/usr/xml/DA/") + file, text.str());
    }
    root.write(std::string(kPO) + "RigConfig.xml",
               "<?xml version=\"1.0\"?>\n<VirtualDevice Version=\"1\" ClassID=\"1990\" ClassName=\"RigConfig\"/>\n");
    writeStandInClasses([this](const std::string& path, const std::string& text) { root.write(path, text); },
                        !options.bassManagerWithoutLfeFlag, !options.stripsWithoutRoomEq);
    root.write("/mnt/nandfs/usr/xml/Config/rig.xml", design(configuration, !options.withoutTalentStrip));

    Vorn::CPOParser parser;
    Vorn::CPOClassInfo info;
    for (const std::string& path : Vorn::listClassFiles("/mnt/nandfs/usr/xml/PO"))
        parser.vParseDefinitionFile(info, path);
    Vorn::CDesignParser designs(parser);
    std::list<Vorn::Configuration> configurations;
    designs.vParseFile("/mnt/nandfs/usr/xml/Config/rig.xml", configurations);
    device = std::make_unique<Vorn::Device>(1, 5, 25, "Rig");
    for (const char* file : {"AutoEQ.xml", "LevelAssist.xml"})
        device->getDeviceAbstractionFactory()->addInterface(
            Vorn::DAParser().pParseDefinitionFile(std::string("/mnt/nandfs/usr/xml/DA/") + file));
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
