// The mixers, generator, sub-harmonic synthesiser, equalisers, crossover, meters, dynamics,
// measuring blocks, reverbs and feedback suppressor against the simulated DSP: each connects
// to its module, sends its parameters by path and reads its meters.
#include "app/blocks/DAKelverstonePeqMbyN.h"
#include "app/blocks/DAKelverstoneSourceMatrix.h"
#include "app/blocks/DAKelverstoneZNT.h"
#include "tests/app/blocks/OneBlock.h"

#include <gtest/gtest.h>

using namespace blockstest;
using simdsp::Fault;

namespace {

struct MeterCase {
    unsigned int number;
    const char* path;
    Vorn::DAParameterIndex index;
    float reading;
};

// Every parameter case, then every meter read back at row 0 of its element's column.
void checkBlock(OneBlock& block, const std::vector<Case>& cases, const std::vector<MeterCase>& meters = {})
{
    block.check(cases);
    block.rig.router().idle(false);
    for (const MeterCase& m : meters) {
        ASSERT_TRUE(block.rig.sim(1).Framework().SetMeterValue(block.meterPath(m.path), 0,
                                                               static_cast<int>(m.index.column), m.reading))
            << m.path;
        EXPECT_DOUBLE_EQ(m.reading, block.read(m.number, m.index)) << m.path;
    }
}

std::string moduleClass(OneBlock& block)
{
    return block.rig.sim(1).Framework().ModuleClassName("Design/" + OneBlock::label());
}

}

TEST(MixerBlock, CrosspointsAndOutputs)
{
    OneBlock mixer(daClass(113, "Mixer", { { 1, "gain", "Float32", 4, 6 }, { 2, "mute", "UByte", 4, 6 },
                                           { 3, "out", "Float32", 4 }, { 4, "outMute", "UByte", 4 },
                                           { 5, "ramp", "Float32", 4 } }),
                   "Mixer", "<LongProperty Name=\"inputs\">6</LongProperty><LongProperty Name=\"outputs\">4</LongProperty>");
    checkBlock(mixer, { { 1, { 3, 5 }, -6, "Gain", 3, 5, -6 },
                        { 2, { 1, 2 }, 1, "Mute", 1, 2, 1 },
                        { 3, { 3, 0 }, -2, "Output Gain", 3, 0, -2 },
                        { 4, { 2, 0 }, 1, "Output Mute", 2, 0, 1 },
                        { 5, { 1, 0 }, 50, "Ramping", 1, 0, 50 } });
    EXPECT_EQ("CMixer", moduleClass(mixer));
    EXPECT_EQ(propertyRequests({ "inputs", "outputs" }), mixer.properties);
}

TEST(SourceMatrixBlock, SelectionWritesTheWholeRow)
{
    OneBlock matrix(daClass(114, "SourceMatrix", { { 1, "source", "ULong", 2 } }), "SourceMatrix",
                    "<UByteProperty Name=\"inputs\">4</UByteProperty><LongProperty Name=\"outputs\">2</LongProperty>");
    EXPECT_EQ(4u, dynamic_cast<VornKelverstone::DAKelverstoneSourceMatrix&>(matrix.block()).getInputCount());
    std::vector<SetRequest> sent = matrix.set(1, { 1, 0 }, 2);
    ASSERT_EQ(4u, sent.size());
    const float expected[] = { -1000, -1000, 0, -1000 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ("Design/Strip0100002A/Gain", sent[i].path);
        EXPECT_EQ(1, sent[i].row);
        EXPECT_EQ(i, sent[i].column);
        EXPECT_FLOAT_EQ(expected[i], sent[i].value);
    }
    // Past the last input: the row is silent.
    sent = matrix.set(1, { 1, 0 }, 7);
    ASSERT_EQ(4u, sent.size());
    for (const SetRequest& s : sent)
        EXPECT_FLOAT_EQ(-1000, s.value);
    float held = 0;
    ASSERT_TRUE(matrix.rig.sim(1).Framework().GetParamValue("Design/Strip0100002A/Gain", 1, 2, &held));
    EXPECT_FLOAT_EQ(-1000, held);
}

TEST(SourceMatrixBlock, InputsThatAreNoByteFailTheCompile)
{
    DesignRig rig;
    rig.addDAClass(daClass(114, "SourceMatrix", { { 1, "source", "ULong", 2 } }));
    rig.addDesignVD();
    rig.addPOClass(300, chainClass(300, "Holder",
                                   { { "Strip", "SourceMatrix", "<LongProperty Name=\"inputs\">8</LongProperty>" } }));
    rig.activate(DesignRig::design({ "Holder:42:Holder" }));
    rig.router().idle(true);
    try {
        rig.router().compile(rig.node());
        FAIL() << "compiled";
    } catch (const Vorn::VornException& e) {
        EXPECT_STREQ("OpenArchitectureException:OpenArchitectureException:ZynValue type missmatch", e.what());
    }
}

TEST(SignalGenBlock, EveryValueGoesAsOne)
{
    OneBlock gen(daClass(111, "SignalGen", { { 1, "type", "UByte" }, { 2, "amp" }, { 3, "sine" }, { 4, "freq" },
                                             { 5, "noise" }, { 6, "noiseType", "UByte" } }),
                 "SignalGen");
    checkBlock(gen, { { 1, { 0, 0 }, 2, "Signal Type", 0, 0, 2 },
                      { 2, { 0, 0 }, -6, "Amplitude", 0, 0, -6 },
                      { 3, { 0, 0 }, -10, "Sine/Sine Level", 0, 0, -10 },
                      { 4, { 0, 0 }, 440, "Sine/Frequency", 0, 0, 440 },
                      { 5, { 0, 0 }, -20, "Noise/Noise Level", 0, 0, -20 },
                      { 6, { 0, 0 }, 1, "Noise/Noise Type", 0, 0, 1 } });
    EXPECT_EQ("CSignalGenerator", moduleClass(gen));
    EXPECT_EQ(propertyRequests({ "channels", "ramptime" }), gen.properties);
}

TEST(SubSynthBlock, SettingsAndBandLevels)
{
    OneBlock synth(daClass(118, "SubSynth", { { 1, "bypass", "UByte" }, { 2, "sub", "Float32", 3 },
                                              { 3, "low", "Float32", 3 }, { 4, "high", "Float32", 3 },
                                              { 5, "level", "Float32", 3, 1, true },
                                              { 6, "lower", "Float32", 3, 1, true },
                                              { 7, "upper", "Float32", 3, 1, true } }),
                   "SubSynth", "<LongProperty Name=\"channels\">3</LongProperty>");
    checkBlock(synth,
               { { 1, { 0, 0 }, 1, "Bypass", 0, 0, 1 },
                 { 2, { 1, 0 }, 1, "Subharmonics", 0, 1, 1 },
                 { 3, { 2, 0 }, 0.5, "Synthesis Level 24-36Hz", 0, 2, 0.5 },
                 { 4, { 1, 0 }, -3, "Synthesis Level 36-56Hz", 0, 1, -3 } },
               { { 5, "Subsynth Level", { 2, 0 }, -12 },
                 { 6, "Lower Band Level", { 1, 0 }, -20 },
                 { 7, "Upper Band Level", { 0, 0 }, -8 } });
    EXPECT_EQ("CSubSynth", moduleClass(synth));
}

TEST(PeqBlock, BandsFollowTheBandRule)
{
    OneBlock peq(daClass(121, "Peq", { { 1, "bypass", "UByte", 4 }, { 2, "freq", "Float32", 4 },
                                       { 3, "gain", "Float32", 4 }, { 4, "q", "Float32", 4 },
                                       { 5, "slope", "Float32", 4 }, { 6, "type", "UByte", 4 } }),
                 "Peq", "<LongProperty Name=\"bands\">4</LongProperty>");
    checkBlock(peq, { { 1, { 1, 0 }, 1, "Bypass", 0, 1, 1 },
                      { 2, { 3, 0 }, 250, "Frequency", 0, 3, 250 },
                      { 3, { 2, 0 }, -3, "Gain", 0, 2, -3 },
                      { 4, { 2, 0 }, 0.7, "Q", 0, 2, 0.7f } });
    EXPECT_EQ(propertyRequests({ "channels", "bands" }), peq.properties);
    peq.set(6, { 2, 0 }, 1);
    peq.set(5, { 2, 0 }, 24);
    std::vector<SetRequest> sent = peq.set(6, { 2, 0 }, 12);
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ("Design/Strip0100002A/Filter Type", sent[0].path);
    EXPECT_EQ("Design/Strip0100002A/Gain", sent[1].path);
    EXPECT_EQ("Design/Strip0100002A/Frequency", sent[2].path);
    EXPECT_EQ("Design/Strip0100002A/Q", sent[3].path);
    EXPECT_FLOAT_EQ(24, sent[3].value);
    EXPECT_EQ(2, sent[3].column);
}

TEST(PeqBandBlock, EveryElementReachesTheOneBand)
{
    OneBlock band(daClass(105, "PeqBand", { { 1, "bypass", "UByte", 2 }, { 2, "freq", "Float32", 2 },
                                            { 3, "gain", "Float32", 2 }, { 4, "q", "Float32", 2 },
                                            { 5, "slope", "Float32", 2 }, { 6, "type", "UByte", 2 } }),
                  "PeqBand");
    checkBlock(band, { { 2, { 1, 0 }, 800, "Frequency", 0, 0, 800 },
                       { 3, { 1, 0 }, 2, "Gain", 0, 0, 2 },
                       { 4, { 1, 0 }, 3, "Q", 0, 0, 3 } });
    EXPECT_EQ("CPeqBand", moduleClass(band));
    EXPECT_EQ(4u, band.set(6, { 1, 0 }, 5).size());
}

TEST(GraphicEqBlock, BypassPerChannelGainPerBand)
{
    OneBlock geq(daClass(102, "Geq", { { 1, "bypass", "UByte", 2 }, { 2, "gain", "Float32", 2, 8 } }), "Geq",
                 "<LongProperty Name=\"channels\">2</LongProperty><LongProperty Name=\"bands\">8</LongProperty>");
    checkBlock(geq, { { 1, { 1, 0 }, 1, "Bypass", 1, 0, 1 }, { 2, { 1, 6 }, -4, "Gain", 1, 6, -4 } });
    EXPECT_EQ("CGeq", moduleClass(geq));
    EXPECT_EQ(propertyRequests({ "channels", "bands" }), geq.properties);
}

TEST(CrossoverElementBlock, EveryElementToTheOneValue)
{
    OneBlock xover(daClass(116, "XOver", { { 1, "freq", "Float32", 2 }, { 2, "slope", "Float32", 2 },
                                           { 3, "bypass", "UByte", 2 } }),
                   "XOver", "<LongProperty Name=\"type\">3</LongProperty>");
    checkBlock(xover, { { 1, { 1, 0 }, 120, "Frequency", 0, 0, 120 },
                        { 2, { 1, 0 }, 24, "Slope", 0, 0, 24 },
                        { 3, { 0, 0 }, 1, "Bypass", 0, 0, 1 } });
    EXPECT_EQ("CCrossoverElement", moduleClass(xover));
    EXPECT_EQ(propertyRequests({ "type" }), xover.properties);
}

TEST(LevelMeterBlock, SettingsAndLevel)
{
    OneBlock meter(daClass(115, "LevelMeter", { { 1, "leak" }, { 2, "hold" }, { 3, "level", "Float32", 3, 1, true } }),
                   "LevelMeter", "<LongProperty Name=\"channels\">3</LongProperty>");
    checkBlock(meter, { { 1, { 0, 0 }, 20, "db Leak Per Second", 0, 0, 20 },
                        { 2, { 0, 0 }, 500, "Peak Hold Time", 0, 0, 500 } },
               { { 3, "Level", { 2, 0 }, -18 } });
    EXPECT_EQ("CLevelMeter", moduleClass(meter));
    EXPECT_EQ(propertyRequests({ "min", "max" }), meter.properties);
    // A failed read keeps the reading.
    meter.rig.sim(1).InjectFault(Fault::Failure("busy"));
    testing::internal::CaptureStdout();
    EXPECT_DOUBLE_EQ(-18, meter.read(3, { 2, 0 }));
    testing::internal::GetCapturedStdout();
}

namespace {

std::vector<Param> dynamicsParams(const std::vector<unsigned int>& written, unsigned int firstMeter, unsigned int width)
{
    std::vector<Param> params;
    for (unsigned int n : written)
        params.emplace_back(n, "p" + std::to_string(n), "Float32", width);
    params.emplace_back(firstMeter, "reduction", "Float32", width, 1, true);
    params.emplace_back(firstMeter + 1, "threshold", "UByte", width, 1, true);
    params.emplace_back(firstMeter + 2, "input", "Float32", width, 1, true);
    return params;
}

}

// A sensor of the wrong type fails the connect after every path was looked up: the sensors
// bound before it still read their meters, it and those after it read nothing and raise
// nothing, and settings reach the module.
TEST(TableBlocks, ASensorOfTheWrongTypeLeavesTheOnesBeforeItBound)
{
    std::vector<Param> compressor = dynamicsParams({ 1, 2, 3, 4, 5, 9, 10, 11, 12 }, 6, 1);
    compressor[10].kind = "Long";  // "Threshold Meter" must be a byte
    struct Case {
        const char* what;
        std::string classXml;
        const char* typeName;
        std::vector<std::pair<const char*, unsigned int>> meters;  // in sensor order
        size_t bound;                                            // sensors before the failing one
        std::pair<unsigned int, const char*> setting;
    };
    const Case cases[] = {
        { "level meter", daClass(115, "LevelMeter", { { 1, "leak" }, { 2, "hold" }, { 3, "level", "Long", 3, 1, true } }),
          "LevelMeter", { { "Level", 3 } }, 0, { 1, "db Leak Per Second" } },
        { "compressor", daClass(103, "Compressor", compressor), "Compressor",
          { { "Gain Reduction", 6 }, { "Threshold Meter", 7 }, { "Input Level", 8 } }, 1, { 12, "Release" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesignRig rig;
        rig.addDAClass(c.classXml);
        rig.addDesignVD();
        rig.addPOClass(300, chainClass(300, "Holder", { { "Strip", c.typeName, "" } }));
        rig.activate(DesignRig::design({ "Holder:42:Holder" }));
        rig.router().idle(true);
        rig.router().compile(rig.node());
        auto& block = dynamic_cast<VornKelverstone::DAKelverstone&>(rig.block(42, "Strip"));
        try {
            block.connect(rig.dsp(1).rig.browser.get());
            ADD_FAILURE() << "connected";
        } catch (const Vorn::VornException& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("Incorrect control type")) << e.what();
        }
        const unsigned int type = block.getType() << 16;
        for (size_t i = 0; i < c.meters.size(); ++i) {
            const std::string path = std::string("Design/Strip0100002A/") + c.meters[i].first;
            ASSERT_TRUE(rig.sim(1).Framework().SetMeterValue(path, 0, 0, 7)) << path;
            rig.sim(1).ClearRequests();
            EXPECT_NO_THROW(block.readSensor(type | c.meters[i].second, { 0, 0 }));
            const std::vector<MeterRead> read = meterReads(rig.sim(1));
            if (i < c.bound) {
                ASSERT_EQ(1u, read.size()) << path;
                EXPECT_EQ(path, read[0].path);
                EXPECT_DOUBLE_EQ(7, block.getParameterBase(type | c.meters[i].second).getValueAsDouble({ 0, 0 }));
            } else {
                EXPECT_TRUE(read.empty()) << path;
            }
        }
        rig.sim(1).ClearRequests();
        block.setParameterFromDouble(type | c.setting.first, 20, { 0, 0 });
        const std::vector<SetRequest> sent = sets(rig.sim(1));
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(std::string("Design/Strip0100002A/") + c.setting.second, sent[0].path);
    }
}

TEST(CompressorBlock, SettingsAndMeters)
{
    OneBlock compressor(daClass(103, "Compressor", dynamicsParams({ 1, 2, 3, 4, 5, 9, 10, 11, 12 }, 6, 2)),
                        "Compressor", "<LongProperty Name=\"channels\">2</LongProperty>");
    checkBlock(compressor,
               { { 1, { 1, 0 }, 1, "Bypass", 0, 1, 1 }, { 2, { 1, 0 }, -20, "Threshold", 0, 1, -20 },
                 { 3, { 1, 0 }, 4, "Ratio", 0, 1, 4 }, { 4, { 1, 0 }, 6, "Gain", 0, 1, 6 },
                 { 5, { 1, 0 }, 2, "Knollary", 0, 1, 2 }, { 9, { 1, 0 }, 1, "Auto", 0, 1, 1 },
                 { 10, { 1, 0 }, 5, "Attack", 0, 1, 5 }, { 11, { 1, 0 }, 20, "Hold", 0, 1, 20 },
                 { 12, { 0, 0 }, 200, "Release", 0, 0, 200 } },
               { { 6, "Gain Reduction", { 1, 0 }, -4 }, { 8, "Input Level", { 1, 0 }, -10 } });
    EXPECT_EQ("CCompressor", moduleClass(compressor));
    ASSERT_TRUE(compressor.rig.sim(1).Framework().SetMeterValue(compressor.meterPath("Threshold Meter"), 0, 1, 300));
    EXPECT_DOUBLE_EQ(255, compressor.read(7, { 1, 0 }));
}

TEST(CompressorBlock, ModuleWithoutHoldFailsTheConnect)
{
    DesignRig rig;
    rig.addDAClass(daClass(103, "Compressor", dynamicsParams({ 1, 2, 3, 4, 5, 9, 10, 11, 12 }, 6, 1)));
    rig.addDesignVD();
    rig.addPOClass(300, chainClass(300, "Holder", { { "Strip", "Compressor", "" } }));
    rig.activate(DesignRig::design({ "Holder:42:Holder" }));
    simdsp::ModuleClass noHold { "CCompressor", {}, {} };
    for (const char* name : { "Bypass", "Threshold", "Ratio", "Gain", "Knollary", "Auto", "Attack", "Release" }) {
        noHold.params.emplace_back();
        noHold.params.back().name = name;
    }
    rig.sim(1).Framework().AddModuleClass(noHold);
    rig.router().idle(true);
    rig.router().compile(rig.node());
    try {
        rig.router().connect();
        FAIL() << "connected";
    } catch (const Vorn::VornException& e) {
        EXPECT_STREQ("OpenArchitectureException:Cannot locate kelverstone parameter : Design/Strip0100002A/Hold",
                     e.what());
    }
}

TEST(LimiterBlock, SettingsAndMeters)
{
    OneBlock limiter(daClass(100, "Limiter", dynamicsParams({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 10, 2)), "Limiter",
                     "<LongProperty Name=\"channels\">2</LongProperty>");
    checkBlock(limiter,
               { { 1, { 1, 0 }, 1, "Bypass", 0, 1, 1 }, { 2, { 1, 0 }, -6, "Threshold", 0, 1, -6 },
                 { 3, { 1, 0 }, 1, "Knollary", 0, 1, 1 }, { 4, { 1, 0 }, 2, "Attack", 0, 1, 2 },
                 { 5, { 1, 0 }, 9, "Hold", 0, 1, 9 }, { 6, { 1, 0 }, 90, "Release", 0, 1, 90 },
                 { 7, { 1, 0 }, 1, "Auto", 0, 1, 1 }, { 8, { 1, 0 }, 3, "Brimhold+", 0, 1, 3 },
                 { 9, { 1, 0 }, 2, "Overshoot", 0, 1, 2 } },
               { { 10, "Gain Reduction", { 1, 0 }, -3 }, { 11, "Threshold Meter", { 1, 0 }, 12 },
                 { 12, "Input Level", { 0, 0 }, -30 } });
    EXPECT_EQ("CLimiter", moduleClass(limiter));
}

TEST(SideChainLimiterBlock, OneValueEachAndThePerChannelMeter)
{
    std::vector<Param> params = dynamicsParams({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 10, 2);
    params.emplace_back(13, "brimhold", "Float32", 2, 1, true);
    OneBlock limiter(daClass(130, "SideChainLimiter", params), "SideChainLimiter",
                     "<LongProperty Name=\"Outputs\">2</LongProperty>");
    limiter.check({ { 1, { 1, 0 }, 1, "Bypass", 0, 0, 1 }, { 2, { 1, 0 }, -6, "Threshold", 0, 0, -6 },
                    { 9, { 1, 0 }, 2, "Overshoot", 0, 0, 2 } });
    EXPECT_EQ("CSideChainLimiter", moduleClass(limiter));
    EXPECT_EQ(propertyRequests({ "channels" }), limiter.properties);
    EXPECT_EQ(2.0f, limiter.rig.sim(1).Framework().ModuleProperties("Design/Strip0100002A").at("channels"));
    limiter.rig.router().idle(false);
    simdsp::ModuleFramework& dsp = limiter.rig.sim(1).Framework();
    ASSERT_TRUE(dsp.SetMeterValue(limiter.meterPath("Gain Reduction"), 0, 0, -5));
    ASSERT_TRUE(dsp.SetMeterValue(limiter.meterPath("Brimhold+ Meter"), 0, 1, 4));
    EXPECT_DOUBLE_EQ(-5, limiter.read(10, { 1, 0 }));  // every element from (0, 0)
    EXPECT_DOUBLE_EQ(4, limiter.read(13, { 1, 0 }));
}

namespace {

// `count` Float32 parameters from `first` (3 elements each), sensors where listed.
std::vector<Param> numbered(unsigned int first, unsigned int last, const std::vector<unsigned int>& sensors = {})
{
    std::vector<Param> params;
    for (unsigned int n = first; n <= last; ++n) {
        bool sensor = std::find(sensors.begin(), sensors.end(), n) != sensors.end();
        params.emplace_back(n, "p" + std::to_string(n), "Float32", 3, 1, sensor);
    }
    return params;
}

std::vector<unsigned int> range(unsigned int first, unsigned int last)
{
    std::vector<unsigned int> out;
    for (unsigned int n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

}

TEST(LevelAssistBlock, SettingsCommandAndResults)
{
    OneBlock assist(daClass(123, "LevelAssist", numbered(1, 20, range(13, 20))), "LevelAssist");
    const char* params[] = { "Level Assist Command", "Low Boundary Freq", "High Boundary Freq", "Chirp Gain",
                             "Reference Level", "Mic Detect Threshold", "Max Noise Floor", "SignalDetect SNR",
                             "Target SNR", "Acceptable Noise Increase" };
    std::vector<Case> cases;
    for (unsigned int n = 1; n <= 10; ++n)
        cases.push_back({ n, { 1, 0 }, 10.0 + n, params[n - 1], 0, 1, 10.0f + n });
    cases.push_back({ 12, { 2, 0 }, 3, "Target Curve", 0, 2, 3 });
    const char* meters[] = { "Current State", "Result", "Adjust Amount", "Noise Floor", "Noise Floor Reference",
                             "Signal Level", "SNR", "Clip" };
    std::vector<MeterCase> readings;
    for (unsigned int n = 13; n <= 20; ++n)
        readings.push_back({ n, meters[n - 13], { 2, 0 }, -1.0f * n });
    checkBlock(assist, cases, readings);
    // Parameter 11 stays in the block.
    EXPECT_TRUE(assist.set(11, { 0, 0 }, 5).empty());
    EXPECT_EQ("CLevelAssist", moduleClass(assist));
}

TEST(AutoEqBlock, SettingsResultsAndReadBack)
{
    OneBlock autoEq(daClass(122, "AutoEq", numbered(1, 42, [] {
                                                 std::vector<unsigned int> s = range(28, 42);
                                                 s.insert(s.end(), { 2, 3, 4, 5 });
                                                 return s;
                                             }())),
                    "AutoEq", "<LongProperty Name=\"bands\">3</LongProperty>");
    autoEq.check({ { 1, { 1, 0 }, 1, "Auto EQ Command", 0, 1, 1 },
                   { 6, { 2, 0 }, 4, "Target Curve", 0, 2, 4 },
                   { 15, { 0, 0 }, 5, "Number of Mic Positions", 0, 0, 5 },
                   { 27, { 1, 0 }, -3, "Band Limited RMS Level Offset", 0, 1, -3 } });
    EXPECT_EQ(propertyRequests({ "channels", "bands" }), autoEq.properties);
    autoEq.rig.router().idle(false);
    simdsp::ModuleFramework& dsp = autoEq.rig.sim(1).Framework();
    // The module's results: a meter, and a band's gain read back from its parameter (and, as
    // a written parameter, sent back to the module).
    ASSERT_TRUE(dsp.SetMeterValue(autoEq.meterPath("Result"), 0, 1, 2));
    EXPECT_DOUBLE_EQ(2, autoEq.read(29, { 1, 0 }));
    ASSERT_TRUE(dsp.SetMeterValue(autoEq.meterPath("Band Limited RMS Level"), 0, 2, -23));
    EXPECT_DOUBLE_EQ(-23, autoEq.read(42, { 2, 0 }));
    ASSERT_TRUE(dsp.SetParamValue("Design/Strip0100002A/Gain", 0, 1, -4.5f));
    autoEq.rig.sim(1).ClearRequests();
    EXPECT_DOUBLE_EQ(-4.5, autoEq.read(2, { 1, 0 }));
    std::vector<SetRequest> sent = sets(autoEq.rig.sim(1));
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("Design/Strip0100002A/Gain", sent[0].path);
    EXPECT_FLOAT_EQ(-4.5f, sent[0].value);
}

TEST(RealTimeAnalyzerBlock, AveragingAndBandLevels)
{
    OneBlock rta(daClass(110, "Rta", { { 1, "mode" }, { 2, "level", "Float32", 31, 1, true }, { 3, "averaging" } }),
                 "Rta");
    checkBlock(rta, { { 3, { 0, 0 }, 250, "Averaging Time", 0, 0, 250 } }, { { 2, "Level", { 12, 0 }, -42 } });
    EXPECT_TRUE(rta.set(1, { 0, 0 }, 1).empty());
    EXPECT_EQ("CRealTimeAnalyzer", moduleClass(rta));
    EXPECT_EQ(31.0f, rta.rig.sim(1).Framework().ModuleProperties("Design/Strip0100002A").at("bands"));
}

TEST(AutoBalanceBlock, EverySettingToItsOneValue)
{
    OneBlock balance(daClass(125, "AutoBalance", numbered(1, 9)), "AutoBalance");
    const char* names[] = { "NumActiveInputs", "MidRTAttack", "MidRTDecay", "Rate_ms", "Threshold",
                            "DroopThresh", "DroopLevel", "AveragingTimeMs", "Bypass" };
    std::vector<Case> cases;
    for (unsigned int n = 1; n <= 9; ++n)
        cases.push_back({ n, { 2, 0 }, 1.0 + n, names[n - 1], 0, 0, 1.0f + n });
    balance.check(cases);
    EXPECT_EQ("CAutoBalance", moduleClass(balance));
    EXPECT_EQ(propertyRequests({ "num_inputs", "num_outputs" }), balance.properties);
}

TEST(ReverbBlocks, EverySettingToItsOneValue)
{
    OneBlock falcet(daClass(124, "FalcetVerb", numbered(1, 38)), "FalcetVerb");
    falcet.check({ { 1, { 1, 0 }, 40, "RoomSize", 0, 0, 40 },
                   { 20, { 2, 0 }, -6, "PrimaryEcho1Level", 0, 0, -6 },
                   { 35, { 0, 0 }, -9, "SecondaryEcho8Level", 0, 0, -9 },
                   { 38, { 0, 0 }, -30, "SpeechDetectLevel", 0, 0, -30 } });
    EXPECT_EQ("CFalcetVerb", moduleClass(falcet));
    EXPECT_EQ(propertyRequests({ "num_inputs", "num_outputs" }), falcet.properties);
    EXPECT_EQ(8.0f, falcet.rig.sim(1).Framework().ModuleProperties("Design/Strip0100002A").at("num_outputs"));

    OneBlock vq(daClass(117, "VqReverb", numbered(1, 4)), "VqReverb");
    vq.check({ { 1, { 0, 0 }, -3, "In Level", 0, 0, -3 }, { 2, { 1, 0 }, -4, "Out Level", 0, 0, -4 },
               { 3, { 0, 0 }, 2, "Size", 0, 0, 2 }, { 4, { 0, 0 }, 1, "Type", 0, 0, 1 } });
    EXPECT_EQ("CVqReverb", moduleClass(vq));
    EXPECT_TRUE(vq.properties.empty());
}

namespace {

// The M-by-N PEQ's six parameters, each `width` channels by `height` bands.
std::string mByNClass(unsigned int width, unsigned int height)
{
    return daClass(106, "PeqMbyN", { { 1, "bypass", "UByte", width, height }, { 2, "freq", "Float32", width, height },
                                     { 3, "gain", "Float32", width, height }, { 4, "q", "Float32", width, height },
                                     { 5, "slope", "Float32", width, height },
                                     { 6, "type", "UByte", width, height } });
}

}

TEST(PeqMbyNBlock, EveryChannelAndBandIsABandOfItsOwn)
{
    OneBlock peq(mByNClass(2, 3), "PeqMbyN",
                 "<LongProperty Name=\"channels\">2</LongProperty><Float32Property Name=\"bands\">3.7</Float32Property>");
    EXPECT_EQ("CPeqMbyN", moduleClass(peq));
    EXPECT_EQ(propertyRequests({ "channels", "bands" }), peq.properties);
    EXPECT_EQ(3.0f, peq.rig.sim(1).Framework().ModuleProperties("Design/Strip0100002A").at("bands"));

    // Element (x, y) to "Channel x Band y"; Q and slope both reach "Q" as they are.
    peq.check({ { 3, { 1, 2 }, -4, "Channel 1 Band 2/Gain", 0, 0, -4 },
                { 1, { 0, 1 }, 1, "Channel 0 Band 1/Bypass", 0, 0, 1 },
                { 2, { 1, 0 }, 630, "Channel 1 Band 0/Frequency", 0, 0, 630 },
                { 4, { 0, 2 }, 2.5, "Channel 0 Band 2/Q", 0, 0, 2.5 },
                { 5, { 0, 2 }, 12, "Channel 0 Band 2/Q", 0, 0, 12 } });

    // A filter type change: the type, the gain, the frequency, then the slope (the Q only for
    // type 1). With type 20 set, a Q change still sends the Q.
    peq.set(4, { 1, 1 }, 0.7);
    peq.set(5, { 1, 1 }, 24);
    for (const auto& typeAndQ : std::vector<std::pair<int, float>> { { 20, 24 }, { 1, 0.7f }, { 0, 24 } }) {
        std::vector<SetRequest> sent = peq.set(6, { 1, 1 }, typeAndQ.first);
        ASSERT_EQ(4u, sent.size());
        const char* order[] = { "Filter Type", "Gain", "Frequency", "Q" };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(std::string("Design/Strip0100002A/Channel 1 Band 1/") + order[i], sent[i].path);
        EXPECT_FLOAT_EQ(static_cast<float>(typeAndQ.first), sent[0].value);
        EXPECT_FLOAT_EQ(typeAndQ.second, sent[3].value) << "type " << typeAndQ.first;
    }
    peq.set(6, { 1, 1 }, 20);
    std::vector<SetRequest> sent = peq.set(4, { 1, 1 }, 3);
    ASSERT_EQ(1u, sent.size());
    EXPECT_FLOAT_EQ(3, sent[0].value);
    float held = 0;
    ASSERT_TRUE(peq.rig.sim(1).Framework().GetParamValue("Design/Strip0100002A/Channel 1 Band 1/Q", 0, 0, &held));
    EXPECT_FLOAT_EQ(3, held);

    // connect looks up channel 0 bands 0..2, then channel 1, five names each.
    peq.rig.sim(1).ClearRequests();
    peq.block().connect(peq.block().getModuleBrowser());
    std::vector<std::string> looked;
    for (const Seen& s : seen(peq.rig.sim(1), { 0x8D }))
        looked.push_back(s.texts.at(0));
    ASSERT_EQ(30u, looked.size());
    EXPECT_EQ("Bypass", looked.front());
    EXPECT_EQ("Filter Type", looked.back());
    EXPECT_EQ(4u, peq.set(6, { 1, 2 }, 3).size());

    // Not connected or not changed: nothing sent, the framework still told.
    peq.block().disconnect();
    EXPECT_TRUE(peq.set(3, { 0, 0 }, 6).empty());
    EXPECT_DOUBLE_EQ(6, peq.block().getParameterBase(peq.id(3)).getValueAsDouble({ 0, 0 }));
}

TEST(PeqMbyNBlock, ElementPathsHaveNoLengthLimit)
{
    EXPECT_EQ("Channel 0 Band 0", VornKelverstone::DAKelverstonePeqMbyN::elementPath(0, 0));
    EXPECT_EQ("Channel 123456 Band 4000000000", VornKelverstone::DAKelverstonePeqMbyN::elementPath(123456, 4000000000u));
}

TEST(PeqMbyNBlock, GainThatIsNoFloatFailsTheConnect)
{
    DesignRig rig;
    rig.addDAClass(daClass(106, "PeqMbyN", { { 3, "gain", "Long", 2, 2 }, { 6, "type", "UByte", 2, 2 } }));
    rig.addDesignVD();
    rig.addPOClass(300, chainClass(300, "Holder", { { "Strip", "PeqMbyN", "" } }));
    rig.activate(DesignRig::design({ "Holder:42:Holder" }));
    rig.router().idle(true);
    rig.router().compile(rig.node());
    rig.sim(1).ClearRequests();
    try {
        rig.router().connect();
        FAIL() << "connected";
    } catch (const Vorn::VornException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Incorrect control type. Control ID = 6946819"))
            << e.what();
    }
    EXPECT_TRUE(seen(rig.sim(1), { 0x8D }).empty());
}

namespace {

// The feedback suppressor's 16 settings (2 elements each), 17..19 of its own, the filter
// count and the per-filter sensors, 21..23 `filters` wide and 24 `modes` wide.
std::string zntClass(unsigned int filters, unsigned int modes)
{
    std::vector<Param> params;
    for (unsigned int n = 1; n <= 19; ++n)
        params.emplace_back(n, "p" + std::to_string(n), "Float32", 2);
    params.emplace_back(20, "count", "Float32", 1, 1, true);
    for (unsigned int n = 21; n <= 24; ++n)
        params.emplace_back(n, "p" + std::to_string(n), "Float32", n == 24 ? modes : filters, 1, true);
    return daClass(119, "Znt", params);
}

}

TEST(FeedbackSuppressionBlock, SettingsGoAsOneValue)
{
    OneBlock znt(zntClass(12, 8), "Znt");
    EXPECT_EQ("CZnt", moduleClass(znt));
    EXPECT_EQ(propertyRequests({ "channels", "processDelay" }), znt.properties);
    const std::map<std::string, float> properties = znt.rig.sim(1).Framework().ModuleProperties("Design/Strip0100002A");
    EXPECT_EQ(31.0f, properties.at("channels"));
    EXPECT_EQ(1.0f, properties.at("processDelay"));

    const char* names[] = { "Bypass", "ContentMode", "FilterMode", "ClearAllFilters", "ClearLiveFilters",
                            "MaxTotalFilters", "MaxFixedFilters", "LiveLiftEnable", "LiftTime", "Sensitivity",
                            "VirtualHighPass", "ChannelLogicEnable", "SetFixedFilter", "NewFixedFilterFreq",
                            "NewFixedFilterGain", "NewFixedFilterQ" };
    std::vector<Case> cases;
    for (unsigned int n = 1; n <= 16; ++n)
        cases.push_back({ n, { 1, 0 }, 2.0 + n, names[n - 1], 0, 0, 2.0f + n });
    znt.check(cases);
    for (unsigned int n = 17; n <= 19; ++n)
        EXPECT_TRUE(znt.set(n, { 0, 0 }, 1).empty()) << n;
    // A clear repeated with the same value is no change: nothing goes.
    EXPECT_EQ(1u, znt.set(4, { 0, 0 }, 1).size());
    EXPECT_TRUE(znt.set(4, { 0, 0 }, 1).empty());
}

TEST(FeedbackSuppressionBlock, EveryTickReadsTheCountAndOneFilter)
{
    OneBlock znt(zntClass(12, 8), "Znt");
    znt.rig.router().idle(false);
    simdsp::ModuleFramework& dsp = znt.rig.sim(1).Framework();
    ASSERT_TRUE(dsp.SetMeterValue(znt.meterPath("NumFilters"), 0, 0, 5));
    for (int x = 0; x < 12; ++x)
        ASSERT_TRUE(dsp.SetMeterValue(znt.meterPath("Magnitude"), 0, x, -1.0f - x));
    ASSERT_TRUE(dsp.SetMeterValue(znt.meterPath("FilterMode"), 0, 7, 2));

    auto& block = dynamic_cast<VornKelverstone::DAKelverstoneZNT&>(znt.block());
    std::mutex lock;
    for (int tick = 0; tick < 14; ++tick) {
        const int x = tick % 12;
        EXPECT_EQ(static_cast<uint32_t>(x), block.getFilterReadPosition());
        znt.rig.sim(1).ClearRequests();
        znt.rig.router().timerTick(lock, 50);
        std::vector<MeterRead> expected { { znt.meterPath("NumFilters"), 0, 0 }, { znt.meterPath("Magnitude"), 0, x },
                                          { znt.meterPath("Frequency"), 0, x }, { znt.meterPath("FilterQ"), 0, x } };
        if (x < 8)
            expected.push_back({ znt.meterPath("FilterMode"), 0, x });
        EXPECT_EQ(expected, meterReads(znt.rig.sim(1))) << "tick " << tick;
    }
    EXPECT_DOUBLE_EQ(5, block.getParameterBase(znt.id(20)).getValueAsDouble({ 0, 0 }));
    EXPECT_DOUBLE_EQ(-12, block.getParameterBase(znt.id(21)).getValueAsDouble({ 11, 0 }));
    EXPECT_DOUBLE_EQ(2, block.getParameterBase(znt.id(24)).getValueAsDouble({ 7, 0 }));
}

TEST(FeedbackSuppressionBlock, OneFilterWideReadsFilterZeroEveryTick)
{
    OneBlock znt(zntClass(1, 1), "Znt");
    znt.rig.router().idle(false);
    auto& block = dynamic_cast<VornKelverstone::DAKelverstoneZNT&>(znt.block());
    std::mutex lock;
    for (int tick = 0; tick < 3; ++tick) {
        znt.rig.sim(1).ClearRequests();
        znt.rig.router().timerTick(lock, 50);
        std::vector<MeterRead> reads = meterReads(znt.rig.sim(1));
        ASSERT_EQ(5u, reads.size());
        for (const MeterRead& r : reads)
            EXPECT_EQ(0, r.column);
        EXPECT_EQ(0u, block.getFilterReadPosition());
    }
}

TEST(FeedbackSuppressionBlock, MissingSensorStopsTheTickBeforeAnyRead)
{
    std::vector<Param> params { { 1, "bypass" }, { 20, "count", "Float32", 1, 1, true } };
    for (unsigned int n = 21; n <= 23; ++n)
        params.emplace_back(n, "p" + std::to_string(n), "Float32", 4, 1, true);
    OneBlock znt(daClass(119, "Znt", params), "Znt");
    znt.rig.router().idle(false);
    znt.rig.sim(1).ClearRequests();
    std::mutex lock;
    try {
        znt.rig.router().timerTick(lock, 50);
        FAIL() << "ticked";
    } catch (const Vorn::VornException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Control not found. Control ID = 7798808")) << e.what();
    }
    EXPECT_TRUE(meterReads(znt.rig.sim(1)).empty());
    EXPECT_EQ(0u, dynamic_cast<VornKelverstone::DAKelverstoneZNT&>(znt.block()).getFilterReadPosition());
}
