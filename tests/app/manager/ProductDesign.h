#pragma once
// Class files and designs of product configurations (of test classes, apart from data/)
// with the names the configuration
// switch and the front-panel LED manager bind to: virtual device n named "Config" with
// "AutoEq", "SignalGenerator", "BassManager", "IOManager", the channel strips of the
// configuration ("Biamp_Strip_1"..., "Mono_Strip_1"..., "Sub_Strip_1"...,
// "TalentStrip_23_24") and a DSP chain "Chain" (object 42: DSPSinks -> gain -> DSPSources,
// its state variable "Level" bound to the gain).
#include <map>
#include <string>

namespace managertest {

struct ProductDesignOptions {
    // The DSP chain "Chain" and its classes "TestChain" and "TestGain" (needs the DSP
    // blocks' factory).
    bool withDspChain = true;
};

// Unit path -> contents: the class files (DA and PO folders) of all configurations.
std::map<std::string, std::string> productClassFiles(const ProductDesignOptions& options = {});
// The design file of configuration n (1 to 6), "vantle_config<n>.xml".
std::pair<std::string, std::string> productDesign(unsigned int n, const ProductDesignOptions& options = {});

}
