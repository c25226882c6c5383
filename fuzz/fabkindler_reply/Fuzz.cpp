// Feeds arbitrary serial input to the board reply reader and checks that it stays
// within its states and buffers.
#include "programs/fabkindler/FrontPanel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ostringstream sink;
    fabkindler::FrontPanel fp;
    fp.setOutput(sink);
    for (size_t i = 0; i < size; ++i) {
        int idle = fp.parse(data[i]);
        if (fp.state < 0 || fp.state > 20 || idle != (fp.state == 0 ? 1 : 0))
            std::abort();
        if (fp.alive != 0 && fp.alive != 1)
            std::abort();
        if (fp.encoder_data_mask >> fabkindler::FrontPanel::kEncoderCount)
            std::abort();
    }
    // The accessors take any encoder number.
    for (unsigned n = 0; n < 256; n += 37) {
        fp.get_encoder_data(static_cast<unsigned char>(n));
        fp.clear_encoder_changed(static_cast<unsigned char>(n));
    }
    fp.get_key_data();
    return 0;
}
