#include "network/messages/ListEntries.h"

#include <algorithm>

namespace zynbuslibrary {

void VDInfo::encode(bytes& out) const
{
    out.push_back(vdId);
    putU16(out, classId);
}

void VDInfo::decode(const bytes& buffer, unsigned int& position)
{
    unsigned int pos = position;
    unsigned char vd = ValueDecoder::readU8(buffer, pos);
    classId = ValueDecoder::readU16(buffer, pos);
    vdId = vd;
    position = pos;
}

void SVListInfo::encode(bytes& out) const
{
    putU16(out, svId);
    putU16(out, classId);
}

void SVListInfo::decode(const bytes& buffer, unsigned int& position)
{
    unsigned int pos = position;
    unsigned short sv = ValueDecoder::readU16(buffer, pos);
    classId = ValueDecoder::readU16(buffer, pos);
    svId = sv;
    position = pos;
}

void ObjectListInfo::encode(bytes& out) const
{
    putU32(out, objectId);
    putU16(out, classId);
}

void ObjectListInfo::decode(const bytes& buffer, unsigned int& position)
{
    unsigned int pos = position;
    unsigned int object = ValueDecoder::readU32(buffer, pos);
    classId = ValueDecoder::readU16(buffer, pos);
    objectId = object;
    position = pos;
}

void ShortSubscriptionInfo::encode(bytes& out) const
{
    putU16(out, publisherSvId);
    putU16(out, subscriberSvId);
}

void ShortSubscriptionInfo::decode(const bytes& buffer, unsigned int& position)
{
    unsigned int pos = position;
    unsigned short publisher = ValueDecoder::readU16(buffer, pos);
    subscriberSvId = ValueDecoder::readU16(buffer, pos);
    publisherSvId = publisher;
    position = pos;
}

void SubscriptionInfo::encode(bytes& out) const
{
    putU16(out, publisherSvId);
    out.push_back(reserved1);
    subscriberAddress.encode(out);
    putU16(out, subscriberSvId);
    out.push_back(reserved2);
    putU16(out, reserved3);
    putU16(out, period);
}

void SubscriptionInfo::decode(const bytes& buffer, unsigned int& position)
{
    ValueDecoder::require(buffer, position, getObjectSize());
    publisherSvId = ValueDecoder::readU16(buffer, position);
    reserved1 = ValueDecoder::readU8(buffer, position);
    subscriberAddress.decode(buffer, position);
    subscriberSvId = ValueDecoder::readU16(buffer, position);
    reserved2 = ValueDecoder::readU8(buffer, position);
    reserved3 = ValueDecoder::readU16(buffer, position);
    period = ValueDecoder::readU16(buffer, position);
}

void NetworkInfoInterface::encode(bytes& out) const
{
    putU32(out, interfaceValue);
    out.push_back(networkKind);
    networkInfo.encode(out);
}

void NetworkInfoInterface::decode(const bytes& buffer, unsigned int& position)
{
    ValueDecoder::require(buffer, position, getObjectSize());
    interfaceValue = ValueDecoder::readU32(buffer, position);
    networkKind = ValueDecoder::readU8(buffer, position);
    networkInfo.decode(buffer, position);
}

namespace {

template <class List, class A, class B, class Make>
List pairUp(const std::vector<A>& first, const std::vector<B>& second, Make make)
{
    List list;
    std::size_t n = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < n; ++i)
        list.append(make(first[i], second[i]));
    return list;
}

} // namespace

VDInfoList makeVDInfoList(const std::vector<unsigned char>& vdIds, const std::vector<unsigned short>& classIds)
{
    return pairUp<VDInfoList>(vdIds, classIds, [](unsigned char v, unsigned short c) { return new VDInfo(v, c); });
}

ObjectListInfoList makeObjectListInfoList(const std::vector<unsigned int>& objectIds,
                                          const std::vector<unsigned short>& classIds)
{
    return pairUp<ObjectListInfoList>(objectIds, classIds,
                                      [](unsigned int o, unsigned short c) { return new ObjectListInfo(o, c); });
}

SVListInfoList makeSVListInfoList(const std::vector<unsigned short>& svIds, const std::vector<unsigned short>& classIds)
{
    return pairUp<SVListInfoList>(svIds, classIds,
                                  [](unsigned short s, unsigned short c) { return new SVListInfo(s, c); });
}

SVIDValueList makeSVIDValueList(const std::vector<unsigned short>& svIds, const std::vector<unsigned short>& words)
{
    return pairUp<SVIDValueList>(svIds, words,
                                 [](unsigned short s, unsigned short w) -> BaseValueGroup* { return new SVIDValue(s, w); });
}

SVIDValueStringList makeSVIDValueStringList(const std::vector<unsigned short>& svIds, const std::vector<STRING>& texts)
{
    return pairUp<SVIDValueStringList>(svIds, texts,
                                       [](unsigned short s, const STRING& t) { return new SVIDValueString(s, t); });
}

} // namespace zynbuslibrary
