// Feeds arbitrary bytes to the check of an imported preset block, with the members of a
// configuration: scene members are the mix levels 1 to 24 of objects 10 to 33 of virtual
// device 1. An accepted block is in the stored form and names only members and the version
// entry (a FLOAT32). No crash, leak or undefined behaviour.
#include "app/products/PresetBlocks.h"
#include "app/products/PresetImportExport.h"
#include "fuzz/Check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool member(const Vorn::LocalSVAddress& address)
{
    return address.vd == 1 && address.object >= 10 && address.object <= 33 && address.svId >= 1 && address.svId <= 24;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    std::string why;
    if (!PresetImportExport::checkBlock(bytes, member, why)) {
        fuzzcheck::check(!why.empty(), "a refusal without a reason");
        return 0;
    }
    Vorn::Scene scene;
    fuzzcheck::check(presets::decodeScene(bytes, scene), "an accepted block does not decode");
    fuzzcheck::check(presets::encodeScene(scene) == bytes, "an accepted block is not in the stored form");
    for (const auto& entry : scene) {
        if (entry.first == presets::VERSION_ADDRESS)
            fuzzcheck::check(entry.second.getZynDataType() == Vorn::FLOAT32, "a version entry that is no float");
        else
            fuzzcheck::check(member(entry.first), "an accepted entry that is no member");
    }
    return 0;
}
