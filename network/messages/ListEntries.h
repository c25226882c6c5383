// Fixed-layout entries of the list replies, the subscriptions and the network-information
// reply, and the builders that pair parallel lists into them.
#pragma once

#include "network/messages/NetworkInfo.h"
#include "network/messages/ValueGroups.h"
#include "network/messages/ZynbusAddress.h"

#include <vector>

namespace zynbuslibrary {

// One virtual device of a virtual-device list reply: u8 number, u16 class id.
class VDInfo : public ValueGroup {
public:
    VDInfo() = default;
    VDInfo(unsigned char vd, unsigned short cls) : vdId(vd), classId(cls) {}
    void encode(bytes& out) const override;
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override { return 3; }
    VDInfo* copy() const { return new VDInfo(*this); }

    unsigned char vdId = 0;
    unsigned short classId = 0;
};

// One state variable of a state-variable list reply: u16 id, u16 class id.
class SVListInfo : public ValueGroup {
public:
    SVListInfo() = default;
    SVListInfo(unsigned short sv, unsigned short cls) : svId(sv), classId(cls) {}
    void encode(bytes& out) const override;
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override { return 4; }
    SVListInfo* copy() const { return new SVListInfo(*this); }

    unsigned short svId = 0;
    unsigned short classId = 0;
};

// One processing object of an object list reply: u32 object id, u16 class id.
class ObjectListInfo : public ValueGroup {
public:
    ObjectListInfo() = default;
    ObjectListInfo(unsigned int object, unsigned short cls) : objectId(object), classId(cls) {}
    void encode(bytes& out) const override;
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override { return 6; }
    ObjectListInfo* copy() const { return new ObjectListInfo(*this); }

    unsigned int objectId = 0;
    unsigned short classId = 0;
};

// A publisher and subscriber state-variable id pair.
class ShortSubscriptionInfo : public ValueGroup {
public:
    ShortSubscriptionInfo() = default;
    ShortSubscriptionInfo(unsigned short publisher, unsigned short subscriber)
        : publisherSvId(publisher), subscriberSvId(subscriber)
    {
    }
    void encode(bytes& out) const override;
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override { return 4; }
    ShortSubscriptionInfo* copy() const { return new ShortSubscriptionInfo(*this); }

    unsigned short publisherSvId = 0;
    unsigned short subscriberSvId = 0;
};

// One subscription of a value or percent subscription request (16 bytes).
class SubscriptionInfo : public ValueGroup {
public:
    SubscriptionInfo() = default;
    SubscriptionInfo(unsigned short publisher, const ZynbusAddress& subscriber, unsigned short subscriberSv,
                     unsigned short rate)
        : publisherSvId(publisher), subscriberAddress(subscriber), subscriberSvId(subscriberSv), period(rate)
    {
    }
    void encode(bytes& out) const override;
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override { return 10 + ZynbusAddressImpl::getSize(); }
    SubscriptionInfo* copy() const { return new SubscriptionInfo(*this); }

    unsigned short publisherSvId = 0;
    unsigned char reserved1 = 0;
    ZynbusAddressImpl subscriberAddress;
    unsigned short subscriberSvId = 0;
    unsigned char reserved2 = 0;
    unsigned short reserved3 = 0;
    unsigned short period = 0;
};

// One network interface of a network-information reply (24 bytes).
class NetworkInfoInterface : public ValueGroup {
public:
    NetworkInfoInterface() { networkInfo.reset(); }
    NetworkInfoInterface(unsigned int value, unsigned char kind, const NetworkInfo& info)
        : interfaceValue(value), networkKind(kind), networkInfo(info)
    {
    }
    void encode(bytes& out) const override;
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override { return 5 + NetworkInfo::getObjectSize(); }
    NetworkInfoInterface* copy() const { return new NetworkInfoInterface(*this); }

    unsigned int interfaceValue = 0;
    unsigned char networkKind = 0;
    NetworkInfo networkInfo;
};

using VDInfoList = ValueGroupsImpl<VDInfo, unsigned short>;
using SVListInfoList = ValueGroupsImpl<SVListInfo, unsigned short>;
using ObjectListInfoList = ValueGroupsImpl<ObjectListInfo, unsigned short>;
using ShortSubscriptionInfoList = ValueGroupsImpl<ShortSubscriptionInfo, unsigned short>;
using SubscriptionInfoList = ValueGroupsImpl<SubscriptionInfo, unsigned short>;
using NetworkInfoInterfaceList = ValueGroupsImpl<NetworkInfoInterface, unsigned short>;
using SVIDValueList = ValueGroupsImpl<BaseValueGroup, unsigned short>;
using SVIDValueStringList = ValueGroupsImpl<SVIDValueString, unsigned short>;

// Builders for replies made from parallel lists: the i-th number is paired with the i-th
// value, and only as many entries are made as the shorter list holds.
VDInfoList makeVDInfoList(const std::vector<unsigned char>& vdIds, const std::vector<unsigned short>& classIds);
ObjectListInfoList makeObjectListInfoList(const std::vector<unsigned int>& objectIds,
                                          const std::vector<unsigned short>& classIds);
SVListInfoList makeSVListInfoList(const std::vector<unsigned short>& svIds,
                                  const std::vector<unsigned short>& classIds);
// SVIDValue entries of state-variable ids and percent words.
SVIDValueList makeSVIDValueList(const std::vector<unsigned short>& svIds, const std::vector<unsigned short>& words);
SVIDValueStringList makeSVIDValueStringList(const std::vector<unsigned short>& svIds,
                                            const std::vector<STRING>& texts);

} // namespace zynbuslibrary
