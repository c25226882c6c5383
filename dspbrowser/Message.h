#pragma once
// The messages exchanged between the module browser and a DSP's module framework: the
// base with its header and serial numbers, every request and every response.
#include <atomic>
#include <cstdint>

#include "dspbrowser/CProperty.h"
#include "dspbrowser/CTindershotAddress.h"
#include "dspbrowser/IModuleBrowser.h"
#include "dspbrowser/RxMessageStream.h"
#include "dspbrowser/TxMessageStream.h"
#include "dspbrowser/ZkString.h"

class IModuleBrowserListener;

class Message {
public:
    enum Type : unsigned char {
        kProtocolInfoRequest = 0x80,
        kProtocolInfoResponse = 0x81,
        kSubmoduleAddressesRequest = 0x83,
        kParamAddressesRequest = 0x84,
        kMeterAddressesRequest = 0x85,
        kModuleNameRequest = 0x86,
        kParamNameRequest = 0x87,
        kMeterNameRequest = 0x88,
        kModulePathRequest = 0x89,
        kParamPathRequest = 0x8A,
        kMeterPathRequest = 0x8B,
        kNamedSubmoduleAddressRequest = 0x8C,
        kNamedParamAddressRequest = 0x8D,
        kNamedMeterAddressRequest = 0x8E,
        kAddModuleListenerRequest = 0x8F,
        kRemoveModuleListenerRequest = 0x90,
        kRemoveAllModuleListenersRequest = 0x91,
        kSetParamValueRequest = 0x92,
        kParamValueRequest = 0x93,
        kParamValueTextRequest = 0x94,
        kMeterValueRequest = 0x95,
        kMeterValueTextRequest = 0x96,
        kParamIsActiveRequest = 0x97,
        kMeterIsActiveRequest = 0x98,
        kParamTickValueTextRequest = 0x99,
        kMeterTickValueTextRequest = 0x9A,
        kParamInfoRequest = 0x9B,
        kMeterInfoRequest = 0x9C,
        kSuccessResponse = 0x9D,
        kFailureResponse = 0x9E,
        kAddressesResponse = 0x9F,
        kStringResponse = 0xA0,
        kFloatResponse = 0xA1,
        kBoolResponse = 0xA2,
        kSetParamValueResponse = 0xA3,
        kParamInfoResponse = 0xA4,
        kMeterInfoResponse = 0xA5,
        kSendPOSpecRequest = 0xA6,
        kSendPOSpecPropertyRequest = 0xA7,
        kSendRouteRequest = 0xA8,
        kSendClearConfigRequest = 0xA9,
        kSendReconfigureRequest = 0xAA,
        kEchoMessage = 0xAB,
    };

    static constexpr unsigned kHeaderSize = 7;
    static constexpr unsigned kMaxPayload = 121;

    // The serial number counter of every request of the process; 1 at start.
    static std::atomic<uint16_t> _nextSerialNumber;
    // Takes the current number and moves the counter on, in one step.
    static uint16_t TakeSerialNumber();

    virtual ~Message() = default;
    // Header and payload; 0 on success. Fails when the frame did not fit the stream.
    virtual int Serialize(TxMessageStream& stream) const;
    virtual int SerializePayload(TxMessageStream& stream) const = 0;

    uint16_t GetSerialNumber() const { return _serialNumber; }
    Type GetMessageType() const { return _type; }

    static unsigned GetType(RxMessageStream* message);
    static unsigned GetSize(RxMessageStream* message);
    static unsigned GetSerialNumber(RxMessageStream* message);
    static void PeekTypeAndSize(RxMessageStream const* message, unsigned offset, Type* type, unsigned* size);

protected:
    // A message built here takes the next serial number.
    explicit Message(Type type) : _serialNumber(TakeSerialNumber()), _type(type) {}
    // A received message keeps the number it came with.
    Message(Type type, uint16_t serialNumber) : _serialNumber(serialNumber), _type(type) {}

private:
    uint16_t _serialNumber;
    Type _type;
};

// ---- responses -------------------------------------------------------------------------

class Response : public Message {
protected:
    using Message::Message;
};

class SuccessResponse : public Response {
public:
    static constexpr Type kType = kSuccessResponse;
    explicit SuccessResponse(uint16_t serial) : Response(kType, serial) {}
    int SerializePayload(TxMessageStream&) const override { return 0; }
    static SuccessResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);
};

class FailureResponse : public Response {
public:
    static constexpr Type kType = kFailureResponse;
    FailureResponse(uint16_t serial, const Kelverstone::String& reason) : Response(kType, serial), _reason(reason) {}
    int SerializePayload(TxMessageStream& stream) const override;
    // Reads the serial number and the reason of a message whose type and size were read.
    static FailureResponse* Deserialize(RxMessageStream* message);
    const Kelverstone::String& GetReason() const { return _reason; }

private:
    Kelverstone::String _reason;
};

class AddressesResponse : public Response {
public:
    static constexpr Type kType = kAddressesResponse;
    explicit AddressesResponse(uint16_t serial) : Response(kType, serial) {}
    int SerializePayload(TxMessageStream& stream) const override;
    static AddressesResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);

    Kelverstone::SinglyLinkedList<CTindershotAddress>& GetAddresses() { return _addresses; }
    const Kelverstone::SinglyLinkedList<CTindershotAddress>& GetAddresses() const { return _addresses; }
    const CTindershotAddress& GetContinuation() const { return _continuation; }
    void SetContinuation(const CTindershotAddress& continuation) { _continuation = continuation; }

private:
    Kelverstone::SinglyLinkedList<CTindershotAddress> _addresses;
    CTindershotAddress _continuation;
};

class StringResponse : public Response {
public:
    static constexpr Type kType = kStringResponse;
    static constexpr unsigned kMaxText = 120;
    StringResponse(uint16_t serial, const Kelverstone::String& text) : Response(kType, serial), _text(text) {}
    int SerializePayload(TxMessageStream& stream) const override;
    static StringResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);
    const Kelverstone::String& GetText() const { return _text; }

private:
    Kelverstone::String _text;
};

class FloatResponse : public Response {
public:
    static constexpr Type kType = kFloatResponse;
    FloatResponse(uint16_t serial, float value) : Response(kType, serial), _value(value) {}
    int SerializePayload(TxMessageStream& stream) const override;
    static FloatResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);
    float GetValue() const { return _value; }

private:
    float _value;
};

class BoolResponse : public Response {
public:
    static constexpr Type kType = kBoolResponse;
    BoolResponse(uint16_t serial, bool value) : Response(kType, serial), _value(value) {}
    int SerializePayload(TxMessageStream& stream) const override;
    static BoolResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);
    bool GetValue() const { return _value; }

private:
    bool _value;
};

struct ParamInfo {
    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;
    int numTicks = 0;
    bool hasTickValueText = false;
    int type = 0;
    bool automatable = false;
    Kelverstone::String name;
    Kelverstone::String units;
    Coordinate dimensions;
};

class ParamInfoResponse : public Response {
public:
    static constexpr Type kType = kParamInfoResponse;
    ParamInfoResponse(uint16_t serial, const ParamInfo& info) : Response(kType, serial), _info(info) {}
    int SerializePayload(TxMessageStream& stream) const override;
    static ParamInfoResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);
    const ParamInfo& GetInfo() const { return _info; }

private:
    ParamInfo _info;
};

struct MeterInfo {
    float minimum = 0;
    float maximum = 0;
    int numTicks = 0;
    bool hasTickValueText = false;
    int type = 0;
    Kelverstone::String name;
    Kelverstone::String units;
    Coordinate dimensions;
};

class MeterInfoResponse : public Response {
public:
    static constexpr Type kType = kMeterInfoResponse;
    MeterInfoResponse(uint16_t serial, const MeterInfo& info) : Response(kType, serial), _info(info) {}
    int SerializePayload(TxMessageStream& stream) const override;
    static MeterInfoResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);
    const MeterInfo& GetInfo() const { return _info; }

private:
    MeterInfo _info;
};

class ProtocolInfoResponse : public Response {
public:
    static constexpr Type kType = kProtocolInfoResponse;
    ProtocolInfoResponse(uint16_t serial, unsigned char major, unsigned char minor, int extra)
        : Response(kType, serial), _major(major), _minor(minor), _extra(extra)
    {
    }
    int SerializePayload(TxMessageStream& stream) const override;
    static ProtocolInfoResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);
    unsigned char GetMajor() const { return _major; }
    unsigned char GetMinor() const { return _minor; }
    int GetExtra() const { return _extra; }

private:
    unsigned char _major;
    unsigned char _minor;
    int _extra;
};

class SetParamValueResponse : public Message {
public:
    static constexpr Type kType = kSetParamValueResponse;
    SetParamValueResponse(uint16_t serial, bool valueSet, float value)
        : Message(kType, serial), _valueSet(valueSet), _value(value)
    {
    }
    int SerializePayload(TxMessageStream& stream) const override;
    static SetParamValueResponse* ReadPayload(RxMessageStream& stream, uint16_t serial);
    bool GetValueSet() const { return _valueSet; }
    float GetValue() const { return _value; }

private:
    bool _valueSet;
    float _value;
};

// The echo request and its answer: up to 120 data bytes after a count byte.
class EchoMessage : public Message {
public:
    using ResponseType = EchoMessage;
    static constexpr Type kType = kEchoMessage;
    static constexpr unsigned kMaxData = 120;

    // A request: takes the next serial number. More than 120 bytes are cut to 120.
    EchoMessage(const void* data, unsigned count);
    // A received answer.
    EchoMessage(uint16_t serial, const void* data, unsigned count);
    int SerializePayload(TxMessageStream& stream) const override;
    static EchoMessage* ReadPayload(RxMessageStream& stream, uint16_t serial);
    const char* GetData() const { return _data; }
    unsigned GetCount() const { return _count; }

private:
    void fill(const void* data, unsigned count);
    char _data[kMaxData] = {};
    unsigned char _count = 0;
};

// ---- requests --------------------------------------------------------------------------

class SimpleRequest : public Message {
public:
    int SerializePayload(TxMessageStream&) const override { return 0; }

protected:
    explicit SimpleRequest(Type type) : Message(type) {}
};

#define DSPBROWSER_SIMPLE_REQUEST(Name, Code, Response)      \
    class Name : public SimpleRequest {                      \
    public:                                                  \
        using ResponseType = Response;                       \
        static constexpr Type kType = Code;                  \
        Name() : SimpleRequest(kType) {}                     \
    };

DSPBROWSER_SIMPLE_REQUEST(ProtocolInfoRequest, kProtocolInfoRequest, ProtocolInfoResponse)
DSPBROWSER_SIMPLE_REQUEST(ModuleNameRequest, kModuleNameRequest, StringResponse)
DSPBROWSER_SIMPLE_REQUEST(ParamNameRequest, kParamNameRequest, StringResponse)
DSPBROWSER_SIMPLE_REQUEST(MeterNameRequest, kMeterNameRequest, StringResponse)
DSPBROWSER_SIMPLE_REQUEST(ModulePathRequest, kModulePathRequest, StringResponse)
DSPBROWSER_SIMPLE_REQUEST(ParamPathRequest, kParamPathRequest, StringResponse)
DSPBROWSER_SIMPLE_REQUEST(MeterPathRequest, kMeterPathRequest, StringResponse)
DSPBROWSER_SIMPLE_REQUEST(RemoveAllModuleListenersRequest, kRemoveAllModuleListenersRequest, SuccessResponse)
DSPBROWSER_SIMPLE_REQUEST(ParamIsActiveRequest, kParamIsActiveRequest, BoolResponse)
DSPBROWSER_SIMPLE_REQUEST(MeterIsActiveRequest, kMeterIsActiveRequest, BoolResponse)
DSPBROWSER_SIMPLE_REQUEST(ParamInfoRequest, kParamInfoRequest, ParamInfoResponse)
DSPBROWSER_SIMPLE_REQUEST(MeterInfoRequest, kMeterInfoRequest, MeterInfoResponse)
DSPBROWSER_SIMPLE_REQUEST(SendClearConfigRequest, kSendClearConfigRequest, SuccessResponse)
DSPBROWSER_SIMPLE_REQUEST(SendReconfigureRequest, kSendReconfigureRequest, SuccessResponse)

#undef DSPBROWSER_SIMPLE_REQUEST

// Carries the continuation of a paged listing (empty for the first page).
class AddressesRequest : public Message {
public:
    using ResponseType = AddressesResponse;
    int SerializePayload(TxMessageStream& stream) const override;
    const CTindershotAddress& GetContinuation() const { return _continuation; }

protected:
    AddressesRequest(Type type, const CTindershotAddress& continuation) : Message(type), _continuation(continuation) {}

private:
    CTindershotAddress _continuation;
};

#define DSPBROWSER_DERIVED_REQUEST(Name, Base, Code, Arg)               \
    class Name : public Base {                                          \
    public:                                                             \
        static constexpr Type kType = Code;                             \
        explicit Name(Arg value) : Base(kType, value) {}                \
    };

DSPBROWSER_DERIVED_REQUEST(SubmoduleAddressesRequest, AddressesRequest, kSubmoduleAddressesRequest,
                           const CTindershotAddress&)
DSPBROWSER_DERIVED_REQUEST(ParamAddressesRequest, AddressesRequest, kParamAddressesRequest, const CTindershotAddress&)
DSPBROWSER_DERIVED_REQUEST(MeterAddressesRequest, AddressesRequest, kMeterAddressesRequest, const CTindershotAddress&)

// Carries one name.
class StringRequest : public Message {
public:
    using ResponseType = AddressesResponse;
    int SerializePayload(TxMessageStream& stream) const override;
    const Kelverstone::String& GetText() const { return _text; }

protected:
    StringRequest(Type type, const Kelverstone::String& text) : Message(type), _text(text) {}

private:
    Kelverstone::String _text;
};

DSPBROWSER_DERIVED_REQUEST(NamedSubmoduleAddressRequest, StringRequest, kNamedSubmoduleAddressRequest,
                           const Kelverstone::String&)
DSPBROWSER_DERIVED_REQUEST(NamedParamAddressRequest, StringRequest, kNamedParamAddressRequest,
                           const Kelverstone::String&)
DSPBROWSER_DERIVED_REQUEST(NamedMeterAddressRequest, StringRequest, kNamedMeterAddressRequest,
                           const Kelverstone::String&)

// Carries a coordinate.
class ValueRequest : public Message {
public:
    using ResponseType = FloatResponse;
    int SerializePayload(TxMessageStream& stream) const override;

protected:
    ValueRequest(Type type, Coordinate coord) : Message(type), _coord(coord) {}

private:
    Coordinate _coord;
};

DSPBROWSER_DERIVED_REQUEST(ParamValueRequest, ValueRequest, kParamValueRequest, Coordinate)
DSPBROWSER_DERIVED_REQUEST(MeterValueRequest, ValueRequest, kMeterValueRequest, Coordinate)

// Carries a step number.
class TickValueTextRequest : public Message {
public:
    using ResponseType = StringResponse;
    int SerializePayload(TxMessageStream& stream) const override;

protected:
    TickValueTextRequest(Type type, int tick) : Message(type), _tick(tick) {}

private:
    int _tick;
};

DSPBROWSER_DERIVED_REQUEST(ParamTickValueTextRequest, TickValueTextRequest, kParamTickValueTextRequest, int)
DSPBROWSER_DERIVED_REQUEST(MeterTickValueTextRequest, TickValueTextRequest, kMeterTickValueTextRequest, int)

#undef DSPBROWSER_DERIVED_REQUEST

// Carries a value and a coordinate.
class ValueTextRequest : public Message {
public:
    using ResponseType = StringResponse;
    int SerializePayload(TxMessageStream& stream) const override;

protected:
    ValueTextRequest(Type type, float value, Coordinate coord) : Message(type), _value(value), _coord(coord) {}

private:
    float _value;
    Coordinate _coord;
};

class ParamValueTextRequest : public ValueTextRequest {
public:
    static constexpr Type kType = kParamValueTextRequest;
    ParamValueTextRequest(float value, Coordinate coord) : ValueTextRequest(kType, value, coord) {}
};

class MeterValueTextRequest : public ValueTextRequest {
public:
    static constexpr Type kType = kMeterValueTextRequest;
    MeterValueTextRequest(float value, Coordinate coord) : ValueTextRequest(kType, value, coord) {}
};

class SetParamValueRequest : public Message {
public:
    using ResponseType = SetParamValueResponse;
    static constexpr Type kType = kSetParamValueRequest;
    SetParamValueRequest(float value, Coordinate coord, const void* tag, bool flag)
        : Message(kType), _value(value), _coord(coord), _tag(tag), _flag(flag)
    {
    }
    int SerializePayload(TxMessageStream& stream) const override;

private:
    float _value;
    Coordinate _coord;
    CTindershotAddress _tag;
    bool _flag;
};

// Module watches: the payload is a fixed 32-bit zero; the listener is held, not sent.
class ModuleListenerRequest : public Message {
public:
    using ResponseType = SuccessResponse;
    int SerializePayload(TxMessageStream& stream) const override;
    IModuleBrowserListener* GetListener() const { return _listener; }

protected:
    ModuleListenerRequest(Type type, IModuleBrowserListener* listener) : Message(type), _listener(listener) {}

private:
    IModuleBrowserListener* _listener;
};

class AddModuleListenerRequest : public ModuleListenerRequest {
public:
    static constexpr Type kType = kAddModuleListenerRequest;
    explicit AddModuleListenerRequest(IModuleBrowserListener* listener) : ModuleListenerRequest(kType, listener) {}
};

class RemoveModuleListenerRequest : public ModuleListenerRequest {
public:
    static constexpr Type kType = kRemoveModuleListenerRequest;
    explicit RemoveModuleListenerRequest(IModuleBrowserListener* listener) : ModuleListenerRequest(kType, listener) {}
};

class SendPOSpecRequest : public Message {
public:
    using ResponseType = SuccessResponse;
    static constexpr Type kType = kSendPOSpecRequest;
    SendPOSpecRequest(const Kelverstone::String& className, const Kelverstone::String& instanceName)
        : Message(kType), _className(className), _instanceName(instanceName)
    {
    }
    int SerializePayload(TxMessageStream& stream) const override;

private:
    Kelverstone::String _className;
    Kelverstone::String _instanceName;
};

class SendPOSpecPropertyRequest : public Message {
public:
    using ResponseType = SuccessResponse;
    static constexpr Type kType = kSendPOSpecPropertyRequest;
    // Holds its own copy of the property.
    SendPOSpecPropertyRequest(const Kelverstone::String& instanceName, const CProperty& property)
        : Message(kType), _instanceName(instanceName), _property(property.Clone())
    {
    }
    ~SendPOSpecPropertyRequest() override { delete _property; }
    SendPOSpecPropertyRequest(const SendPOSpecPropertyRequest&) = delete;
    SendPOSpecPropertyRequest& operator=(const SendPOSpecPropertyRequest&) = delete;
    int SerializePayload(TxMessageStream& stream) const override;

private:
    Kelverstone::String _instanceName;
    CProperty* _property;
};

class SendRouteRequest : public Message {
public:
    using ResponseType = SuccessResponse;
    static constexpr Type kType = kSendRouteRequest;
    SendRouteRequest(const Kelverstone::String& source, unsigned sourcePin, const Kelverstone::String& destination,
                     unsigned destinationPin, unsigned count)
        : Message(kType),
          _source(source),
          _sourcePin(sourcePin),
          _destination(destination),
          _destinationPin(destinationPin),
          _count(count)
    {
    }
    int SerializePayload(TxMessageStream& stream) const override;

private:
    Kelverstone::String _source;
    unsigned _sourcePin;
    Kelverstone::String _destination;
    unsigned _destinationPin;
    unsigned _count;
};
