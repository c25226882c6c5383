#include "tests/app/blocks/BlockRig.h"

#include "app/blocks/DAKelverstoneAutoBalance.h"
#include "app/blocks/DAKelverstoneFalcetVerb.h"
#include "app/blocks/DAKelverstoneGEQ.h"
#include "app/blocks/DAKelverstoneVqReverb.h"
#include "app/blocks/DAKelverstoneZNT.h"
#include "app/blocks/DAKelverstoneLimiter.h"
#include "app/blocks/DAKelverstoneRealTimeAnalyzer.h"
#include "app/blocks/DAKelverstonePeq.h"
#include "app/blocks/DAKelverstonePeqMbyN.h"
#include "app/blocks/DAKelverstoneSubSynth.h"
#include "framework/config/Configuration.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "sim/dsp/Wire.h"

#include <ostream>

namespace blockstest {

VornKelverstone::DAKelverstone* AllBlocksClient::createBlock(unsigned int classId, unsigned int id,
                                                             Vorn::ZynString name,
                                                             Vorn::DeviceAbstractionInterface& interface,
                                                             Vorn::DeviceAbstractionDefinition* definition)
{
    switch (classId) {
    case VornKelverstone::DAKelverstoneSubSynth::kClassId:
        return new VornKelverstone::DAKelverstoneSubSynth(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstoneGEQ::kClassId:
        return new VornKelverstone::DAKelverstoneGEQ(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstoneLimiter::kClassId:
        return new VornKelverstone::DAKelverstoneLimiter(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstoneRealTimeAnalyzer::kClassId:
        return new VornKelverstone::DAKelverstoneRealTimeAnalyzer(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstoneAutoBalance::kClassId:
        return new VornKelverstone::DAKelverstoneAutoBalance(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstoneFalcetVerb::kClassId:
        return new VornKelverstone::DAKelverstoneFalcetVerb(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstoneVqReverb::kClassId:
        return new VornKelverstone::DAKelverstoneVqReverb(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstonePeqBand::kClassId:
        return new VornKelverstone::DAKelverstonePeqBand(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstonePeqMbyN::kClassId:
        return new VornKelverstone::DAKelverstonePeqMbyN(id, std::move(name), interface, definition);
    case VornKelverstone::DAKelverstoneZNT::kClassId:
        return new VornKelverstone::DAKelverstoneZNT(id, std::move(name), interface, definition);
    default:
        return OAKelverstoneClient::createBlock(classId, id, std::move(name), interface, definition);
    }
}

Dsp::Dsp(int number)
    : rig(("DSP" + std::to_string(number)).c_str(), 2000)
    , client(rig.browser.get())
{
    rig.dsp.Framework().AddModule("", "Design", "CContainer");
}

struct DesignRig::Globals {
    Globals()
    {
        Vorn::installStructureTreeBuilder();
        Vorn::ControlLawFactory::startup();
    }
    ~Globals() { Vorn::ControlLawFactory::shutdown(); }
    Vorn::CPOParser poParser;
    Vorn::CPOClassInfo poInfo;
};

DesignRig::DesignRig(int count)
    : globals(std::make_unique<Globals>())
    , routerPtr(std::make_unique<VornKelverstone::OAMultiDSP>())
{
    for (int n = 1; n <= count; ++n) {
        dsps.push_back(std::make_unique<Dsp>(n));
        routerPtr->addClient(("dsp" + std::to_string(n)).c_str(), &dsps.back()->client);
    }
    device = std::make_unique<Vorn::Device>(1, 0x1234, 25, "Node");
    device->setDeviceAbstractionFactory(routerPtr.get());
    device->getNode()->init(Vorn::ZynObjectSettings());
}

DesignRig::~DesignRig()
{
    router().clearDAs();
    device.reset();
    for (unsigned short id : poClasses)
        Vorn::ZynObjectFactory::removeStructure(id);
    if (vdClass)
        Vorn::VDFactory::removeStructure(100);
    routerPtr.reset();
}

std::string daClass(unsigned int type, const std::string& name, const std::vector<Param>& params)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<DeviceAbstraction Version=\"1\" Type=\"" + std::to_string(type)
        + "\" Name=\"" + name + "\">\n";
    for (const Param& p : params) {
        // Unsigned kinds start at 0; a byte ends at 255.
        const std::string min = p.kind[0] == 'U' && p.min[0] == '-' ? "0" : p.min;
        const std::string max = p.kind == "UByte" ? "255" : p.max;
        xml += "  <" + p.kind + "Parameter ID=\"" + std::to_string(p.number) + "\" Name=\"" + p.name + "\" Min=\""
            + min + "\" Max=\"" + max + "\" Default=\"0\" Width=\"" + std::to_string(p.width) + "\" Height=\""
            + std::to_string(p.height) + "\"";
        if (p.sensor)
            xml += " IsSensor=\"true\"";
        if (!p.widthProperty.empty())
            xml += " WidthProperty=\"" + p.widthProperty + "\"";
        xml += "/>\n";
    }
    xml += "  <InPort ID=\"200\" Name=\"in\"/>\n  <OutPort ID=\"201\" Name=\"out\"/>\n</DeviceAbstraction>\n";
    return xml;
}

std::string chainClass(unsigned int classId, const std::string& className, const std::vector<BlockUse>& blocks,
                       const std::string& extra)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<ProcessingObject Version=\"1\" ClassID=\"" + std::to_string(classId)
        + "\" ClassName=\"" + className + "\">\n  <DeviceAbstraction Name=\"In\" ID=\"1\" TypeName=\"DSPSinks\"/>\n";
    unsigned int id = 2;
    for (const BlockUse& b : blocks)
        xml += "  <DeviceAbstraction Name=\"" + b.name + "\" ID=\"" + std::to_string(id++) + "\" TypeName=\""
            + b.typeName + "\">" + b.inner + "</DeviceAbstraction>\n";
    xml += "  <DeviceAbstraction Name=\"Out\" ID=\"" + std::to_string(id) + "\" TypeName=\"DSPSources\"/>\n";
    xml += extra;
    xml += "  <Layout Type=\"Single Path\">\n    <FromDA Name=\"In\" Type=\"Audio\"/>\n";
    for (const BlockUse& b : blocks)
        xml += "    <LayoutDA Name=\"" + b.name + "\"/>\n";
    xml += "    <ToDA Name=\"Out\" Type=\"Audio\"/>\n  </Layout>\n</ProcessingObject>\n";
    return xml;
}

void DesignRig::addGainAndDelayClasses()
{
    addDAClass(daClass(107, "Gain",
                       { { 1, "gain", "Float32", 2, 2 }, { 2, "invert", "UByte", 2 }, { 3, "mute", "UByte", 2 } }));
    addDAClass(daClass(120, "Delay", { { 1, "bypass", "UByte" }, { 2, "time", "Float32", 4 } }));
}

void DesignRig::addDAClass(const std::string& xml) { router().addInterface(Vorn::DAParser().vParseDefinitionData(xml)); }

void DesignRig::addPOClass(unsigned short classId, const std::string& xml)
{
    globals->poParser.vParseDefinitionData(globals->poInfo, xml);
    poClasses.push_back(classId);
}

void DesignRig::addDesignVD(const std::string& designPath)
{
    globals->poParser.vParseDefinitionData(globals->poInfo,
                                           "<?xml version=\"1.0\"?>\n<VirtualDevice Version=\"1\" ClassID=\"100\" "
                                           "ClassName=\"DspVD\">\n  <Property Name=\"OpenArchitecturePath\">"
                                               + designPath + "</Property>\n</VirtualDevice>\n");
    vdClass = true;
}

std::string DesignRig::design(const std::vector<std::string>& objects)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Design Version=\"1\">\n  <Device Name=\"Test\" NodeAddress=\"1\">\n"
                      "    <VirtualDeviceInstance ID=\"1\" ClassName=\"DspVD\" Name=\"Main\">\n";
    for (const std::string& o : objects) {
        size_t a = o.find(':');
        size_t b = o.find(':', a + 1);
        size_t c = o.find('|');
        xml += "      <ProcessingObjectInstance ClassName=\"" + o.substr(0, a) + "\" ID=\"" + o.substr(a + 1, b - a - 1)
            + "\" Name=\"" + o.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1) + "\">"
            + (c == std::string::npos ? "" : o.substr(c + 1)) + "</ProcessingObjectInstance>\n";
    }
    xml += "    </VirtualDeviceInstance>\n  </Device>\n</Design>\n";
    return xml;
}

void DesignRig::activate(const std::string& designXml)
{
    std::list<Vorn::Configuration> configurations;
    Vorn::CDesignParser(globals->poParser).vParseString(designXml, configurations);
    configurations.front().activate(node());
}

void DesignRig::compileAndConnect()
{
    router().idle(true);
    router().compile(node());
    router().connect();
}

Vorn::VD& DesignRig::vd(unsigned char id) { return *node().findVD(id, Vorn::Admin); }

Vorn::ZynObject& DesignRig::object(unsigned int id) { return *vd().findChildObject(id, Vorn::Admin); }

Vorn::DeviceAbstraction& DesignRig::block(unsigned int objectId, const std::string& name)
{
    return *object(objectId).findDeviceAbstraction(Vorn::ZynString(name));
}

Vorn::SVBase& DesignRig::sv(unsigned int objectId, const std::string& name)
{
    Vorn::ZynObject& o = object(objectId);
    return *o.findSV(o.findSV(Vorn::ZynString(name), Vorn::Admin, true), Vorn::Admin);
}

// ---- what the DSPs took ----------------------------------------------------------------

std::vector<Seen> seen(const simdsp::SimDsp& dsp)
{
    std::vector<Seen> out;
    for (const simdsp::RecordedRequest& r : dsp.Requests()) {
        Seen s { r.type, {} };
        simdsp::ByteReader in(r.payload.data(), r.payload.size());
        switch (r.type) {
        case 0x8C:
        case 0x8D:
        case 0x8E:
            s.texts.push_back(in.text());
            break;
        case 0xA6:
        case 0xA7:
            s.texts.push_back(in.text());
            s.texts.push_back(in.text());
            break;
        case 0xA8: {
            s.texts.push_back(in.text());
            s.texts.push_back(std::to_string(in.u32()));
            s.texts.push_back(in.text());
            s.texts.push_back(std::to_string(in.u32()));
            break;
        }
        default:
            break;
        }
        out.push_back(s);
    }
    return out;
}

std::vector<Seen> seen(const simdsp::SimDsp& dsp, const std::vector<uint8_t>& types)
{
    std::vector<Seen> out;
    for (const Seen& s : seen(dsp))
        for (uint8_t t : types)
            if (s.type == t)
                out.push_back(s);
    return out;
}

void PrintTo(const Seen& s, std::ostream* os)
{
    *os << std::hex << "0x" << static_cast<int>(s.type) << std::dec;
    for (const std::string& t : s.texts)
        *os << " \"" << t << "\"";
}

namespace {

// The path of the object a request addressed (0x8A for a parameter, 0x8B for a meter).
std::string pathOf(const simdsp::SimDsp& dsp, const simdsp::RecordedRequest& r, uint8_t pathRequest)
{
    simdsp::Reply path = const_cast<simdsp::SimDsp&>(dsp).Framework().Handle(r.address, pathRequest, nullptr, 0);
    return path.type == 0xA0 ? std::string(reinterpret_cast<const char*>(path.payload.data())) : "?";
}

}

std::vector<SetRequest> sets(const simdsp::SimDsp& dsp)
{
    std::vector<SetRequest> out;
    for (const simdsp::RecordedRequest& r : dsp.Requests()) {
        if (r.type != 0x92)
            continue;
        simdsp::ByteReader in(r.payload.data(), r.payload.size());
        SetRequest s;
        s.value = in.f32();
        s.row = static_cast<int>(in.u32());
        s.column = static_cast<int>(in.u32());
        s.path = pathOf(dsp, r, 0x8A);
        out.push_back(s);
    }
    return out;
}

std::vector<MeterRead> meterReads(const simdsp::SimDsp& dsp)
{
    std::vector<MeterRead> out;
    for (const simdsp::RecordedRequest& r : dsp.Requests()) {
        if (r.type != 0x95)
            continue;
        simdsp::ByteReader in(r.payload.data(), r.payload.size());
        MeterRead m;
        m.row = static_cast<int>(in.u32());
        m.column = static_cast<int>(in.u32());
        m.path = pathOf(dsp, r, 0x8B);
        out.push_back(m);
    }
    return out;
}

}
