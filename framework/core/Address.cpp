#include "framework/core/Address.h"

namespace Vorn {

void LocalObjectAddress::serialize(ZynStream& stream) const
{
    stream.writeZynUByte(vd);
    stream.writeZynULong(object);
}

void LocalObjectAddress::deserialize(ZynStream& stream)
{
    vd = stream.readZynUByte();
    object = stream.readZynULong();
}

bool LocalSVAddress::operator<(const LocalSVAddress& o) const
{
    if (vd != o.vd)
        return vd < o.vd;
    if (object != o.object)
        return object < o.object;
    return svId < o.svId;
}

void LocalSVAddress::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(svId);
    LocalObjectAddress::serialize(stream);
}

void LocalSVAddress::deserialize(ZynStream& stream)
{
    svId = stream.readZynUWord();
    LocalObjectAddress::deserialize(stream);
}

bool LocalAttributeAddress::operator<(const LocalAttributeAddress& o) const
{
    if (vd != o.vd)
        return vd < o.vd;
    if (object != o.object)
        return object < o.object;
    return attributeId < o.attributeId;
}

void LocalAttributeAddress::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(attributeId);
    LocalObjectAddress::serialize(stream);
}

void LocalAttributeAddress::deserialize(ZynStream& stream)
{
    attributeId = stream.readZynUWord();
    LocalObjectAddress::deserialize(stream);
}

bool LocalDeviceAbstractionAddress::operator<(const LocalDeviceAbstractionAddress& o) const
{
    if (vd != o.vd)
        return vd < o.vd;
    if (object != o.object)
        return object < o.object;
    return daId < o.daId;
}

void LocalDeviceAbstractionAddress::serialize(ZynStream& stream) const
{
    stream.writeZynULong(daId);
    LocalObjectAddress::serialize(stream);
}

void LocalDeviceAbstractionAddress::deserialize(ZynStream& stream)
{
    daId = stream.readZynULong();
    LocalObjectAddress::deserialize(stream);
}

ZynStream& operator<<(ZynStream& s, const LocalObjectAddress& a) { return a.serialize(s), s; }
ZynStream& operator>>(ZynStream& s, LocalObjectAddress& a) { return a.deserialize(s), s; }
ZynStream& operator<<(ZynStream& s, const LocalSVAddress& a) { return a.serialize(s), s; }
ZynStream& operator>>(ZynStream& s, LocalSVAddress& a) { return a.deserialize(s), s; }
ZynStream& operator<<(ZynStream& s, const LocalAttributeAddress& a) { return a.serialize(s), s; }
ZynStream& operator>>(ZynStream& s, LocalAttributeAddress& a) { return a.deserialize(s), s; }
ZynStream& operator<<(ZynStream& s, const LocalDeviceAbstractionAddress& a) { return a.serialize(s), s; }
ZynStream& operator>>(ZynStream& s, LocalDeviceAbstractionAddress& a) { return a.deserialize(s), s; }

void GlobalAddress::serialize(ZynStream& stream) const { session.serialize(stream); }

void GlobalAddress::deserialize(ZynStream& stream)
{
    if (stream.getProperty(PROPERTY_VERSION_ID) > 7)
        session.deserialize(stream);
}

bool NetObjectAddress::equals(const GlobalAddress& other) const
{
    if (other.getProtocol() != getProtocol())
        return false;
    return *this == static_cast<const NetObjectAddress&>(other);
}

void NetObjectAddress::serialize(ZynStream& stream) const
{
    GlobalAddress::serialize(stream);
    stream.writeZynUWord(device);
    stream.writeZynUByte(vd);
    stream.writeZynULong(object);
}

void NetObjectAddress::deserialize(ZynStream& stream)
{
    GlobalAddress::deserialize(stream);
    device = stream.readZynUWord();
    vd = stream.readZynUByte();
    object = stream.readZynULong();
}

ZynStream& operator<<(ZynStream& s, const NetObjectAddress& a) { return a.serialize(s), s; }
ZynStream& operator>>(ZynStream& s, NetObjectAddress& a) { return a.deserialize(s), s; }

}
