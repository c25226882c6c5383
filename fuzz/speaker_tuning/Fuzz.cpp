// Feeds arbitrary bytes to the tuning reader as the contents of a tuning file, loaded over
// one tuning object reused from input to input as a channel strip reuses its own. Only
// the framework's exception may come out; no crash, leak or undefined behaviour.
#include "app/products/SpeakerTuning.h"
#include "framework/core/VornException.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/speaker_tuning_fuzz_" + std::to_string(getpid()) + ".xml";
    static SpeakerTuning tuning;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        tuning.loadSpeakerTuning(path);
    } catch (const Vorn::VornException&) {
    }
    std::remove(path.c_str());
    return 0;
}
