#include "framework/objects/TypedStream.h"

#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/DAParameterBase.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/ZynTypeFactoryBase.h"

#include <memory>

namespace Vorn {

void writeValuePayload(ZynStream& stream, const ZynValue& value)
{
    switch (value.getZynDataType()) {
    case BYTE: stream.writeZynByte(value.get<signed char>()); break;
    case UBYTE: stream.writeZynUByte(value.get<unsigned char>()); break;
    case WORD: stream.writeZynWord(value.get<short>()); break;
    case UWORD: stream.writeZynUWord(value.get<unsigned short>()); break;
    case LONG: stream.writeZynLong(value.get<int>()); break;
    case ULONG: stream.writeZynULong(value.get<unsigned int>()); break;
    case FLOAT32: stream.writeZynFloat32(value.get<float>()); break;
    case FLOAT64: stream.writeZynFloat64(value.get<double>()); break;
    case BLOCK: stream.writeZynBlock(value.get<ZynBlock>()); break;
    case STRING: stream.writeZynString(value.get<ZynString>()); break;
    case LONG64: stream.writeZynLong64(value.get<long long>()); break;
    case ULONG64: stream.writeZynULong64(value.get<unsigned long long>()); break;
    case BIGBLOCK: stream.writeZynBigBlock(value.get<ZynBigBlock>()); break;
    case UNITS: stream.writeZynFloat64(value.get<ZynUnits>().value); break;
    case PERCENT: stream.writeZynFloat64(value.get<ZynPercent>().value); break;
    case ERROR: stream.writeZynULong(value.get<ZynError>().code); break;
    }
}

ZynValue readValuePayload(ZynStream& stream, ZynDataType type)
{
    switch (type) {
    case BYTE: return ZynValue(stream.readZynByte());
    case UBYTE: return ZynValue(stream.readZynUByte());
    case WORD: return ZynValue(stream.readZynWord());
    case UWORD: return ZynValue(stream.readZynUWord());
    case LONG: return ZynValue(stream.readZynLong());
    case ULONG: return ZynValue(stream.readZynULong());
    case FLOAT32: return ZynValue(stream.readZynFloat32());
    case FLOAT64: return ZynValue(stream.readZynFloat64());
    case BLOCK: {
        ZynBlock b;
        stream.readZynBlock(b);
        return ZynValue(b);
    }
    case STRING: {
        ZynString s;
        stream.readZynString(s);
        return ZynValue(s);
    }
    case LONG64: return ZynValue(stream.readZynLong64());
    case ULONG64: return ZynValue(stream.readZynULong64());
    case BIGBLOCK: {
        ZynBigBlock b;
        stream.readZynBigBlock(b);
        return ZynValue(b);
    }
    case UNITS: return ZynValue(ZynUnits(stream.readZynFloat64()));
    case PERCENT: return ZynValue(ZynPercent(stream.readZynFloat64()));
    case ERROR: return ZynValue(ZynError(stream.readZynULong()));
    }
    throw ZynStreamReadException();
}

AttributeBase* makeAttribute(ZynDataType type, unsigned short id, const ZynString& name, const ZynValue& min,
                             const ZynValue& max, const ZynValue& value)
{
    ZynMemoryStream form;
    form.writeZynUWord(id);
    form.writeZynString(name);
    writeValuePayload(form, min);
    writeValuePayload(form, max);
    writeValuePayload(form, value);
    form.writeZynULong(0); // enumeration texts
    form.writeZynULong(0); // properties
    std::unique_ptr<AttributeBase> attribute(getTypeFactory(type)->createAttribute());
    attribute->deserialize(form);
    return attribute.release();
}

DAParameterBase* makeDAParameter(ZynDataType type, unsigned int id, const ZynString& name, unsigned int flags,
                                 unsigned int portType, unsigned int width, unsigned int height,
                                 const ZynString& widthOption, const ZynString& heightOption, const ZynValue& min,
                                 const ZynValue& max, const ZynValue& defaultValue)
{
    width = width == 0 ? 1 : width;
    height = height == 0 ? 1 : height;
    unsigned int count = width * height;
    ZynMemoryStream form;
    form.writeZynString(name);
    form.writeZynULong(id);
    form.writeZynULong(count);
    form.writeZynULong(width);
    form.writeZynULong(height);
    form.writeZynULong(count);
    for (unsigned int i = 0; i < count; ++i)
        form.writeZynUByte(0);
    form.writeZynULong(flags);
    form.writeZynString(widthOption);
    form.writeZynString(heightOption);
    form.writeZynULong(portType);
    writeValuePayload(form, min);
    writeValuePayload(form, max);
    writeValuePayload(form, defaultValue);
    form.writeZynULong(count);
    for (unsigned int i = 0; i < count; ++i)
        writeValuePayload(form, defaultValue);
    std::unique_ptr<DAParameterBase> parameter(getTypeFactory(type)->createDAParameter());
    parameter->deserialize(form);
    return parameter.release();
}

DAParameterDefinitionBase* makeDAParameterDefinition(ZynDataType type, unsigned int id, const ZynString& name,
                                                     unsigned int flags, unsigned int width, unsigned int height,
                                                     const ZynString& widthOption, const ZynString& heightOption,
                                                     unsigned int portType, const ZynValue& min,
                                                     const ZynValue& max, const ZynValue& defaultValue)
{
    ZynMemoryStream form;
    form.writeZynULong(id);
    form.writeZynString(name);
    form.writeZynULong(width);
    form.writeZynULong(height);
    form.writeZynULong(flags);
    form.writeZynString(widthOption);
    form.writeZynString(heightOption);
    form.writeZynULong(portType);
    writeValuePayload(form, min);
    writeValuePayload(form, max);
    writeValuePayload(form, defaultValue);
    std::unique_ptr<DAParameterDefinitionBase> definition(getTypeFactory(type)->createDAParameterDefinition());
    definition->deserialize(form);
    return definition.release();
}

}
