// Received bytes of the USB link: frame assembly and request decoding.
// The first input byte sets the size of the chunks the bytes arrive in.
#include "programs/tethermux/Console.h"
#include "programs/tethermux/MessageStreams.h"
#include "programs/tethermux/Messages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        tethermux::setConsoleSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    unsigned chunk = 1 + data[0] % 64 * 64;
    ++data;
    --size;

    tethermux::AmbervaultRxMessageStream stream;
    size_t offset = 0;
    while (offset < size) {
        size_t left = size - offset;
        unsigned n = static_cast<unsigned>(left < chunk ? left : chunk);
        unsigned taken = stream.write(data + offset, n);
        offset += taken;
        if (stream.IsValid()) {
            tethermux::DecodedRequest d = tethermux::decodeRequest(stream);
            if (d.status == tethermux::DecodedRequest::Known && !d.request)
                __builtin_trap();
            if (stream.remaining() > stream.size())
                __builtin_trap();
            stream.Clear();
        } else if (taken == 0) {
            break;
        }
    }
    return 0;
}
