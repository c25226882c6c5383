// Frames a DSP hands over on its SPI port. The input is a run of frames as the DSP's side
// of the bus answers the port's framed reads: a count byte (0xFF: the read fails) and
// that many bytes, of which the bus gives at most a frame's worth. Each frame is read on
// the first falling edge of the DSP's interrupt line and the read ends on the second; the
// port must pass on exactly the bytes of every frame the bus delivered, and nothing else.
#include "drivers/CSPIPort.h"
#include "fuzz/Check.h"
#include "platform/pins/Pio.h"
#include "platform/spi/Spi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using fuzzcheck::check;
namespace pio = platform::pio;
namespace spi = platform::spi;

namespace {

constexpr unsigned kDevice = 2;

// The DSP's side of the bus: answers each framed read with the next frame of the input.
class Dsp : public spi::Device {
public:
    int write(unsigned, const std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
    int read(unsigned deviceWord, std::uint8_t* data, std::size_t capacity) override
    {
        check((deviceWord & CSPIPort::kFramedRead) != 0, "a read that is no framed read");
        if (at >= size)
            return 0;
        const unsigned count = input[at++];
        if (count == 0xFF)
            return -1;
        const std::size_t n = std::min<std::size_t>({count, capacity, size - at});
        std::memcpy(data, input + at, n);
        given.assign(input + at, input + at + n);
        at += count;
        return static_cast<int>(n);
    }
    const std::uint8_t* input = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::vector<std::uint8_t> given;
};

class Receiver : public IPortListener {
public:
    void OnDataReceived(const char* data, unsigned long length) override
    {
        received.emplace_back(data, data + length);
    }
    std::vector<std::vector<std::uint8_t>> received;
};

struct Bench {
    Bench()
    {
        spi::connect(spi::kBus1, kDevice, &dsp);
        check(port.Open(spi::kBus1, kDevice), "the port does not open");
        port.SetListener(&receiver);
        // The line is low while the DSP signals.
        pio::setInput(pio::A, CSPIPort::lineMask(kDevice), false);
    }
    Dsp dsp;
    Receiver receiver;
    CSPIPort port;
};

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Bench* bench = new Bench;
    Dsp& dsp = bench->dsp;
    dsp.input = data;
    dsp.size = size;
    dsp.at = 0;
    const unsigned line = CSPIPort::lineMask(kDevice);
    while (dsp.at < size) {
        bench->receiver.received.clear();
        dsp.given.clear();
        const std::size_t before = dsp.at;
        bench->port.Process(line);   // first edge: the frame is read
        bench->port.Process(line);   // second edge: the read ends
        check(dsp.at > before, "a frame was not read");
        if (dsp.given.empty()) {
            check(bench->receiver.received.empty(), "a failed or empty read passed bytes on");
        } else {
            check(bench->receiver.received.size() == 1 && bench->receiver.received[0] == dsp.given,
                  "the bytes passed on are not the frame read");
        }
    }
    // A write between frames goes out at once.
    bench->port.Write("\x01\x02", 2);
    return 0;
}
