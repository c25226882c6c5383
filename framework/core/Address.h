#pragma once
// Local addresses of objects and their members, and the global addresses of requesters
// with their session.
#include "framework/core/ZynStream.h"

namespace Vorn {

class Session {
public:
    Session() = default;
    explicit Session(unsigned short userId)
        : userId(userId)
    {
    }
    Session(const Session&) = default;
    Session& operator=(const Session&) = default;
    virtual ~Session() = default;

    void serialize(ZynStream& stream) const { stream.writeZynUWord(userId); }
    // Reads the user id field and leaves the session without a user: a user id only ever
    // comes from a verified login, never from a stream or a decoded address.
    void deserialize(ZynStream& stream)
    {
        stream.readZynUWord();
        userId = 0;
    }

    // 0 means no user; 1 is the built-in administrator.
    unsigned short userId = 0;
};

class LocalObjectAddress {
public:
    LocalObjectAddress() = default;
    // The object number is kept as given, not masked to 24 bits.
    LocalObjectAddress(unsigned char vd, unsigned int object)
        : vd(vd)
        , object(object)
    {
    }
    // vd in the top 8 bits, the object in the low 24.
    explicit LocalObjectAddress(unsigned int packed)
        : vd(static_cast<unsigned char>(packed >> 24))
        , object(packed & 0xFFFFFF)
    {
    }

    bool operator==(const LocalObjectAddress& o) const { return vd == o.vd && object == o.object; }
    bool operator!=(const LocalObjectAddress& o) const { return !(*this == o); }
    bool operator<(const LocalObjectAddress& o) const { return vd != o.vd ? vd < o.vd : object < o.object; }

    unsigned int getPacked() const { return (static_cast<unsigned int>(vd) << 24) | (object & 0xFFFFFF); }

    void serialize(ZynStream& stream) const;
    void deserialize(ZynStream& stream);

    unsigned char vd = 0;
    unsigned int object = 0;
};

class LocalSVAddress : public LocalObjectAddress {
public:
    LocalSVAddress() = default;
    LocalSVAddress(unsigned char vd, unsigned int object, unsigned short id)
        : LocalObjectAddress(vd, object)
        , svId(id)
    {
    }
    LocalSVAddress(const LocalObjectAddress& address, unsigned short id)
        : LocalObjectAddress(address)
        , svId(id)
    {
    }

    bool operator==(const LocalSVAddress& o) const { return LocalObjectAddress::operator==(o) && svId == o.svId; }
    bool operator!=(const LocalSVAddress& o) const { return !(*this == o); }
    bool operator<(const LocalSVAddress& o) const;

    LocalObjectAddress getLocalObjectAddress() const { return LocalObjectAddress(vd, object); }

    void serialize(ZynStream& stream) const;
    void deserialize(ZynStream& stream);

    unsigned short svId = 0;
};

class LocalAttributeAddress : public LocalObjectAddress {
public:
    LocalAttributeAddress() = default;
    LocalAttributeAddress(unsigned char vd, unsigned int object, unsigned short id)
        : LocalObjectAddress(vd, object)
        , attributeId(id)
    {
    }
    LocalAttributeAddress(const LocalObjectAddress& address, unsigned short id)
        : LocalObjectAddress(address)
        , attributeId(id)
    {
    }

    bool operator==(const LocalAttributeAddress& o) const
    {
        return LocalObjectAddress::operator==(o) && attributeId == o.attributeId;
    }
    bool operator!=(const LocalAttributeAddress& o) const { return !(*this == o); }
    bool operator<(const LocalAttributeAddress& o) const;

    LocalObjectAddress getLocalObjectAddress() const { return LocalObjectAddress(vd, object); }

    void serialize(ZynStream& stream) const;
    void deserialize(ZynStream& stream);

    unsigned short attributeId = 0;
};

// No equality operator: two such addresses are equal when neither orders before the other.
class LocalDeviceAbstractionAddress : public LocalObjectAddress {
public:
    LocalDeviceAbstractionAddress() = default;
    LocalDeviceAbstractionAddress(unsigned char vd, unsigned int object, unsigned int id)
        : LocalObjectAddress(vd, object)
        , daId(id)
    {
    }
    LocalDeviceAbstractionAddress(const LocalObjectAddress& address, unsigned int id)
        : LocalObjectAddress(address)
        , daId(id)
    {
    }

    bool operator<(const LocalDeviceAbstractionAddress& o) const;
    bool operator==(const LocalDeviceAbstractionAddress&) const = delete;

    LocalObjectAddress getLocalObjectAddress() const { return LocalObjectAddress(vd, object); }

    void serialize(ZynStream& stream) const;
    void deserialize(ZynStream& stream);

    unsigned int daId = 0;
};

ZynStream& operator<<(ZynStream& stream, const LocalObjectAddress& a);
ZynStream& operator>>(ZynStream& stream, LocalObjectAddress& a);
ZynStream& operator<<(ZynStream& stream, const LocalSVAddress& a);
ZynStream& operator>>(ZynStream& stream, LocalSVAddress& a);
ZynStream& operator<<(ZynStream& stream, const LocalAttributeAddress& a);
ZynStream& operator>>(ZynStream& stream, LocalAttributeAddress& a);
ZynStream& operator<<(ZynStream& stream, const LocalDeviceAbstractionAddress& a);
ZynStream& operator>>(ZynStream& stream, LocalDeviceAbstractionAddress& a);

// Who asks: a network peer's object (0), a console (1) or the program itself (2).
class GlobalAddress {
public:
    virtual int getProtocol() const = 0;
    virtual bool equals(const GlobalAddress& other) const = 0;

    // The session part: written always, read only from streams of version 8 and later.
    void serialize(ZynStream& stream) const;
    void deserialize(ZynStream& stream);

    Session session;

protected:
    GlobalAddress() = default;
    explicit GlobalAddress(unsigned short userId)
        : session(userId)
    {
    }
    GlobalAddress(const GlobalAddress&) = default;
    GlobalAddress& operator=(const GlobalAddress&) = default;
    ~GlobalAddress() = default;
};

class NetObjectAddress : public GlobalAddress {
public:
    NetObjectAddress() = default;
    NetObjectAddress(unsigned short device, unsigned char vd, unsigned int object)
        : device(device)
        , vd(vd)
        , object(object)
    {
    }
    NetObjectAddress(unsigned short device, unsigned int packed)
        : device(device)
        , vd(static_cast<unsigned char>(packed >> 24))
        , object(packed & 0xFFFFFF)
    {
    }
    NetObjectAddress(const NetObjectAddress&) = default;
    NetObjectAddress& operator=(const NetObjectAddress&) = default;
    ~NetObjectAddress() = default;

    int getProtocol() const override { return 0; }
    // Same protocol, device, vd and object; the sessions are not compared.
    bool equals(const GlobalAddress& other) const override;
    bool operator==(const NetObjectAddress& o) const { return device == o.device && vd == o.vd && object == o.object; }
    bool operator!=(const NetObjectAddress& o) const { return !(*this == o); }

    LocalObjectAddress getLocalObjectAddress() const { return LocalObjectAddress(vd, object); }

    void serialize(ZynStream& stream) const;
    void deserialize(ZynStream& stream);

    unsigned short device = 0;
    unsigned char vd = 0;
    unsigned int object = 0;
};

ZynStream& operator<<(ZynStream& stream, const NetObjectAddress& a);
ZynStream& operator>>(ZynStream& stream, NetObjectAddress& a);

class InternalAddress : public GlobalAddress {
public:
    InternalAddress()
        : GlobalAddress(1)
    {
    }
    explicit InternalAddress(unsigned short userId)
        : GlobalAddress(userId)
    {
    }
    InternalAddress(const InternalAddress&) = default;
    InternalAddress& operator=(const InternalAddress&) = default;
    ~InternalAddress() = default;

    int getProtocol() const override { return 2; }
    bool equals(const GlobalAddress& other) const override { return other.getProtocol() == 2; }
    bool operator==(const InternalAddress&) const { return true; }
    bool operator!=(const InternalAddress&) const { return false; }
};

// The built-in administrator (user 1), who passes every permission check.
inline const InternalAddress Admin(1);
// No user (user 0).
inline const InternalAddress NoUser(0);
// Virtual device 0, object 0.
inline const LocalObjectAddress NodeManagerAddress(0, 0);

}
