#include "framework/objects/AttributeBase.h"

#include "framework/objects/ZynTypeFactoryBase.h"

#include <memory>

namespace Vorn {

AttributeBase::AttributeBase(unsigned short id, const ZynString& name)
    : id(id)
    , name(name)
{
}

AttributeBase::~AttributeBase() = default;

ZynString AttributeBase::getName() const { return name; }

void AttributeBase::setEnums(std::vector<ZynString>& texts) { enums = texts; }

unsigned int AttributeBase::getNumEnums() const { return static_cast<unsigned int>(enums.size()); }

ZynString AttributeBase::getEnum(unsigned int index) const
{
    return index < enums.size() ? enums[index] : ZynString();
}

unsigned short AttributeBase::getId() const { return id; }

void AttributeBase::serializeAttribute(ZynStream& stream, const AttributeBase& attribute)
{
    stream.writeZynUByte(static_cast<unsigned char>(attribute.getZynDataType()));
    attribute.serialize(stream);
}

AttributeBase* AttributeBase::deserializeAttribute(ZynStream& stream)
{
    unsigned char type = stream.readZynUByte();
    if (!isValidDataType(type))
        throw ZynStreamReadException();
    ZynTypeFactoryBase* factory = nullptr;
    try {
        factory = getTypeFactory(static_cast<ZynDataType>(type));
    } catch (const UnknownTypeException&) {
        throw ZynStreamReadException();
    }
    std::unique_ptr<AttributeBase> attribute(factory->createAttribute());
    attribute->deserialize(stream);
    return attribute.release();
}

}
