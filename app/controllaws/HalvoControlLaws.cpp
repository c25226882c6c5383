#include "app/controllaws/HalvoControlLaws.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/controllaws/BrandControlLaws.h"

namespace Vorn {

namespace {

// value × 0.5 - 100 dB.
double halfDecibels(unsigned char value)
{
    return value * 0.5 - 100.0;
}

// The byte of a decibel value, truncated: the ends of the byte (-100 dB, +27.5 dB)
// clamp, not the ends of the law's range. NaN gives 0.
unsigned char fromHalfDecibels(double units)
{
    if (!(units > -100.0))
        return 0;
    if (units > 27.5)
        return 255;
    return static_cast<unsigned char>(static_cast<unsigned int>((units + 100.0) * 2.0) & 0xFF);
}

} // namespace

HalvoControlLaw::HalvoControlLaw(const UnitsFormatter& formatter, unsigned char min, unsigned char max)
    : ControlLaw<unsigned char>(formatter, min, max, OutValue<unsigned char>(), OutValue<unsigned char>())
{
}

HalvoControlLaw::~HalvoControlLaw() = default;

HalvoGainControlLaw::HalvoGainControlLaw() : HalvoControlLaw(dBFormatter) {}

HalvoGainControlLaw::~HalvoGainControlLaw() = default;

double HalvoGainControlLaw::toUnits(const unsigned char& value) const
{
    return halfDecibels(value);
}

unsigned char HalvoGainControlLaw::fromUnits(double units) const
{
    return fromHalfDecibels(units);
}

HalvoGainReductionControlLaw::HalvoGainReductionControlLaw() : HalvoControlLaw(dBFSFormatter) {}

HalvoGainReductionControlLaw::~HalvoGainReductionControlLaw() = default;

double HalvoGainReductionControlLaw::toUnits(const unsigned char& value) const
{
    return halfDecibels(value);
}

unsigned char HalvoGainReductionControlLaw::fromUnits(double units) const
{
    return fromHalfDecibels(units);
}

// ---- the table ---------------------------------------------------------------------------

namespace {

typedef std::vector<std::string> Labels;

// Between two labels of a list, stands for the numbered run from the first to the
// last: "A1", kThrough, "A8" is "A1" to "A8".
const char* const kThrough = "\x01through";

// "Channel 12" -> prefix "Channel ", number 12.
bool splitNumber(const std::string& label, std::string& prefix, int& number)
{
    const std::string::size_type last = label.find_last_not_of("0123456789");
    const std::string::size_type digits = last == std::string::npos ? 0 : last + 1;
    if (digits == label.size())
        return false;
    prefix = label.substr(0, digits);
    number = std::stoi(label.substr(digits));
    return true;
}

Labels expand(const Labels& listed)
{
    Labels out;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] != kThrough || out.empty() || i + 1 >= listed.size()) {
            out.push_back(listed[i]);
            continue;
        }
        std::string prefix;
        std::string lastPrefix;
        int first = 0;
        int last = 0;
        if (splitNumber(out.back(), prefix, first) && splitNumber(listed[i + 1], lastPrefix, last) &&
            prefix == lastPrefix) {
            for (int n = first + 1; n < last; ++n)
                out.push_back(prefix + std::to_string(n));
        }
    }
    return out;
}

Labels listF15()
{
    return {"AllPass 1",    "LowShelf 1",    "HighShelf 1",  "LowPass B1",  "HighPass B1",
            "AllPass 2",    "Parametric EQ2", "LowShelf 2",  "HighShelf 2", "LowPass EQ2",
            "HighPass EQ2", "LowPass B2",    "LowPass Be2",  "HighPass B2", "HighPass Be2"};
}

// F15, then "HighPass Be2" once more: 46 labels over the values 0..44.
Labels listF46()
{
    Labels l = listF15();
    const Labels rest = {"HighPass Be2", "LowPass B3",   "LowPass Be3",  "HighPass B3",  "HighPass Be3",
                         "LowPass B4",   "LowPass Be4",  "LowPass LR4",  "HighPass B4",  "HighPass Be4",
                         "HighPass LR4", "LowPass B5",   "LowPass Be5",  "HighPass B5",  "HighPass Be5",
                         "LowPass B6",   "LowPass Be6",  "LowPass LR6",  "HighPass B6",  "HighPass Be6",
                         "HighPass LR6", "LowPass B7",   "LowPass Be7",  "HighPass B7",  "HighPass Be7",
                         "LowPass B8",   "LowPass Be8",  "LowPass LR8",  "HighPass B8",  "HighPass Be8",
                         "HighPass LR8"};
    l.insert(l.end(), rest.begin(), rest.end());
    return l;
}

// "0_0_0", then rate_bits_latency for 48/96 kHz, 16/20/24 bits, 133/267/533.
Labels listN19()
{
    Labels l = {"0_0_0"};
    for (const char* rate : {"48", "96"})
        for (const char* bits : {"16", "20", "24"})
            for (const char* latency : {"133", "267", "533"})
                l.push_back(std::string(rate) + "_" + bits + "_" + latency);
    return l;
}

// One label per amplifier model of the brand's range, in the range's order.
Labels ampModels()
{
    return {"Model 1", kThrough, "Model 10"};
}

void add(uint16_t id, const char* name, ControlLawBase* law)
{
    registerBrandControlLaw(id, law, name);
}

void halvo(uint16_t id, const char* name, unsigned char min, unsigned char max, const Labels& labels)
{
    std::unique_ptr<HalvoControlLaw> law(new HalvoControlLaw(noUnits, min, max));
    for (const std::string& label : expand(labels))
        law->addEnum(label);
    add(id, name, law.release());
}

template <typename T>
void plain(uint16_t id, const char* name, const UnitsFormatter& formatter, T min, T max)
{
    add(id, name, new ControlLaw<T>(formatter, min, max, OutValue<T>(), OutValue<T>()));
}

ControlLawBase* stringLaw()
{
    return new ControlLaw<ZynString>(noUnits, ZynString(), ZynString(), OutValue<ZynString>(), OutValue<ZynString>());
}

ControlLawBase* blockLaw()
{
    return new ControlLaw<ZynBlock>(noUnits, ZynBlock(), ZynBlock(), OutValue<ZynBlock>(), OutValue<ZynBlock>());
}

} // namespace

void addHalvoControlLaws()
{
    plain<float>(907, "HalvoFloat", noUnits, -3.4e38, 3.4e38);
    plain<unsigned char>(901, "HalvoByte", noUnits, 0, 255);
    plain<unsigned short>(904, "HalvoWord", noUnits, 0, 65535);
    add(908, "HalvoString", stringLaw());
    add(581, "HalvoGain", new HalvoGainControlLaw());
    add(692, "HalvoLevel", new HalvoGainControlLaw());
    halvo(512, "SVGenericOnOff", 0, 1, {"Off", "On"});
    halvo(513, "SVStereoMono", 1, 3, {"Dual", "Bridge-Mono", "Parallel-Mono"});
    plain<unsigned char>(514, "SVPowerUpAttenRampRate", noUnits, 0, 100);
    halvo(515, "SVFrontPanelLockout", 0, 2, {"Off", "Locked From Software", "Locked From Display"});
    plain<unsigned char>(516, "SVDisplayContrast", noUnits, 3, 9);
    add(517, "SVString32", stringLaw());
    add(518, "SVPresetBlob", blockLaw());
    halvo(519, "SVAnalogInputRate", 0, 1, {"+21dBu", "+15dBu"});
    plain<unsigned short>(520, "SVLineVoltageMonitor", noUnits, 0, 270);
    plain<float>(522, "SCClassLineVoltageCompressThreshold", noUnits, 0, 277.8);
    plain<float>(523, "SCClassLineVoltageCompressSlope", noUnits, 0, 10);
    plain<unsigned char>(524, "SVPSCurrentMonitor", noUnits, 0, 134);
    plain<float>(525, "SVPSCurrentCompressThreshold", noUnits, 0, 134.4);
    plain<float>(526, "SVPSCurrentCompressSlope", noUnits, 0, 10);
    plain<unsigned char>(527, "SVPSTempMonitor", noUnits, 0, 100);
    plain<float>(528, "SVPSTempCompressThreshold", noUnits, 0, 100);
    plain<float>(529, "SVPSTempCompressSlope", noUnits, 0, 10);
    plain<unsigned char>(530, "SVPresetNr", noUnits, 1, 10);
    plain<unsigned char>(531, "SVGenericBinarySensor", noUnits, 0, 1);
    plain<unsigned char>(532, "SVGenericLevelSensordB1", dBFormatter, 176, 0);
    plain<unsigned char>(533, "SVGenericLevelSensorByte", noUnits, 0, 255);
    plain<unsigned short>(534, "SVGenericLevelSensorWord", noUnits, 0, 1023);
    plain<float>(535, "SVGenericLevelSensorFloat", noUnits, -3.4e38, 3.4e38);
    plain<float>(536, "SVGenericLevelControlSmall1", noUnits, 0, 0.1);
    plain<float>(537, "SVGenericLevelControlSmall2", noUnits, 0, 1);
    plain<float>(538, "SVGenericLevelControlSmall3", noUnits, 0, 1);
    plain<float>(539, "SVGenericLevelControlMed1", noUnits, 0, 10);
    plain<float>(540, "SVGenericLevelControlMed2", noUnits, 0, 10);
    plain<float>(541, "SVGenericLevelControlMed3", noUnits, 0.1, 10);
    plain<float>(543, "SVGenericLevelControlBig2", noUnits, 0, 200);
    plain<float>(544, "SVGenericLevelControlBig3", noUnits, 0, 10000);
    plain<float>(545, "SVAnalogInputFader", noUnits, 0, 8.6);
    add(546, "SVDigitalInputFader", new HalvoGainControlLaw());
    plain<unsigned char>(550, "SVIOCErrorCount", noUnits, 1, 100);
    plain<unsigned char>(553, "SVThermalErrorLevel", noUnits, 0, 100);
    halvo(554, "SVDigitalSource", 0, 2, {"Digital Input 1", "Digital Input 2", "Digital Input 1 + Digital Input 2"});
    halvo(555, "SVInputMode", 0, 3, {"Analog", "CobraNet", "CobraNet with Analog Backup", "CobraNet with Analog Override"});
    halvo(556, "SVAnalogSource", 0, 2, {"Analog Input 1", "Analog Input 2", "Analog Input 1 + Analog Input 2"});
    plain<unsigned char>(557, "SVAnalogSignalDetectorThreshold", dBFormatter, 196, 0);
    plain<float>(561, "SVSignalDelayFine", noUnits, 0, 2);
    plain<float>(562, "SVSignalDelayCourse", noUnits, 0, 2);
    plain<unsigned char>(563, "SVCompressorThreshold", dBFormatter, 176, 0);
    plain<float>(564, "SVCompressorRatio", noUnits, 2, 32);
    plain<float>(733, "SVCompressorAttackTime", noUnits, 0.001, 0.1);
    plain<float>(733, "SVCompressorReleaseTime", noUnits, 0.01, 10);
    plain<unsigned char>(567, "SVCompressorSoftKneeWidth", dBFormatter, 0, 20);
    plain<unsigned char>(568, "SVCompressorHysterisis", dBFormatter, 0, 12);
    plain<float>(569, "SVCompressorRecoveryTime", noUnits, 0, 10);
    plain<float>(733, "SVCompressorMakeupGain", noUnits, 0, 20);
    halvo(533, "SVCompressorSignalStatus", 0, 3, {"Disabled", "Below Knee", "In Knee", "Above Knee"});
    halvo(737, "SVSignalGeneratorMode", 0, 1, {"White Noise", "Pink Noise"});
    plain<float>(574, "SVThermalCompressionThreshold", noUnits, 0, 95);
    plain<unsigned char>(576, "SVPeakOutputLimiterThreshold", noUnits, 12, 255);
    plain<unsigned short>(577, "SVPowerLimitThreshold", noUnits, 10, 10000);
    plain<float>(578, "SVPowerLimitAttackRelease", noUnits, 1, 30);
    plain<unsigned char>(579, "SVOutputAttenuator", dBFormatter, 156, 0);
    plain<float>(580, "SVOutputTrim", noUnits, -3, 3);
    plain<unsigned char>(582, "SVAmpVoltageLevelMeter", dBFormatter, 196, 0);
    plain<unsigned char>(583, "SVNominalLoadImpedance", noUnits, 1, 250);
    plain<unsigned char>(584, "SVSLSZLimit", dBFormatter, 0, 250);
    halvo(585, "SVSLSLoadStatus", 0, 3, {"Normal", "Low", "High", "Off"});
    plain<float>(587, "SVFrequency", noUnits, 20, 20000);
    plain<float>(588, "SVQ", noUnits, 0.1, 35);
    plain<float>(589, "SVFilterGain", noUnits, -24, 24);
    halvo(591, "SVFilterSlotAssign", 0, 10, {"None", "Channel 1 Pre-Compressor", "Channel 2 Pre-Compressor", "Channel 1 Post-Compressor", "Channel 2 Post-Compressor", "Channel 1 Post-Signal Generator", "Channel 2 Post-Signal Generator", "Channel 1 Post-Signal Generator Mix", "Channel 2 Post-Signal Generator Mix", "Channel 1 Post-Sinewave Generator Mix", "Channel 2 Post-Sinewave Generator Mix"});
    plain<unsigned char>(592, "SVGenericPercent", noUnits, 0, 100);
    plain<float>(593, "SVGenericAttackTime1", noUnits, 0.01, 10);
    plain<float>(594, "SVGenericAttackTime2", noUnits, 0.01, 0.1);
    plain<float>(596, "SVGenericReleaseTime1", noUnits, 0.1, 60);
    plain<float>(597, "SVGenericReleaseTime2", noUnits, 0.1, 10);
    plain<float>(599, "SVGenericHoldTime1", noUnits, 1, 3600);
    plain<float>(601, "SVGenericHoldTime3", noUnits, 0, 0.1);
    plain<float>(602, "SVGenericHoldTime4", noUnits, 0, 60);
    plain<float>(603, "SVGenericHoldTime5", noUnits, 0, 10);
    plain<float>(604, "SVTLCCompressorRatio", noUnits, 2, 100);
    plain<unsigned char>(605, "SVStoreRecallPreset", noUnits, 1, 10);
    plain<unsigned char>(607, "SVGenericLevelControlByte", noUnits, 0, 255);
    plain<unsigned short>(608, "SVGenericLevelControlWord", noUnits, 20, 20000);
    plain<unsigned short>(610, "SVGenericLevelSensorDWord", noUnits, 0, 65535);
    plain<unsigned int>(609, "SVGenericLevelControlDWord", noUnits, 0, 4294967295u);
    halvo(611, "SVListenBusSelector", 0, 1, {"Channel 1", "Channel 2"});
    plain<unsigned short>(612, "SVNominalLineVoltage", noUnits, 0, 270);
    halvo(613, "SVAuxInputModeSLM", 0, 8, {"None", "Mute Channel 1", "Mute Chanel 2", "Mute Channel 1 and Channel 2", "Power Off Channel 1", "Power Off Channel 2", "Power Off Channel 1 and Channel 2", "Increment Preset", "Start/Stop SLM Sweep"});
    halvo(614, "SVAuxOutputMode", 0, 2, {"Manual", "Report Errors", "Flash Preset"});
    plain<unsigned char>(615, "SVAutoStandbyThreshold", dBFormatter, 216, 16);
    plain<unsigned char>(616, "SVGenericEnumeratedByte", noUnits, 0, 255);
    halvo(617, "SVOutputMode", 1, 2, {"70 Volt", "8/4 Ohm"});
    halvo(618, "SVThermalLimiterStepSize", 1, 12, {"0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5", "5.0", "5.5", "6.0"});
    halvo(620, "SVInputSensitivity", 0, 1, {"+20dBu", "+10dBu"});
    halvo(621, "SVOutputSensitivity", 0, 1, {"+20dBu", "+7dBu"});
    halvo(622, "SVSLMAcquireMode", 0, 5, {"Off-Pass", "Off-Report", "Imp Test", "Freq Test", "Imp/Freq Test", "Reference"});
    halvo(623, "SVSLMSweepRes", 0, 6, {"1/24 Octave", "1/12 Octave", "1/6 Octave", "1/3 Octave", "1/2 Octave", "2/3 Octave", "Octave"});
    plain<unsigned char>(624, "SVSLMFreqTestTol", dBFormatter, 1, 25);
    halvo(625, "SVSLMPassFail", 0, 3, {"Pass", "Fail", "Setup Error", "Insufficient Signal Level"});
    halvo(626, "SVCobraNetBitResolution", 0, 3, {"0", "16", "20", "24"});
    halvo(627, "SVCobraNetSourceSelect", 0, 2, {"CobraNet Input 1", "CobraNet Input 2", "CobraNet Input 1 + CobraNet Input 2"});
    plain<unsigned int>(628, "SVCobraNetErrorIndicator", noUnits, 0, 458765);
    halvo(629, "SVCobraNetEthernetStatus", 0, 2, {"Down", "Up", "Testing"});
    plain<unsigned int>(630, "SVCobranetSNMPVarChange", noUnits, 0, 4294967295u);
    halvo(631, "SVCobranetCnetInput", 0, 32, {"No Audio", "A1", kThrough, "A8", "B1", kThrough, "B8", "C1", kThrough, "C8", "D1", kThrough, "D8"});
    plain<unsigned char>(635, "SVPresetNr20", noUnits, 1, 20);
    plain<unsigned char>(639, "SVGenericThresholddB", dBFormatter, 196, 20);
    halvo(641, "SVFilterType", 0, 14, listF15());
    halvo(642, "SVFilterType45A", 0, 44, listF46());
    halvo(643, "SVFilterType45B", 0, 44, listF46());
    plain<unsigned char>(645, "SVLineVoltagePct", noUnits, 0, 120);
    add(646, "SVGainReduction", new HalvoGainReductionControlLaw());
    plain<unsigned char>(647, "SLSZMonitor", noUnits, 0, 250);
    halvo(650, "SVSwitchedOutputChannel", 0, 4, {"No Output", "Analog Input 1", "Analog Input 2", "Amplifier Output 1", "Amplifier Output 2"});
    halvo(651, "SVCobraNetSourceSelect8", 0, 7, {"CobraNet Input 1", kThrough, "CobraNet Input 8"});
    halvo(652, "SVAnalogSourceSelect8", 0, 7, {"Analog Input 1", kThrough, "Analog Input 8"});
    halvo(653, "SVAuxInputMode8", 0, 1, {"None", "Mute All"});
    add(654, "SVString18", stringLaw());
    halvo(655, "SVCobraNetLatency", 0, 2, {"1.33", "2.66", "5.33"});
    halvo(656, "SVCobranetBitResolution", 0, 1, {"48", "96"});
    halvo(657, "SVListenBusSelect8", 0, 7, {"Channel 1", kThrough, "Channel 8"});
    plain<unsigned char>(658, "SVPresetSensor10", noUnits, 1, 10);
    halvo(659, "SVMixMode", 0, 1, {"Mix", "Bypass"});
    halvo(660, "SVSwitchedOutputChannel", 0, 8, {"No Output", "Analog Input 1", kThrough, "Analog Input 8"});
    plain<unsigned short>(661, "SVGenericWord", noUnits, 0, 65535);
    plain<unsigned char>(662, "SVCobraNetRcvChannel", noUnits, 0, 40);
    plain<unsigned int>(663, "SVCobraNetGenericULong", noUnits, 0, 65535);
    plain<unsigned short>(664, "SVCobraNetBundle", noUnits, 0, 65279);
    halvo(665, "SVFilterTypeEQ", 0, 10, {"Parametric EQ2", "LowShelf 1", "HighShelf 1", "LowShelf 2", "HighShelf 2", "LowPass B1", "HighPass B1", "LowPass EQ2", "HighPass EQ2", "AllPass 1", "AllPass 2"});
    halvo(666, "SVFilterTypeLP", 0, 17, {"LowPass Be2", "LowPass Be3", "LowPass Be4", "LowPass Be5", "LowPass Be6", "LowPass Be7", "LowPass Be8", "LowPass B1", kThrough, "LowPass B8", "LowPass LR4", "LowPass LR6", "LowPass LR8"});
    halvo(667, "SVFilterTypeHP", 0, 17, {"HighPass Be2", "HighPass Be3", "HighPass Be4", "HighPass Be5", "HighPass Be6", "HighPass Be7", "HighPass Be8", "HighPass B1", kThrough, "HighPass B8", "HighPass LR4", "HighPass LR6", "HighPass LR8"});
    plain<float>(668, "SVFilterSlope", noUnits, 0.1, 12);
    halvo(669, "SVOutputModeMC", 0, 3, {"8/4 Ohm Stereo", "8/4 Ohm Bridge", "70 V Stereo", "100 V Bridge"});
    add(670, "SVBlob", blockLaw());
    halvo(671, "SVCobraNetChannelInfo", 0, 18, listN19());
    halvo(672, "SVOutputModeKMW", 0, 1, {"Dual", "Bridge-Mono"});
    halvo(673, "SVFilterTypeEQKMW", 0, 10, {"Parametric EQ2", "LowShelf 1", "HighShelf 1", "LowPass B1", "HighPass B1", "LowShelf 2", "HighShelf 2", "LowPass B2", "HighPass B2", "AllPass 1", "AllPass 2"});
    halvo(674, "SVFilterTypeLPFKMW", 0, 5, {"LowPass B1", kThrough, "LowPass B4", "LowPass LR4", "LowPass LR8"});
    halvo(675, "SVLimiterLevel", 0, 3, {"Off", "-3dB", "-6dB", "-12dB"});
    halvo(676, "SVLimiterSpeed", 0, 2, {"Slow", "Medium", "Fast"});
    halvo(677, "SVInputSelect", 0, 2, {"Stereo", "Sum (Ch1+Ch2)", "Input Y"});
    halvo(678, "SVCobranetInput4", 0, 16, {"No Audio", "A1", kThrough, "A4", "B1", kThrough, "B4", "C1", kThrough, "C4", "D1", kThrough, "D4"});
    halvo(679, "SVCobraNetSourceSelect4", 0, 3, {"CobraNet Input 1", kThrough, "CobraNet Input 4"});
    halvo(680, "SVAnalogSourceSelect4", 0, 3, {"Analog Input 1", kThrough, "Analog Input 4"});
    halvo(681, "SVSwitchedOutputChannel4", 0, 4, {"No Output", "Analog Input 1", kThrough, "Analog Input 4"});
    halvo(682, "SVListenBusSelect4", 0, 3, {"Channel 1", kThrough, "Channel 4"});
    halvo(683, "SVFilterTypeHPFKMW", 0, 5, {"HighPass B1", kThrough, "HighPass B4", "HighPass LR4", "HighPass LR8"});
    plain<unsigned int>(684, "SVIPAddressClass", noUnits, 0, 4294967295u);
    plain<unsigned char>(685, "SVFilterGainKMw", dBFormatter, 241, 15);
    plain<float>(687, "KMWSignalDelay", noUnits, 0, 0.05);
    plain<unsigned char>(688, "SVSynthGain2KMw", dBFormatter, 0, 15);
    plain<float>(689, "SVBandPassGainKMw", noUnits, -15, 15);
    plain<unsigned char>(690, "SVFaderAttn", dBFormatter, 176, 0);
    halvo(691, "SVOutputModeKMw", 0, 1, {"8/4 Ohm", "70 Volt"});
    halvo(697, "SVSwitchedOutputChannelNr", 0, 4, {"No Output", "Analog Input 1", "Analog Input 2", "Amplifier Output 1", "Amplifier Output 2"});
    halvo(698, "SVSwitchedOutputChannelNrDp", 0, 4, {"No Output", "Analog InputAmplifier Output 1", "Amplifier Output 2", "Amplifier Output 3"});
    halvo(699, "SVStereoMonoParvo", 1, 2, {"Dual", "Bridge-Mono"});
    halvo(700, "SVInputModeParvo", 0, 3, {"Analog", "Digital", "Digital with Analog Backup", "Digital with Analog Override"});
    plain<unsigned char>(703, "SVGainReductionLite", dBFormatter, 176, 20);
    halvo(704, "SVAuxInputMode", 0, 7, {"None", "Mute Channel 1", "Mute Chanel 2", "Mute Channel 1 and Channel 2", "Power Off Channel 1", "Power Off Channel 2", "Power Off Channel 1 and Channel 2", "Increment Preset"});
    plain<float>(733, "SVGenericFloat", noUnits, -3.4e38, 3.4e38);
    halvo(737, "SVSigGenMode", 0, 2, {"White Noise", "Pink Noise", "Sinewave"});
    halvo(743, "SVDisplayBarMeterType", 0, 3, {"Attenuation", "Input Levels", "Output Levels", "Thermal %"});
    halvo(746, "SVFixedGainMode", 0, 2, {"Disabled", "26dB", "32dB"});
    plain<unsigned short>(750, "SVTempSenseWord", noUnits, 0, 65535);
    halvo(756, "SVDisableProtocol", 0, 2, {"Enable Both", "Disable TCP/VX", "Disable Zynbus"});
    plain<unsigned char>(757, "SVLimiterMode", noUnits, 0, 2);
    halvo(788, "SVPriorityInputStatus", 0, 3, {"None", "Low", "Medium", "High"});
    halvo(800, "SVSumToMonoDetectorMode", 0, 1, {"AND", "OR"});
    halvo(801, "SVAmpOnlineStatus", 0, 2, {"No Link", "Link", "Link+Clients"});
    plain<float>(806, "SVLimiterThreshold", noUnits, 1, 500);
    halvo(811, "SVPriorityInputSource", 0, 24, {"None", "Analog Input 1", kThrough, "Analog Input 8", "Analog Inputs 1 + 2", "Analog Inputs 3 + 4", "Analog Inputs 5 + 6", "Analog Inputs 7 + 8", "Network Input 1", kThrough, "Network Input 8", "Network Inputs 1 + 2", "Network Inputs 3 + 4", "Network Inputs 5 + 6", "Network Inputs 7 + 8"});
    halvo(812, "SVAmpModel", 0, 9, ampModels());
    halvo(813, "SVPortOutputMode", 0, 3, {"Manual", "Report Errors", "Report Online Status", "Programmable"});
    halvo(814, "SVPortInputMode", 0, 4, {"Set", "Vary", "Preset", "Bump", "Autobump"});
    halvo(815, "SVAutoStandbyInputSelector", 0, 1, {"Input Router", "Processing Output"});
    halvo(816, "SVFrontPanelBlackout", 0, 2, {"Normal", "Blackout", "Screen Saver"});
    add(1000, "SVAvbConfiguration", stringLaw());
    add(1001, "SVAvbPtpGrandMasterId", stringLaw());
    halvo(1050, "SVAvbTalkerState", 0, 1, {"Inactive", "Active"});
    halvo(1060, "SVAvbListenerState", 0, 1, {"Inactive", "Active"});
    plain<unsigned int>(1051, "SVAvbPresentationOffset", noUnits, 500000, 2000000);
    plain<unsigned char>(1085, "SVAvbPtpPriority", noUnits, 0, 255);
    halvo(1087, "SVAvbSyncRatePrimary", 0, 1, {"10 Hz", "100 Hz"});
    plain<unsigned short>(1091, "SVDacLevel", noUnits, 0, 1022);
}

} // namespace Vorn
