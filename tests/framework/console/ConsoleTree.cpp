#include "tests/framework/console/ConsoleTree.h"

#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/Node.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/structure/ZynObjectStructure.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/POParser.h"

using namespace Vorn;

namespace consoletest {

namespace {

const char* const blockClass = R"(<?xml version="1.0"?>
<DeviceAbstraction Version="1" Type="22" Name="Block">
  <Float32Parameter ID="1" Name="level" Min="-100" Max="100" Default="0"/>
  <Float32Parameter ID="2" Name="taps" Min="0" Max="10" Default="0" Height="8"/>
  <Float32Parameter ID="3" Name="bands" Min="0" Max="10" Default="1" Width="8"/>
  <Float32Parameter ID="4" Name="matrix" Min="0" Max="10" Default="2" Width="4" Height="2"/>
</DeviceAbstraction>)";

const char* const childClass = R"(<?xml version="1.0"?>
<ProcessingObject Version="1" ClassID="300" ClassName="Child">
  <StateVariable ClassName="LinearGain" ID="1" Name="Band" Min="-20" Max="20" Default="0"/>
</ProcessingObject>)";

const char* const stripClass = R"(<?xml version="1.0"?>
<ProcessingObject Version="1" ClassID="400" ClassName="Strip">
  <LongAttribute ID="40" Name="Channels" Min="1" Max="8" Default="2"/>
  <StringAttribute ID="41" Name="Label" Min="" Max="" Default="desk"/>
  <DeviceAbstraction Name="Level" ID="3" TypeName="Block"/>
  <StateVariable ClassName="LinearGain" ID="1" Name="Gain" Min="-100" Max="10" Default="-6"/>
  <StateVariable ClassName="OnOff" ID="2" Name="Mute" Default="0"/>
  <StateVariable ClassName="FloatFrequency" ID="3" Name="Freq" Min="20" Max="20000" Default="1000"/>
  <Float32StateVariable ClassName="FLOAT32" ID="4" Name="Meter" Sensor="true" Min="0" Max="1" Default="0"/>
  <UWordStateVariable ClassName="UWORD" ID="5" Name="Count" Min="0" Max="100" Default="5"/>
  <ProcessingObject ClassName="Child" Name="EQ" ID="1"/>
</ProcessingObject>)";

}

ConsoleTree::ConsoleTree()
{
    root.write("/mnt/nandfs/usr/xml/DA/block.xml", blockClass);
    root.write("/mnt/nandfs/usr/xml/PO/a_child.xml", childClass);
    root.write("/mnt/nandfs/usr/xml/PO/b_strip.xml", stripClass);
    for (const std::string& path : listClassFiles("/mnt/nandfs/usr/xml/DA"))
        unit.interfaces().addInterface(DAParser().pParseDefinitionFile(path));
    CPOParser parser;
    CPOClassInfo info;
    for (const std::string& path : listClassFiles("/mnt/nandfs/usr/xml/PO"))
        parser.vParseDefinitionFile(info, path);

    main = new VD(1, 100, "Main", ZynObjectStructure());
    unit.node().addVD(main);
    main->init(ZynObjectSettings());
    strip = ZynObjectFactory::createProcessingObject(20, 400, "Strip", true);
    main->addChildPO(strip);
    strip->init(ZynObjectSettings());
    eq = strip->findChildObject(21, Admin);

    remote.getNode()->init(ZynObjectSettings());
    VD* far = new VD(1, 100, "Far", ZynObjectStructure());
    remote.getNode()->addVD(far);
    far->init(ZynObjectSettings());
}

unsigned short ConsoleTree::addReader(SecurityManager& security)
{
    const unsigned short id = security.addUser(User("op", "secret"));
    strip->getSecurity().setUserPermissions(id, 0x1 | 0x10000);
    main->getSecurity().setUserPermissions(id, 0x1);
    return id;
}

ConsoleTree::~ConsoleTree()
{
    for (unsigned short id : { 300, 400 })
        ZynObjectFactory::removeStructure(id);
}

}
