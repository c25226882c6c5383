// The device-abstraction class files of the flash image (data/) against the block factory
// and the simulated DSP: every class the factory makes a block of has its file, read the way
// the device manager reads it; each block compiles onto a simulated DSP and connects to its
// module; a parameter reaches its module path and element; and every element of every
// written parameter, set to its minimum, maximum and default, is taken by the module as the
// block sent it (the module's ranges and sizes cover the class file's).
#include "app/blocks/OAKelverstoneClient.h"
#include "framework/definitions/TypedDefinitions.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "tests/app/blocks/BlockRig.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

using namespace blockstest;

namespace {

const char* const kDAFolder = "/mnt/nandfs/usr/xml/DA";

// Every class file of the flash image's DA folder, parsed as the device manager parses it
// (by unit path, below a root holding a copy of data/'s folder). Keyed by type id.
std::map<unsigned int, std::shared_ptr<Vorn::DeviceAbstractionInterface>> flashClasses()
{
    Vorn::installStructureTreeBuilder();
    testsupport::TempRoot root;
    std::filesystem::create_directories(root.dir() + "/mnt/nandfs/usr/xml");
    std::filesystem::copy(std::string(VANTLE_DATA_DIR) + kDAFolder, root.dir() + kDAFolder);
    std::map<unsigned int, std::shared_ptr<Vorn::DeviceAbstractionInterface>> classes;
    Vorn::DAParser parser;
    for (const std::string& path : Vorn::listClassFiles(kDAFolder)) {
        std::shared_ptr<Vorn::DeviceAbstractionInterface> interface(parser.pParseDefinitionFile(path));
        EXPECT_TRUE(classes.emplace(interface->getType(), interface).second) << "type " << interface->getType()
                                                                            << " twice, again in " << path;
    }
    return classes;
}

const std::map<unsigned int, std::shared_ptr<Vorn::DeviceAbstractionInterface>>& loaded()
{
    static const auto classes = flashClasses();
    return classes;
}

// What a block made from a class file must do on the simulated DSP.
struct Arrival {
    unsigned int number;  // DA parameter
    Vorn::DAParameterIndex index;
    double value;
    const char* path;  // below the block's module
    int row;
    int column;
    float sent;
};

struct FlashBlock {
    unsigned int classId;
    const char* moduleClass;
    const char* properties;  // the block's instance properties in a design
    std::vector<Arrival> arrivals;
};

void PrintTo(const FlashBlock& block, std::ostream* os) { *os << block.classId << " " << block.moduleClass; }

const char* const kLabel = "Block0100002A";

const std::vector<FlashBlock>& flashBlocks()
{
    static const std::vector<FlashBlock> blocks = {
        { 103, "CCompressor", "<LongProperty Name=\"channels\">2</LongProperty>",
          { { 2, { 1, 0 }, -12, "Threshold", 0, 1, -12 }, { 12, { 0, 0 }, 300, "Release", 0, 0, 300 } } },
        { 107, "CGain", "", { { 1, { 0, 0 }, -6, "Gain", 0, 0, -6 }, { 2, { 0, 0 }, 1, "Polarity Invert", 0, 0, 1 } } },
        { 111, "CSignalGenerator", "", { { 4, { 0, 0 }, 440, "Sine/Frequency", 0, 0, 440 } } },
        { 113, "CMixer", "<LongProperty Name=\"inputs\">3</LongProperty><LongProperty Name=\"outputs\">2</LongProperty>",
          { { 1, { 1, 2 }, -6, "Gain", 1, 2, -6 }, { 3, { 1, 0 }, -3, "Output Gain", 1, 0, -3 } } },
        { 114, "CMixer", "<UByteProperty Name=\"inputs\">3</UByteProperty><LongProperty Name=\"outputs\">2</LongProperty>",
          { { 1, { 1, 0 }, 2, "Gain", 1, 2, 0 } } },
        { 115, "CLevelMeter", "", { { 2, { 0, 0 }, 500, "Peak Hold Time", 0, 0, 500 } } },
        { 116, "CCrossoverElement", "<LongProperty Name=\"type\">1</LongProperty>",
          { { 1, { 0, 0 }, 2000, "Frequency", 0, 0, 2000 } } },
        { 120, "CDelay", "<LongProperty Name=\"channels\">2</LongProperty>",
          { { 2, { 1, 0 }, 0.25, "Delay Time", 0, 1, 250 } } },
        // A slope reaches the module's "Q" once the band's filter type takes a slope.
        { 121, "CPeq", "<LongProperty Name=\"bands\">3</LongProperty>",
          { { 3, { 2, 0 }, 6, "Gain", 0, 2, 6 }, { 6, { 1, 0 }, 12, "Filter Type", 0, 1, 12 },
            { 5, { 1, 0 }, 36, "Q", 0, 1, 36 } } },
        { 122, "CAutoEq", "<LongProperty Name=\"bands\">12</LongProperty>",
          { { 1, { 0, 0 }, 1, "Auto EQ Command", 0, 0, 1 } } },
        { 123, "CLevelAssist", "", { { 1, { 0, 0 }, 2, "Level Assist Command", 0, 0, 2 } } },
        // The strips with sub outputs, so that the sub-output parameters are sent too.
        { 127, "CChannelStrip",
          "<UByteProperty Name=\"inputs\">24</UByteProperty><UByteProperty Name=\"outputs\">2</UByteProperty>"
          "<UByteProperty Name=\"numSubOutputs\">2</UByteProperty>",
          { { 0, { 1, 3 }, -6, "Mixer/Gain", 1, 3, -6 } } },
        { 128, "CBiampChannelStrip",
          "<UByteProperty Name=\"inputs\">24</UByteProperty><UByteProperty Name=\"channels\">1</UByteProperty>"
          "<UByteProperty Name=\"numSubOutputs\">2</UByteProperty>",
          { { 0, { 0, 3 }, -6, "Mixer/Gain", 0, 3, -6 } } },
        { 129, "CTalentChannelStrip",
          "<UByteProperty Name=\"inputs\">24</UByteProperty><UByteProperty Name=\"outputs\">2</UByteProperty>",
          { { 4, { 1, 0 }, -3, "In Level/Gain", 0, 1, -3 } } },
        { 130, "CSideChainLimiter", "<LongProperty Name=\"Outputs\">2</LongProperty>",
          { { 2, { 0, 0 }, -6, "Threshold", 0, 0, -6 } } },
        // Classes the unit's factory leaves out, made by the test's client.
        { 100, "CLimiter", "<LongProperty Name=\"channels\">2</LongProperty>",
          { { 2, { 1, 0 }, -6, "Threshold", 0, 1, -6 } } },
        { 102, "CGeq", "<LongProperty Name=\"channels\">2</LongProperty><LongProperty Name=\"bands\">3</LongProperty>",
          { { 2, { 1, 2 }, -4, "Gain", 1, 2, -4 }, { 1, { 1, 0 }, 1, "Bypass", 1, 0, 1 } } },
        { 105, "CPeqBand", "", { { 3, { 0, 0 }, 6, "Gain", 0, 0, 6 } } },
        { 106, "CPeqMbyN", "<LongProperty Name=\"channels\">2</LongProperty><LongProperty Name=\"bands\">3</LongProperty>",
          { { 3, { 1, 2 }, 6, "Channel 1 Band 2/Gain", 0, 0, 6 } } },
        { 110, "CRealTimeAnalyzer", "<LongProperty Name=\"bands\">4</LongProperty>",
          { { 3, { 0, 0 }, 500, "Averaging Time", 0, 0, 500 } } },
        { 117, "CVqReverb", "", { { 3, { 0, 0 }, 80, "Size", 0, 0, 80 } } },
        { 118, "CSubSynth", "<LongProperty Name=\"channels\">2</LongProperty>",
          { { 3, { 1, 0 }, -12, "Synthesis Level 24-36Hz", 0, 1, -12 } } },
        { 119, "CZnt", "", { { 10, { 0, 0 }, 9, "Sensitivity", 0, 0, 9 } } },
        { 124, "CFalcetVerb", "", { { 11, { 0, 0 }, 40, "Mix", 0, 0, 40 } } },
        { 125, "CAutoBalance", "", { { 4, { 0, 0 }, 200, "Rate_ms", 0, 0, 200 } } },
    };
    return blocks;
}

// The minimum, maximum and default of a parameter definition of the types class files use
// for numbers.
template <typename T>
bool boundsOf(const Vorn::DAParameterDefinitionBase& definition, std::vector<double>& out)
{
    auto* typed = dynamic_cast<const Vorn::DAParameterDefinition<T>*>(&definition);
    if (typed)
        out = { static_cast<double>(typed->getMin()), static_cast<double>(typed->getMax()),
                static_cast<double>(typed->getDefault()) };
    return typed != nullptr;
}

std::vector<double> bounds(const Vorn::DAParameterDefinitionBase& definition)
{
    std::vector<double> out;
    if (!boundsOf<float>(definition, out) && !boundsOf<unsigned char>(definition, out)
        && !boundsOf<unsigned int>(definition, out) && !boundsOf<double>(definition, out)
        && !boundsOf<int>(definition, out))
        ADD_FAILURE() << "parameter " << (definition.getId() & 0xFFFF) << " is of no numerical type";
    return out;
}

// One block of a flash class in object 42 of a design on one simulated DSP, compiled and
// connected.
struct FlashBlockRig {
    explicit FlashBlockRig(const FlashBlock& block)
    {
        // The rig's factory owns the interfaces it is given: each rig reads its own.
        testsupport::TempRoot root;
        std::filesystem::create_directories(root.dir() + "/mnt/nandfs/usr/xml");
        std::filesystem::copy(std::string(VANTLE_DATA_DIR) + kDAFolder, root.dir() + kDAFolder);
        for (const std::string& path : Vorn::listClassFiles(kDAFolder))
            rig.router().addInterface(Vorn::DAParser().pParseDefinitionFile(path));
        const Vorn::DeviceAbstractionInterface& interface = *loaded().at(block.classId);
        bool in = false;
        bool out = false;
        for (const auto& entry : interface.getDefinitions()) {
            in = in || (entry.second->getFlags() & Vorn::DAParameterBase::IN_PORT);
            out = out || (entry.second->getFlags() & Vorn::DAParameterBase::OUT_PORT);
        }
        // The block between the design's input and output, on the side of each port it has.
        rig.addDesignVD();
        rig.addPOClass(300, std::string("<?xml version=\"1.0\"?>\n<ProcessingObject Version=\"1\" ClassID=\"300\" "
                                        "ClassName=\"Holder\">\n  <DeviceAbstraction Name=\"In\" ID=\"1\" "
                                        "TypeName=\"DSPSinks\"/>\n  <DeviceAbstraction Name=\"Block\" ID=\"2\" "
                                        "TypeName=\"")
                                + interface.getName() + "\">" + block.properties
                                + "</DeviceAbstraction>\n  <DeviceAbstraction Name=\"Out\" ID=\"3\" "
                                  "TypeName=\"DSPSources\"/>\n  <Layout Type=\"Single Path\">\n"
                                + (in ? "    <FromDA Name=\"In\" Type=\"Audio\"/>\n" : "")
                                + (in && out ? "    <LayoutDA Name=\"Block\"/>\n"
                                             : in ? "    <ToDA Name=\"Block\" Type=\"Audio\"/>\n"
                                                  : "    <FromDA Name=\"Block\" Type=\"Audio\"/>\n")
                                + (out ? "    <ToDA Name=\"Out\" Type=\"Audio\"/>\n" : "")
                                + "  </Layout>\n</ProcessingObject>\n");
        rig.activate(DesignRig::design({ "Holder:42:Holder" }));
        rig.compileAndConnect();
    }
    Vorn::DeviceAbstraction& block() { return rig.block(42, "Block"); }
    simdsp::ModuleFramework& module() { return rig.sim(1).Framework(); }

    DesignRig rig;
};

// Parameters that stay in their block and are never sent: the level assist's 11, the
// analyzer's 1 and the feedback suppressor's 17 to 19.
bool keptInBlock(unsigned int id)
{
    static const std::set<unsigned int> kept = { 123u << 16 | 11, 110u << 16 | 1, 119u << 16 | 17, 119u << 16 | 18,
                                                 119u << 16 | 19 };
    return kept.count(id) != 0;
}

struct FlashBlockTest : ::testing::TestWithParam<FlashBlock> {};

}

TEST(FlashClasses, EveryBlockClassOfTheFactoryHasItsClassFile)
{
    std::set<unsigned int> covered;
    for (const FlashBlock& block : flashBlocks())
        covered.insert(block.classId);
    // Every class file of a block class is in the table too.
    for (const auto& entry : loaded())
        EXPECT_EQ(1u, covered.count(entry.first)) << "class file of type " << entry.first << " is not in the table";
    for (unsigned int id : VornKelverstone::OAKelverstoneClient::blockClassIds()) {
        // The routing interfaces are the framework's own.
        if (id == Vorn::DA_DSP_SOURCES || id == Vorn::DA_DSP_SINKS)
            continue;
        EXPECT_EQ(1u, loaded().count(id)) << "no class file of type " << id;
        EXPECT_EQ(1u, covered.count(id)) << "type " << id << " is not in the table of this test";
    }
}

TEST_P(FlashBlockTest, BlockConnectsAndItsModuleTakesEveryValueOfTheClassFile)
{
    const FlashBlock& param = GetParam();
    ASSERT_EQ(1u, loaded().count(param.classId));
    FlashBlockRig rig(param);
    Vorn::DeviceAbstraction& block = rig.block();
    ASSERT_NE(nullptr, dynamic_cast<VornKelverstone::DAKelverstone*>(&block)) << "the factory made no block";
    EXPECT_EQ(param.classId, block.getType());
    const std::string modulePath = std::string("Design/") + kLabel;
    EXPECT_EQ(param.moduleClass, rig.module().ModuleClassName(modulePath));
    simdsp::SimDsp& dsp = rig.rig.sim(1);

    for (const Arrival& a : param.arrivals) {
        const std::string name = "parameter " + std::to_string(a.number);
        dsp.ClearRequests();
        block.setParameterFromDouble((param.classId << 16) | a.number, a.value, a.index);
        bool arrived = false;
        for (const SetRequest& r : sets(dsp))
            arrived = arrived
                || (r.path == modulePath + "/" + a.path && r.row == a.row && r.column == a.column && r.value == a.sent);
        EXPECT_TRUE(arrived) << name << " did not reach " << a.path << " (" << a.row << ", " << a.column << ") with "
                             << a.sent;
        float held = 0;
        ASSERT_TRUE(rig.module().GetParamValue(modulePath + "/" + a.path, a.row, a.column, &held)) << name;
        EXPECT_FLOAT_EQ(a.sent, held) << name;
    }

    // Every element of every written parameter at its minimum, maximum and default.
    const Vorn::DeviceAbstractionInterface& interface = *loaded().at(param.classId);
    unsigned long walked = 0;
    for (const auto& entry : interface.getDefinitions()) {
        const Vorn::DAParameterDefinitionBase& definition = *entry.second;
        if (definition.getFlags() & (Vorn::DAParameterBase::SENSOR | Vorn::DAParameterBase::IN_PORT
                                     | Vorn::DAParameterBase::OUT_PORT))
            continue;
        const Vorn::DAParameterBase& parameter = block.getParameterBase(entry.first);
        for (unsigned int row = 0; row < parameter.getHeight(); ++row) {
            for (unsigned int column = 0; column < parameter.getWidth(); ++column) {
                const Vorn::DAParameterIndex index(column, row);
                for (double value : bounds(definition)) {
                    const std::string name = definition.getName() + " [" + std::to_string(column) + ","
                        + std::to_string(row) + "] = " + std::to_string(value);
                    const double before = block.getParameterAsDouble(entry.first, index);
                    dsp.ClearRequests();
                    block.setParameterFromDouble(entry.first, value, index);
                    const std::vector<SetRequest> sent = sets(dsp);
                    if (before != value && sent.empty() && !keptInBlock(entry.first))
                        ADD_FAILURE() << name << ": nothing sent";
                    for (const SetRequest& r : sent) {
                        float held = 0;
                        ASSERT_TRUE(rig.module().GetParamValue(r.path, r.row, r.column, &held))
                            << name << ": " << r.path << " (" << r.row << ", " << r.column << ")";
                        EXPECT_EQ(r.value, held) << name << ": " << r.path << " (" << r.row << ", " << r.column
                                                 << ") kept another value";
                    }
                    ++walked;
                }
            }
        }
    }
    EXPECT_GT(walked, 0u);

    // Every sensor element read through the running DSP's tick.
    rig.rig.router().idle(false);
    dsp.ClearRequests();
    bool sensors = false;
    for (const auto& entry : interface.getDefinitions()) {
        const Vorn::DAParameterBase& parameter = block.getParameterBase(entry.first);
        if (!parameter.isSensor())
            continue;
        sensors = true;
        for (unsigned int row = 0; row < parameter.getHeight(); ++row)
            for (unsigned int column = 0; column < parameter.getWidth(); ++column)
                block.startSensorRead(entry.first, Vorn::DAParameterIndex(column, row));
    }
    std::mutex lock;
    EXPECT_NO_THROW(rig.rig.router().timerTick(lock, 50));
    if (sensors) {
        EXPECT_FALSE(meterReads(dsp).empty() && sets(dsp).empty()) << "no sensor read reached the DSP";
    }
    // Every element a sensor reads is there.
    for (const MeterRead& read : meterReads(dsp)) {
        float level = 0;
        EXPECT_TRUE(rig.module().GetMeterValue(read.path, read.row, read.column, &level))
            << read.path << " (" << read.row << ", " << read.column << ") is no element of the meter";
    }
}

INSTANTIATE_TEST_SUITE_P(FlashImage, FlashBlockTest, ::testing::ValuesIn(flashBlocks()),
                         [](const ::testing::TestParamInfo<FlashBlock>& info) {
                             return std::string(info.param.moduleClass + 1) + std::to_string(info.param.classId);
                         });
