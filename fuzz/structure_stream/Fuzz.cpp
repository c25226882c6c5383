// Reads arbitrary bytes as a class structure stream. The first byte picks the stream's
// format version (1 to 12). Every input must end in a structure or a framework exception,
// never in a crash, a hang or a leak; a structure that was read must copy itself through
// its stream form unchanged.
#include "framework/core/ZynMemoryStream.h"
#include "framework/structure/ZynObjectStructure.h"
#include "tests/framework/objects/Doubles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Vorn;

namespace {

class VersionStream : public ZynMemoryStream {
public:
    explicit VersionStream(unsigned int version)
        : version(version)
    {
    }
    unsigned int getProperty(unsigned int id) override { return id == PROPERTY_VERSION_ID ? version : 0; }
    unsigned int version;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    test::installDoubles();
    VersionStream in(1 + data[0] % CURRENT_STREAM_VERSION);
    in.write(const_cast<uint8_t*>(data + 1), static_cast<unsigned int>(size - 1));
    ZynObjectStructure structure;
    try {
        structure.deserializeStructure(in, nullptr);
    } catch (const VornException&) {
        return 0;
    }
    // Read at any version, written at the current one: the copy must write the same bytes.
    ZynMemoryStream first;
    structure.serialize(first);
    std::unique_ptr<ZynObjectStructure> copy(structure.clone());
    ZynMemoryStream second;
    copy->serialize(second);
    if (first.getData() != second.getData())
        std::abort();
    return 0;
}
