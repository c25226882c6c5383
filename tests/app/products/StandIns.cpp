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

std::string stripBody(bool sub)
{
    std::string body = numberedSVs("Float32StateVariable", "FLOAT32", 1, "Input_", "_MixLevel", 24, kLevel);
    if (sub)
        body += numberedSVs("Float32StateVariable", "FLOAT32", 101, "Main_", "_MixLevel", 20, kLevel);
    body += "  <LongStateVariable ClassName=\"LONG\" ID=\"200\" Name=\"SpeakerLevelMute\" Min=\"0\" Max=\"1\" "
            "Default=\"0\"/>\n";
    // The switch that aligns the strip's delay while it is calibrated.
    body += "  <LongStateVariable ClassName=\"LONG\" ID=\"59\" Name=\"AlignToMaxDistance\" Min=\"0\" Max=\"1\" "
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

}

void writeStandInClasses(const FileWriter& write, bool lfeFlag)
{
    write(std::string(kPO) + "QuillfarthMonoChannelStrip.xml",
          classFile("ProcessingObject", 1911, "QuillfarthMonoChannelStrip", stripBody(false)));
    write(std::string(kPO) + "QuillfarthSubChannelStrip.xml",
          classFile("ProcessingObject", 1912, "QuillfarthSubChannelStrip", stripBody(true)));
    write(std::string(kPO) + "QuillfarthBiampChannelStrip.xml",
          classFile("ProcessingObject", 1913, "QuillfarthBiampChannelStrip", stripBody(false)));
    write(std::string(kPO) + "QuillfarthBassManager.xml",
          classFile("ProcessingObject", 1915, "QuillfarthBassManager", bassManagerBody(lfeFlag)));
}

std::string configurationObjects(unsigned int configuration)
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
    object("TlxZQAutoEq", "AutoEq");
    for (const StripGroup& group : stripsOf(configuration))
        for (int n = 1; n <= group.count; ++n)
            object(group.className, group.prefix + std::to_string(n));
    return out.str();
}

}
