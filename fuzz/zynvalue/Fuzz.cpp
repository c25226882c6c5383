// Decodes typed values from arbitrary bytes. The first byte picks the layout: a property
// header, a value list, a string-keyed value map, or values one after another, and the
// string mode the stream reports. Decoding may fail with the framework's exceptions only.
#include "framework/core/ZynMemoryStream.h"
#include "framework/core/ZynValue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace {
class FuzzStream : public Vorn::ZynMemoryStream {
public:
    explicit FuzzStream(unsigned int mode)
        : mode(mode)
    {
    }
    unsigned int getProperty(unsigned int id) override
    {
        return id == Vorn::PROPERTY_STRING_MODE_ID ? mode : ZynMemoryStream::getProperty(id);
    }
    unsigned int mode;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned int selector = data[0];
    FuzzStream stream(selector & 3);
    if (size > 1)
        stream.write(const_cast<uint8_t*>(data + 1), static_cast<unsigned int>(size - 1));
    try {
        switch ((selector >> 2) & 3) {
        case 0: {
            Vorn::ZynStreamProperties properties;
            properties.deserialize(stream);
            break;
        }
        case 1: {
            std::vector<Vorn::ZynValue> values;
            stream >> values;
            break;
        }
        case 2: {
            std::map<Vorn::ZynString, Vorn::ZynValue> map;
            Vorn::deserializeMap(stream, map);
            break;
        }
        default:
            for (;;) {
                Vorn::ZynValue value;
                stream >> value;
                Vorn::ZynMemoryStream again;
                again << value;
                value.toString();
                value.toDouble();
            }
        }
    } catch (const Vorn::VornException&) {
    }
    return 0;
}
