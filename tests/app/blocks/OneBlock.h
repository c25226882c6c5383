#pragma once
// One block ("Strip" in object 42, module label "Strip0100002A") in a
// design on one simulated DSP, compiled and connected, with table checks of what a change
// sends and a read of a sensor element through the running DSP's tick.
#include "tests/app/blocks/BlockRig.h"

#include <gtest/gtest.h>

#include <mutex>

namespace blockstest {

struct Case {
    unsigned int number;
    Vorn::DAParameterIndex index;
    double value;
    const char* path;
    int row;
    int column;
    float sent;
};

struct OneBlock {
    // One block of the given type in object 42 (label "<Name>0100002A"), with the inner XML of
    // its DA in the class.
    OneBlock(const std::string& classXml, const std::string& typeName, const std::string& inner = "")
    {
        rig.addDAClass(classXml);
        rig.addDesignVD();
        rig.addPOClass(300, chainClass(300, "Holder", { { "Strip", typeName, inner } }));
        rig.activate(DesignRig::design({ "Holder:42:Holder" }));
        rig.compileAndConnect();
        properties = seen(rig.sim(1), { 0xA7 });
    }
    VornKelverstone::DAKelverstone& block()
    {
        return dynamic_cast<VornKelverstone::DAKelverstone&>(rig.block(42, "Strip"));
    }
    static std::string label() { return "Strip0100002A"; }
    unsigned int id(unsigned int n) { return (block().getType() << 16) | n; }
    // Sets parameter n at an element and returns the set-value requests it caused.
    std::vector<SetRequest> set(unsigned int n, Vorn::DAParameterIndex index, double value)
    {
        rig.sim(1).ClearRequests();
        block().setParameterFromDouble(id(n), value, index);
        return sets(rig.sim(1));
    }
    // Runs each case on a fresh element; every case sends exactly one request.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            std::vector<SetRequest> sent = set(c.number, c.index, c.value);
            ASSERT_EQ(1u, sent.size()) << "parameter " << c.number;
            EXPECT_EQ(("Design/" + label() + "/") + c.path, sent[0].path) << "parameter " << c.number;
            EXPECT_EQ(c.row, sent[0].row) << "parameter " << c.number;
            EXPECT_EQ(c.column, sent[0].column) << "parameter " << c.number;
            EXPECT_FLOAT_EQ(c.sent, sent[0].value) << "parameter " << c.number;
        }
    }
    // Requests a sensor element and ticks the running DSP once.
    double read(unsigned int n, Vorn::DAParameterIndex index)
    {
        block().startSensorRead(id(n), index);
        std::mutex lock;
        rig.router().timerTick(lock, 50);
        return block().getParameterBase(id(n)).getValueAsDouble(index);
    }
    std::string meterPath(const char* name) { return ("Design/" + label() + "/") + name; }

    DesignRig rig;
    // The creation properties the compile sent.
    std::vector<Seen> properties;
};

// The creation properties of the strip module, in order.
inline std::vector<Seen> propertyRequests(const std::vector<const char*>& names)
{
    std::vector<Seen> out;
    for (const char* name : names)
        out.push_back({ 0xA7, { "Strip0100002A", name } });
    return out;
}


}
