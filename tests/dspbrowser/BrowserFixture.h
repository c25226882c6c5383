#pragma once
// Shared helpers of the module browser tests: a browser on a simulated DSP with a short
// response wait, and small conversions between the DSP's addresses and ids.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dspbrowser/TindershotModuleBrowser.h"
#include "sim/dsp/BrowserRig.h"
#include "sim/dsp/Wire.h"

namespace browsertest {

constexpr int kWaitMs = 200;

inline CTindershotAddress address(const std::vector<uint8_t>& bytes)
{
    return CTindershotAddress(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

inline std::vector<uint8_t> bytesOf(const CTindershotAddress& a)
{
    std::vector<uint8_t> out;
    for (unsigned i = 0; i < a.GetSize(); ++i)
        out.push_back(a.GetByte(i));
    return out;
}

inline std::vector<uint8_t> floatBytes(float v)
{
    simdsp::ByteWriter w;
    w.f32(v);
    return w.bytes;
}

class BrowserTest : public testing::Test {
protected:
    BrowserTest() : rig("DSP1", kWaitMs) {}

    TindershotModuleBrowser& browser() { return *rig.browser; }
    simdsp::SimDsp& dsp() { return rig.dsp; }
    simdsp::ModuleFramework& framework() { return rig.dsp.Framework(); }

    IModuleBrowser::ParamID param(const char* path)
    {
        IModuleBrowser::ParamID id;
        EXPECT_EQ(browser().GetParamID(path, &id), IModuleBrowser::kSuccess) << path;
        return id;
    }
    IModuleBrowser::MeterID meter(const char* path)
    {
        IModuleBrowser::MeterID id;
        EXPECT_EQ(browser().GetMeterID(path, &id), IModuleBrowser::kSuccess) << path;
        return id;
    }
    // Requests of one type since the last ClearRequests.
    std::vector<simdsp::RecordedRequest> requestsOf(uint8_t type)
    {
        std::vector<simdsp::RecordedRequest> out;
        for (auto& r : dsp().Requests())
            if (r.type == type)
                out.push_back(r);
        return out;
    }

    simdsp::BrowserRig rig;
};

// Records every notification it gets, in order.
class RecordingListener : public IModuleBrowserListener {
public:
    struct Call {
        const RecordingListener* who;
        IModuleBrowser::ParamID param;
        Coordinate coord;
        float value;
        const void* tag;
    };

    explicit RecordingListener(std::vector<Call>* log) : _log(log) {}
    void OnParamChanged(IModuleBrowser*, IModuleBrowser::ParamID param, Coordinate coord, float value,
                        const void* tag) override
    {
        _log->push_back(Call{this, param, coord, value, tag});
    }
    void OnModuleChanged(IModuleBrowser*, IModuleBrowser::ModuleID, IModuleBrowser::ParamID, Coordinate, float,
                         const void*) override
    {
    }

private:
    std::vector<Call>* _log;
};

}
