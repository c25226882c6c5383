// The stream transports under the object model's stored and exchanged forms, fed from
// outside. The first byte chooses one:
//   0: the socket stream over a transport that delivers the input in runs (second byte:
//      the stream's read size, third: the run size): lines, then values, are read until
//      the transport ends;
//   1: the shared-memory channel, whose record the other process writes (here: the
//      input's unread count, read offset and data) read by the channel's reader;
//   2: a file stream over a file holding the input: its header, then values.
// Reading may end only in the framework's exceptions or the standard I/O failure of a
// file; a line is never longer than the stream's bound, a read never more than asked.
#include "framework/core/BoostIPC.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynFileStream.h"
#include "framework/core/ZynSocketStream.h"
#include "framework/core/ZynValue.h"
#include "fuzz/Check.h"
#include "fuzz/TempRoot.h"
#include "platform/core/Paths.h"

#include <boost/interprocess/sync/scoped_lock.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <unistd.h>

using fuzzcheck::check;
using namespace Vorn;

namespace {

// A transport that hands out the input in runs and then reports the peer gone.
class Transport : public ZynSocket {
public:
    Transport(const uint8_t* data, size_t size, unsigned run) : data(data), size(size), run(run) {}
    unsigned int blockingRead(signed char* buffer, unsigned int want) override
    {
        if (at == size)
            throw SocketException();
        const unsigned int n = static_cast<unsigned int>(std::min<size_t>({want, run, size - at}));
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    }
    void blockingWrite(signed char*, unsigned int) override {}

private:
    const uint8_t* data;
    size_t size;
    unsigned run;
    size_t at = 0;
};

// Values of every kind until the stream fails.
void readValues(ZynStream& stream)
{
    for (;;) {
        ZynString text;
        stream.readZynString(text);
        stream.readZynULong();
        ZynValue value;
        value.deserialize(stream);
        value.toString();
    }
}

void socketStream(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const unsigned readSize = data[0] % 64;
    const unsigned run = 1 + data[1] % 32 * 16;
    for (int pass = 0; pass < 2; ++pass) {
        Transport transport(data + 2, size - 2, run);
        ZynSocketStream stream(transport, readSize, 16);
        try {
            if (pass == 0) {
                for (std::string line;;) {
                    stream.readLine(line, '\n');
                    check(line.size() <= ZynSocketStream::maxLineLength, "a line beyond the bound");
                }
            } else {
                readValues(stream);
            }
        } catch (const VornException&) {
        }
    }
}

// The program's side of a channel pair, and the other process's view of the channel it reads.
struct Channel {
    Channel()
        : name("VantleFuzz" + std::to_string(::getpid()))
        , program(name, true)
        , peer(false, name + "_HVClientTX")
    {
        peer.open();
    }
    ~Channel() { peer.release(); }
    ZynString name;
    BoostIPC program;
    IPCData peer;
};

// The channel pair of the process; its shared-memory objects are removed at exit.
Channel* theChannel()
{
    static Channel* const channel = new Channel;
    static const bool removed = std::atexit([] { delete channel; }) == 0;
    (void)removed;
    return channel;
}

void sharedMemory(const uint8_t* data, size_t size)
{
    Channel* channel = theChannel();
    if (size < 5)
        return;
    // Counts near the data area's size, and far beyond it.
    auto count = [](uint8_t high, uint8_t low) -> uint32_t {
        const uint32_t v = uint32_t(high & 0x7F) << 8 | low;
        return high & 0x80 ? v << 16 | v : v;
    };
    const uint32_t unread = count(data[0], data[1]);
    const uint32_t offset = count(data[2], data[3]);
    const unsigned want = 1 + data[4] % 64 * 40;
    {
        IPCRecord& record = *channel->peer.mapping()->shared;
        boost::interprocess::scoped_lock<boost::interprocess::interprocess_mutex> lock(record.mutex);
        record.count = unread;
        record.offset = offset;
        std::memcpy(record.data, data + 5, std::min<size_t>(size - 5, IPCRecord::dataSize));
    }
    if (unread == 0)
        return; // the reader would wait for the writer
    signed char buffer[IPCRecord::dataSize + 1];
    try {
        const unsigned int n = channel->program.blockingRead(buffer, want);
        check(n <= want && n <= unread, "the channel gave more than asked or written");
    } catch (const SocketException&) {
    }
}

void fileStream(const uint8_t* data, size_t size)
{
    fuzzcheck::temporaryRoot();
    const char* const path = "/stream.bin";
    std::ofstream(platform::hostPath(path), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        ZynFileInputStream stream(path);
        stream.getProperty(PROPERTY_VERSION_ID);
        readValues(stream);
    } catch (const VornException&) {
    } catch (const std::ios_base::failure&) {
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0: socketStream(data + 1, size - 1); break;
    case 1: sharedMemory(data + 1, size - 1); break;
    default: fileStream(data + 1, size - 1); break;
    }
    return 0;
}
