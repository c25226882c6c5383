#pragma once
// A device whose device-abstraction factory is the DSP router over simulated DSPs: DSP n is a
// simulated DSP with its module browser ("DSPn") and its client ("dspn"); each DSP holds the
// empty design container "Design". Classes and designs are read from XML text, as the
// device manager reads them from files, and activate into the live node, which creates the
// blocks through the router.
#include "app/blocks/OAKelverstoneClient.h"
#include "framework/objects/Device.h"
#include "sim/dsp/BrowserRig.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {
class VD;
class ZynObject;
class SVBase;
}

namespace blockstest {

// A client that also makes the block classes the unit's factory leaves out (sub-harmonic
// synthesiser 118, graphic EQ 102, PEQ band 105, limiter 100, real-time analyzer 110,
// auto-balance 125, reverbs 124 and 117, M-by-N PEQ 106, feedback suppression 119).
class AllBlocksClient : public VornKelverstone::OAKelverstoneClient {
public:
    using OAKelverstoneClient::OAKelverstoneClient;

protected:
    VornKelverstone::DAKelverstone* createBlock(unsigned int classId, unsigned int id, Vorn::ZynString name,
                                                Vorn::DeviceAbstractionInterface& interface,
                                                Vorn::DeviceAbstractionDefinition* definition) override;
};

struct Dsp {
    explicit Dsp(int number);
    simdsp::BrowserRig rig;
    AllBlocksClient client;
};

// One parameter line of a device-abstraction class file.
struct Param {
    Param(unsigned int number, std::string name, std::string kind = "Float32", unsigned int width = 1,
          unsigned int height = 1, bool sensor = false)
        : number(number), name(std::move(name)), kind(std::move(kind)), width(width), height(height), sensor(sensor)
    {
    }
    unsigned int number;
    std::string name;
    std::string kind;  // Float32, UByte, ULong, ...
    unsigned int width;
    unsigned int height;
    bool sensor;
    std::string widthProperty;
    std::string min = "-100000";
    std::string max = "100000";
};

// A device-abstraction class file: the parameters, an audio in-port "in" (200) and out-port
// "out" (201).
std::string daClass(unsigned int type, const std::string& name, const std::vector<Param>& params);

// A processing-object class holding DSPSinks "In" -> blocks in the order given -> DSPSources
// "Out" in one single path. Each block is "<Name>:<TypeName>" plus optional inner XML
// (properties, parameter values).
struct BlockUse {
    std::string name;
    std::string typeName;
    std::string inner;
};
std::string chainClass(unsigned int classId, const std::string& className, const std::vector<BlockUse>& blocks,
                       const std::string& extra = "");

class DesignRig {
public:
    explicit DesignRig(int dsps = 1);
    ~DesignRig();

    // The gain (107) and delay (120) class files of the tests.
    void addGainAndDelayClasses();
    void addDAClass(const std::string& xml);
    void addPOClass(unsigned short classId, const std::string& xml);
    // The virtual-device class 100 "DspVD" with the design path "Design".
    void addDesignVD(const std::string& designPath = "Design");
    // Parses the design and activates its first configuration into the node.
    void activate(const std::string& designXml);
    // A design of VD 1 "Main" holding the given object instances ("<Class>:<id>:<Name>",
    // optionally followed by "|" and the instance's inner XML).
    static std::string design(const std::vector<std::string>& objects);

    // The activation the device manager drives: idle on, compile, connect.
    void compileAndConnect();

    Dsp& dsp(int number) { return *dsps.at(static_cast<size_t>(number - 1)); }
    simdsp::SimDsp& sim(int number) { return dsp(number).rig.dsp; }
    VornKelverstone::OAMultiDSP& router() { return *routerPtr; }
    Vorn::Node& node() { return *device->getNode(); }
    Vorn::VD& vd(unsigned char id = 1);
    Vorn::ZynObject& object(unsigned int id);
    Vorn::DeviceAbstraction& block(unsigned int objectId, const std::string& name);
    // The state variable of that name of an object.
    Vorn::SVBase& sv(unsigned int objectId, const std::string& name);

private:
    struct Globals;
    std::unique_ptr<Globals> globals;
    std::vector<std::unique_ptr<Dsp>> dsps;
    std::unique_ptr<VornKelverstone::OAMultiDSP> routerPtr;
    std::unique_ptr<Vorn::Device> device;
    std::vector<unsigned short> poClasses;
    bool vdClass = false;
};

// The requests a simulated DSP took, as type and the texts of their payloads.
struct Seen {
    uint8_t type;
    std::vector<std::string> texts;
    bool operator==(const Seen& other) const { return type == other.type && texts == other.texts; }
};
std::vector<Seen> seen(const simdsp::SimDsp& dsp);
// Only the requests of the given types.
std::vector<Seen> seen(const simdsp::SimDsp& dsp, const std::vector<uint8_t>& types);
void PrintTo(const Seen& s, std::ostream* os);

// The set-value requests a DSP took, with the path of the parameter each one addressed.
struct SetRequest {
    std::string path;
    int row;
    int column;
    float value;
};
std::vector<SetRequest> sets(const simdsp::SimDsp& dsp);

// The meter reads a DSP took, with the path of the meter each one addressed.
struct MeterRead {
    std::string path;
    int row;
    int column;
    bool operator==(const MeterRead& other) const
    {
        return path == other.path && row == other.row && column == other.column;
    }
};
std::vector<MeterRead> meterReads(const simdsp::SimDsp& dsp);

}
