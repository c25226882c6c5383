// Protocol addresses: node, virtual device and 24-bit object, six bytes on the wire.
#pragma once

#include "network/messages/Types.h"

namespace zynbuslibrary {

class ZynbusAddress {
public:
    virtual unsigned short getNode() const = 0;
    virtual unsigned char getVD() const = 0;
    virtual unsigned int getObject() const = 0;

protected:
    ~ZynbusAddress() = default;
};

// Node, virtual device and object all equal, whatever the implementations.
inline bool operator==(const ZynbusAddress& a, const ZynbusAddress& b)
{
    return a.getNode() == b.getNode() && a.getVD() == b.getVD() && a.getObject() == b.getObject();
}
inline bool operator!=(const ZynbusAddress& a, const ZynbusAddress& b) { return !(a == b); }

// The six-byte value: node in host order, virtual device, object most significant byte first.
class ZynbusAddressData {
public:
    ZynbusAddressData() : ZynbusAddressData(0, 0, 0) {}
    explicit ZynbusAddressData(unsigned short node) : ZynbusAddressData(node, 0, 0) {}
    ZynbusAddressData(unsigned short node, unsigned char vd) : ZynbusAddressData(node, vd, 0) {}
    ZynbusAddressData(unsigned short node, unsigned char vd, unsigned int object)
        : _node(node), _vd(vd)
    {
        setObject(object);
    }

    static unsigned int getSize() { return 6; }

    unsigned short getNode() const { return _node; }
    unsigned char getVD() const { return _vd; }
    unsigned int getObject() const
    {
        return (static_cast<unsigned int>(_object[0]) << 16) | (static_cast<unsigned int>(_object[1]) << 8) |
               _object[2];
    }
    void setNode(unsigned short node) { _node = node; }
    void setVD(unsigned char vd) { _vd = vd; }
    // Keeps the low 24 bits.
    void setObject(unsigned int object)
    {
        _object[0] = static_cast<unsigned char>(object >> 16);
        _object[1] = static_cast<unsigned char>(object >> 8);
        _object[2] = static_cast<unsigned char>(object);
    }

    // Appends the wire form: node big-endian, virtual device, object big-endian.
    void encode(bytes& buffer) const;
    // Reads six bytes at the position; on a short buffer throws and changes nothing.
    void decode(const bytes& buffer, unsigned int& position);

    bool operator==(const ZynbusAddressData& o) const
    {
        return _node == o._node && _vd == o._vd && getObject() == o.getObject();
    }

private:
    unsigned short _node;
    unsigned char _vd;
    unsigned char _object[3];
};

class ZynbusAddressImpl : public ZynbusAddress {
public:
    ZynbusAddressImpl() = default;
    ZynbusAddressImpl(const ZynbusAddressImpl& other) = default;
    ZynbusAddressImpl& operator=(const ZynbusAddressImpl& other) = default;
    // Copies any implementation through the interface.
    ZynbusAddressImpl(const ZynbusAddress& other) : _data(other.getNode(), other.getVD(), other.getObject()) {}
    explicit ZynbusAddressImpl(unsigned short node) : _data(node) {}
    ZynbusAddressImpl(unsigned short node, unsigned char vd) : _data(node, vd) {}
    ZynbusAddressImpl(unsigned short node, unsigned char vd, unsigned int object) : _data(node, vd, object) {}
    virtual ~ZynbusAddressImpl() = default;

    unsigned short getNode() const override { return _data.getNode(); }
    unsigned char getVD() const override { return _data.getVD(); }
    unsigned int getObject() const override { return _data.getObject(); }
    void setNode(unsigned short node) { _data.setNode(node); }
    void setVD(unsigned char vd) { _data.setVD(vd); }
    void setObject(unsigned int object) { _data.setObject(object); }
    static unsigned int getSize() { return ZynbusAddressData::getSize(); }
    void encode(bytes& buffer) const { _data.encode(buffer); }
    void decode(const bytes& buffer, unsigned int& position) { _data.decode(buffer, position); }

private:
    ZynbusAddressData _data;
};

} // namespace zynbuslibrary
