#include "framework/objects/SVBase.h"

#include "framework/controllaw/ControlLawBase.h"
#include "framework/objects/ZynObject.h"

namespace Vorn {

const char* const SVBase::ATTRIBUTE_NAME_INSTANCE_NAME = "Instance_Name";
const char* const SVBase::ATTRIBUTE_NAME_MIN = "Min";
const char* const SVBase::ATTRIBUTE_NAME_MAX = "Max";
const char* const SVBase::ATTRIBUTE_NAME_FLAGS = "Flags";
const char* const SVBase::ATTRIBUTE_NAME_DEFAULT = "Default";
const char* const SVBase::ATTRIBUTE_NAME_INSTANCE_FLAGS = "Instance_Flags";

namespace {

// The owning object; a state variable without one throws instead of reaching none.
ZynObject& ownerOf(const SVBase& sv)
{
    ZynObject* owner = sv.getOwner();
    if (!owner)
        throw ParentPoNotSetException();
    return *owner;
}

}

SVBase::SVBase(unsigned short id, unsigned short instanceFlags)
    : id(id)
    , instanceFlags(instanceFlags)
{
}

SVBase::~SVBase() = default;

LocalSVAddress SVBase::getLocalSVAddress() const { return LocalSVAddress(ownerOf(*this).getLocalAddress(), id); }

ZynString SVBase::getName() const { return name ? *name : ZynString(); }
ZynString SVBase::getAlias() const { return alias ? *alias : ZynString(); }

bool SVBase::isSensor() const { return (getFlags() & SENSOR) != 0; }
bool SVBase::isInPresets() const { return (getFlags() & IN_PRESET) != 0; }
bool SVBase::isInCurrent() const { return (getFlags() & IN_CURRENT) != 0; }
bool SVBase::isEvent() const { return (getFlags() & EVENT) != 0; }
bool SVBase::noInitialSet() const { return (getFlags() & NO_INITIAL_SET) != 0; }
bool SVBase::isEnabled() const { return (instanceFlags & ENABLED) != 0; }
bool SVBase::usesMinOut() const { return (instanceFlags & USE_MIN_OUT) != 0; }
bool SVBase::usesMaxOut() const { return (instanceFlags & USE_MAX_OUT) != 0; }

void SVBase::setEnabled(bool enabled, const GlobalAddress& caller)
{
    if (isEnabled() == enabled)
        return;
    if (enabled)
        instanceFlags |= ENABLED;
    else
        instanceFlags &= static_cast<unsigned short>(~ENABLED);
    ownerOf(*this).onSvAttributeChange(*this, 0xFFFF, caller);
}

void SVBase::setInstanceFlags(unsigned short bits, const GlobalAddress& caller)
{
    unsigned short flags = instanceFlags | bits;
    if (flags == instanceFlags)
        return;
    instanceFlags = flags;
    pokeValue(Admin);
    ownerOf(*this).onSvAttributeChange(*this, 0xFFFF, caller);
}

void SVBase::clearInstanceFlags(unsigned short bits, const GlobalAddress& caller)
{
    unsigned short flags = instanceFlags & static_cast<unsigned short>(~bits);
    if (flags == instanceFlags)
        return;
    instanceFlags = flags;
    pokeValue(Admin);
    ownerOf(*this).onSvAttributeChange(*this, 0xFFFF, caller);
}

void SVBase::initBase(const ZynString& newName, const ZynString& newAlias)
{
    setName(newName);
    setAlias(newAlias);
}

void SVBase::setName(const ZynString& newName) { name.reset(new ZynString(newName)); }

void SVBase::setAlias(const ZynString& newAlias)
{
    if (newAlias.empty())
        alias.reset();
    else
        alias.reset(new ZynString(newAlias));
}

const OutValueBase* SVBase::getMinOutValue() const { return &getControlLawBase()->getMinOutValue(); }

const OutValueBase* SVBase::getMaxOutValue() const { return &getControlLawBase()->getMaxOutValue(); }

std::vector<ZynValue> SVBase::getSuggestedScaleMarks() { return getControlLawBase()->getSuggestedScaleMarks(); }

void SVBase::startSensorRead() { ownerOf(*this).startSensorRead(*this); }

unsigned short SVBase::attributeIdOf(const ZynString& attributeName)
{
    if (attributeName == ATTRIBUTE_NAME_MIN)
        return 2;
    if (attributeName == ATTRIBUTE_NAME_MAX)
        return 3;
    if (attributeName == ATTRIBUTE_NAME_INSTANCE_NAME)
        return 1;
    if (attributeName == ATTRIBUTE_NAME_FLAGS)
        return 5;
    if (attributeName == ATTRIBUTE_NAME_DEFAULT)
        return 6;
    if (attributeName == ATTRIBUTE_NAME_INSTANCE_FLAGS)
        return 0xFFFF;
    throw BadAttributeException(attributeName);
}

ZynValue SVBase::getAttributeAsZynValue(const ZynString& attributeName)
{
    return getAttributeAsZynValue(attributeIdOf(attributeName));
}

void SVBase::setAttributeFromZynValue(const ZynString& attributeName, const ZynValue& value,
                                      const GlobalAddress& caller)
{
    unsigned short attributeId = attributeIdOf(attributeName);
    setAttributeFromZynValue(attributeId, value, caller);
    if (attributeId == 6)
        setValueFromZynValue(value, caller, true);
}

void SVBase::serializeAttribute(ZynStream& stream, unsigned short attributeId)
{
    getAttributeAsZynValue(attributeId).serialize(stream);
}

void SVBase::deserializeAttribute(ZynStream& stream, unsigned short attributeId, const GlobalAddress& caller)
{
    ZynValue value;
    value.deserialize(stream);
    setAttributeFromZynValue(attributeId, value, caller);
}

void SVBase::serializeHead(ZynStream& stream) const
{
    stream.writeZynUByte(name ? 1 : 0);
    if (name)
        stream.writeZynString(*name);
    stream.writeZynUByte(alias ? 1 : 0);
    if (alias)
        stream.writeZynString(*alias);
    stream.writeZynUWord(instanceFlags);
    for (unsigned int word : groupIndexes)
        stream.writeZynULong(word);
}

void SVBase::deserializeHead(ZynStream& stream)
{
    if (stream.readZynUByte() != 0) {
        ZynString text;
        stream.readZynString(text);
        setName(text);
    }
    if (stream.readZynUByte() != 0) {
        ZynString text;
        stream.readZynString(text);
        setAlias(text);
    }
    instanceFlags = stream.readZynUWord();
    if (stream.getProperty(PROPERTY_VERSION_ID) > 1)
        for (unsigned int& word : groupIndexes)
            word = stream.readZynULong();
}

}

namespace Vorn {

void SVBase::serialize(ZynStream& stream) { serializeHead(stream); }

void SVBase::deserialize(ZynStream& stream) { deserializeHead(stream); }

}
