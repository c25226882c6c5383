// Feeds arbitrary bytes to both serial frame protocols as a port would deliver them: the
// first byte chooses the chunk sizes, the rest are the received bytes. Every accepted
// message must be a well-formed frame of its link.
#include "drivers/DigBoardProtocol.h"
#include "drivers/FPProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class NullPort : public IPort {
public:
    void Write(const char*, unsigned long) override {}
    void SetListener(IPortListener*) override {}
};

template <class Protocol, class Message>
void feed(const std::uint8_t* data, std::size_t size, unsigned chunk)
{
    Protocol protocol(std::make_shared<NullPort>());
    protocol.setPacketListener([](std::shared_ptr<Message> m) {
        if (m->length != m->data.size() || m->length > 2 || !m->validateChecksum())
            std::abort();
    });
    std::size_t at = 0;
    while (at < size) {
        std::size_t n = chunk == 0 ? size - at : std::min<std::size_t>(chunk, size - at);
        protocol.OnDataReceived(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    unsigned chunk = data[0] % 8;
    feed<FPProtocol, fpMessage>(data + 1, size - 1, chunk);
    feed<DigBoardProtocol, DigBoardMessage>(data + 1, size - 1, chunk);
    return 0;
}
