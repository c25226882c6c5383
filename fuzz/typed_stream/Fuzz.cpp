// Reads typed state variables, attributes, device-abstraction parameters and parameter
// definitions from arbitrary bytes. The first byte gives the stream's format version
// (0 to 12), the second what is read and the third the data type; the rest is the stream.
// Reading may fail with the framework's exceptions only, and whatever was read must write
// itself out again.
#include "framework/core/ZynMemoryStream.h"
#include "framework/definitions/TypedDefinitions.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace Vorn;

const ZynDataType TYPES[] = { BYTE, UBYTE, WORD, UWORD, LONG, ULONG, FLOAT32, FLOAT64,
                              BLOCK, STRING, LONG64, ULONG64, BIGBLOCK, UNITS, PERCENT, ERROR };

class FuzzStream : public ZynMemoryStream {
public:
    explicit FuzzStream(unsigned int version) : version(version) {}
    unsigned int getProperty(unsigned int id) override
    {
        return id == PROPERTY_VERSION_ID ? version : ZynMemoryStream::getProperty(id);
    }
    unsigned int version;
};

// An owner that lets everything through and reports nowhere.
class Owner : public ZynObject {
public:
    Owner() : ZynObject(1) {}
    bool checkSVPermissions(const GlobalAddress&, unsigned short, unsigned int) const override { return true; }
    void onSVChange(SVBase&, bool, const GlobalAddress&) override {}
    void validateSVChange(SVBase&, ZynValue&, const GlobalAddress&) override {}
    void onSvAttributeChange(SVBase&, unsigned short, const GlobalAddress&) override {}
};

void readSV(ZynDataType type, ZynStream& in, bool valueOnly)
{
    static Owner owner;
    std::unique_ptr<SVDefinitionBase> made(getTypeFactory(type)->createSVDefinition());
    SVDefinitionBase& definition = *made;
    unsigned int counter = 1;
    definition.initializeDefinitions(&owner, counter, CURRENT_STREAM_VERSION);
    std::unique_ptr<SVBase> sv(definition.createSV(1));
    if (valueOnly)
        sv->deserializeValue(in, Admin);
    else
        sv->deserialize(in);
    ZynStream sink;
    sv->serialize(sink);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    FuzzStream in(data[0] % 13);
    if (size > 3)
        in.write(const_cast<uint8_t*>(data + 3), static_cast<unsigned int>(size - 3));
    ZynDataType type = TYPES[data[2] % 16];
    ZynStream sink;
    try {
        switch (data[1] % 6) {
        case 0: {
            std::unique_ptr<AttributeBase> attribute(AttributeBase::deserializeAttribute(in));
            AttributeBase::serializeAttribute(sink, *attribute);
            break;
        }
        case 1: {
            std::unique_ptr<AttributeBase> attribute(getTypeFactory(type)->createAttribute());
            attribute->deserializeValue(in);
            attribute->serialize(sink);
            break;
        }
        case 2: {
            std::unique_ptr<DAParameterBase> parameter(getTypeFactory(type)->createDAParameter());
            parameter->deserialize(in);
            parameter->serialize(sink);
            DAParameterIndex last(parameter->getWidth() - 1, parameter->getHeight() - 1);
            parameter->serializeValue(sink, last);
            break;
        }
        case 3: {
            std::unique_ptr<DAParameterDefinitionBase> definition(getTypeFactory(type)->createDAParameterDefinition());
            definition->deserialize(in);
            std::unique_ptr<DAParameterBase> parameter(definition->createParameter());
            parameter->serialize(sink);
            break;
        }
        case 4: readSV(type, in, false); break;
        default: readSV(type, in, true); break;
        }
    } catch (const VornException&) {
    }
    return 0;
}
