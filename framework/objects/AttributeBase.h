#pragma once
// The untyped base of every attribute: id, name and enumeration texts; the typed
// attribute fills the value operations.
#include "framework/core/ZynStream.h"
#include "framework/core/ZynValue.h"

#include <map>
#include <vector>

namespace Vorn {

class IAttributeDefinition;

class AttributeBase {
public:
    AttributeBase(unsigned short id, const ZynString& name);
    virtual ~AttributeBase();

    virtual const IAttributeDefinition* getDefinition() const = 0;
    virtual ZynDataType getZynDataType() const = 0;
    virtual double getValueAsDouble() const = 0;
    virtual ZynString getValueAsString() const = 0;
    virtual ZynValue getValueAsZynValue() const = 0;
    virtual double getMinAsUnits() const = 0;
    virtual double getMaxAsUnits() const = 0;
    virtual ZynString getMinAsString() const = 0;
    virtual ZynString getMaxAsString() const = 0;
    virtual ZynValue getMinAsZynValue() const = 0;
    virtual ZynValue getMaxAsZynValue() const = 0;
    virtual ZynString getName() const;
    virtual void setEnums(std::vector<ZynString>& texts);
    virtual unsigned int getNumEnums() const;
    // The index must be below getNumEnums(); beyond it the result is an empty text.
    virtual ZynString getEnum(unsigned int index) const;
    virtual unsigned short getId() const;
    virtual void serialize(ZynStream& stream) const = 0;
    virtual void deserialize(ZynStream& stream) = 0;
    virtual void serializeValue(ZynStream& stream) const = 0;
    virtual void deserializeValue(ZynStream& stream) = 0;
    virtual ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const = 0;
    virtual void getProperties(std::map<ZynString, ZynValue>& out) const = 0;
    virtual void setInstanceProperty(const ZynString& name, const ZynValue& value) = 0;
    virtual void setValueFromZynValue(const ZynValue& value) = 0;
    virtual void setValueFromDouble(double value) = 0;
    virtual void setValueFromString(const ZynString& text) = 0;

    // UByte data type, then the attribute's own form.
    static void serializeAttribute(ZynStream& stream, const AttributeBase& attribute);
    // Reads an attribute of whatever type the stream holds; the caller owns it. An
    // unknown type id throws ZynStreamReadException.
    static AttributeBase* deserializeAttribute(ZynStream& stream);

protected:
    AttributeBase(const AttributeBase&) = default;
    AttributeBase& operator=(const AttributeBase&) = default;

    unsigned short id;
    ZynString name;
    std::vector<ZynString> enums;
};

}
