// Feeds arbitrary bytes to the preset block decoder as the content of a stored preset. A
// block that decodes re-encodes to a block that decodes to the same scene; a block that
// does not leaves the scene it was read into untouched (values compared by their encoding
// where a NaN makes them unequal to themselves). No crash, leak or undefined
// behaviour.
#include "app/products/PresetBlocks.h"
#include "fuzz/Check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    Vorn::Scene scene("Before", 7);
    scene[Vorn::LocalSVAddress(1, 2, 3)] = Vorn::ZynValue(1.5f);
    const Vorn::Scene before = scene;
    if (!presets::decodeScene(bytes, scene)) {
        fuzzcheck::check(scene == before && scene.name == before.name && scene.number == before.number,
                         "a refused block changed the scene");
        return 0;
    }
    const std::vector<unsigned char> again = presets::encodeScene(scene);
    Vorn::Scene decoded;
    fuzzcheck::check(presets::decodeScene(again, decoded), "a re-encoded block does not decode");
    // A stored NaN is a legal float whose value never equals itself: such a scene is
    // compared through its encoding below.
    const bool comparable = scene == scene;
    fuzzcheck::check((!comparable || decoded == scene) && decoded.name == scene.name &&
                         decoded.number == scene.number,
                     "a re-encoded block decodes to another scene");
    fuzzcheck::check(presets::encodeScene(decoded) == again, "encoding is not stable");
    return 0;
}
