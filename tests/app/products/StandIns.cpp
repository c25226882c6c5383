#include "tests/app/products/StandIns.h"

#include <sstream>
#include <vector>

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

// Parametric EQ bands of six state variables each, the band type at offset 4.
std::string bands(const std::string& prefix, int firstId, int count)
{
    std::ostringstream out;
    for (int b = 0; b < count; ++b) {
        const std::string name = prefix + std::to_string(b + 1);
        const int id = firstId + 6 * b;
        const char* floats[] = {"Frequency", "Gain", "Q", "Slope"};
        for (int j = 0; j < 4; ++j)
            out << "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"" << id + j << "\" Name=\"" << name << "_"
                << floats[j] << "\" Min=\"-100000\" Max=\"100000\" Default=\"" << (j == 0 ? 1000 : j == 2 ? 1 : 0)
                << "\"/>\n";
        out << "  <UByteStateVariable ClassName=\"UBYTE\" ID=\"" << id + 4 << "\" Name=\"" << name
            << "_Type\" Min=\"0\" Max=\"12\" Default=\"0\"/>\n";
        out << "  <UByteStateVariable ClassName=\"UBYTE\" ID=\"" << id + 5 << "\" Name=\"" << name
            << "_Bypass\" Min=\"0\" Max=\"1\" Default=\"0\"/>\n";
    }
    return out.str();
}

std::string stripBody(bool sub, bool roomEq)
{
    std::string body = numberedSVs("Float32StateVariable", "FLOAT32", 1, "Input_", "_MixLevel", 24, kLevel);
    if (sub)
        body += numberedSVs("Float32StateVariable", "FLOAT32", 101, "Main_", "_MixLevel", 20, kLevel);
    body += "  <LongStateVariable ClassName=\"LONG\" ID=\"200\" Name=\"SpeakerLevelMute\" Min=\"0\" Max=\"1\" "
            "Default=\"0\"/>\n";
    // The switch that aligns the strip's delay while it is calibrated.
    body += "  <LongStateVariable ClassName=\"LONG\" ID=\"59\" Name=\"AlignToMaxDistance\" Min=\"0\" Max=\"1\" "
            "Default=\"0\"/>\n";
    // What the room calibration reaches: solo, mute, trim gain, delay and distance, the
    // speaker EQ set by the tuning and the room EQ it fills.
    body += "  <ByteStateVariable ClassName=\"BYTE\" ID=\"45\" Name=\"IsSoloed\" Min=\"0\" Max=\"1\" Default=\"0\"/>\n"
            "  <ByteStateVariable ClassName=\"BYTE\" ID=\"46\" Name=\"IsMuted\" Min=\"0\" Max=\"1\" Default=\"0\"/>\n"
            "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"48\" Name=\"RoomDelayTime\" Min=\"0\" Max=\"1000\" "
            "Default=\"0\"/>\n"
            "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"49\" Name=\"SpeakerLevelGain\" Min=\"-120\" Max=\"12\" "
            "Default=\"0\"/>\n"
            "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"58\" Name=\"DistanceFromHome\" Min=\"0\" "
            "Max=\"100000\" Default=\"0\"/>\n";
    body += bands("SpeakerEQ_Band_", 300, 14);
    if (roomEq)
        body += bands("RoomEQ_Band_", 400, 12);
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
    // What the room calibration saves, neutralises and sets.
    body += "  <ByteStateVariable ClassName=\"BYTE\" ID=\"32\" Name=\"Input_3_IsLFE\" Min=\"0\" Max=\"1\" Default=\"0\"/>\n"
            "  <ByteStateVariable ClassName=\"BYTE\" ID=\"40\" Name=\"MasterMute\" Min=\"0\" Max=\"1\" Default=\"0\"/>\n"
            "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"41\" Name=\"MasterGain\" Min=\"-120\" Max=\"12\" "
            "Default=\"-6\"/>\n"
            "  <ByteStateVariable ClassName=\"BYTE\" ID=\"42\" Name=\"IsBassManagementEnabled\" Min=\"0\" Max=\"1\" "
            "Default=\"1\"/>\n"
            "  <ByteStateVariable ClassName=\"BYTE\" ID=\"43\" Name=\"MasterDim\" Min=\"0\" Max=\"1\" Default=\"0\"/>\n"
            "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"44\" Name=\"LfeCrossoverFrequency\" Min=\"20\" "
            "Max=\"20000\" Default=\"120\"/>\n"
            "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"45\" Name=\"MaxSpeakerDistance\" Min=\"0\" "
            "Max=\"100000\" Default=\"0\"/>\n"
            "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"46\" Name=\"MasterGainAt85dBSpl\" Min=\"-120\" "
            "Max=\"12\" Default=\"0\"/>\n";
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

}

void writeStandInClasses(const FileWriter& write, bool lfeFlag, bool roomEq)
{
    write(std::string(kPO) + "QuillfarthMonoChannelStrip.xml",
          classFile("ProcessingObject", 1911, "QuillfarthMonoChannelStrip", stripBody(false, roomEq)));
    write(std::string(kPO) + "QuillfarthSubChannelStrip.xml",
          classFile("ProcessingObject", 1912, "QuillfarthSubChannelStrip", stripBody(true, roomEq)));
    write(std::string(kPO) + "QuillfarthBiampChannelStrip.xml",
          classFile("ProcessingObject", 1913, "QuillfarthBiampChannelStrip", stripBody(false, roomEq)));
    write(std::string(kPO) + "QuillfarthBassManager.xml",
          classFile("ProcessingObject", 1915, "QuillfarthBassManager", bassManagerBody(lfeFlag)));
    std::ostringstream userEq;
    for (int c = 1; c <= 24; ++c)
        for (int b = 1; b <= 8; ++b)
            userEq << "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"" << 48 * (c - 1) + 6 * (b - 1) + 1
                   << "\" Name=\"Channel_" << c << "_Band_" << b << "_Gain\" Min=\"-15\" Max=\"15\" Default=\"3\"/>\n";
    write(std::string(kPO) + "QuillfarthUserEQ.xml", classFile("ProcessingObject", 1916, "QuillfarthUserEQ", userEq.str()));
    write(std::string(kPO) + "QuillfarthTalentChannelStrip.xml",
          classFile("ProcessingObject", 1914, "QuillfarthTalentChannelStrip",
                    "  <LongStateVariable ClassName=\"LONG\" ID=\"1\" Name=\"Output_1_OutputMute\" Min=\"0\" Max=\"1\" "
                    "Default=\"0\"/>\n"
                    "  <LongStateVariable ClassName=\"LONG\" ID=\"2\" Name=\"Output_2_OutputMute\" Min=\"0\" Max=\"1\" "
                    "Default=\"0\"/>\n"));
}

std::string configurationObjects(unsigned int configuration, bool talentStrip)
{
    std::ostringstream out;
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
    object("QuillfarthUserEQ", "UserEQ");
    for (const StripGroup& group : stripsOf(configuration))
        for (int n = 1; n <= group.count; ++n)
            object(group.className, group.prefix + std::to_string(n));
    if (configuration % 2 == 0 && talentStrip)
        object("QuillfarthTalentChannelStrip", "TalentStrip_23_24");
    object("TlxZQAutoEq", "AutoEq");
    return out.str();
}

}
