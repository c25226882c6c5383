#pragma once
// A module browser joined to a simulated DSP through the in-process port, torn down in the
// order the DSP driver uses: delivery stops before the browser goes.
#include <memory>

#include "dspbrowser/TindershotModuleBrowser.h"
#include "sim/dsp/SimDsp.h"
#include "sim/dsp/SimDspPort.h"

namespace simdsp {

struct BrowserRig {
    explicit BrowserRig(const char* name = "DSP1", int responseWaitMs = 200)
        : browser(std::make_unique<TindershotModuleBrowser>(name, &port))
    {
        browser->SetDefaultResponseWaitTime(responseWaitMs);
        browser->SetMaxResponseWaitTime(responseWaitMs);
    }
    ~BrowserRig()
    {
        port.Close();
        dsp.Stop();
        browser.reset();
    }
    BrowserRig(const BrowserRig&) = delete;
    BrowserRig& operator=(const BrowserRig&) = delete;

    SimDsp dsp;
    SimDspPort port{dsp};
    std::unique_ptr<TindershotModuleBrowser> browser;
};

}
