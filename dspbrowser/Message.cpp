#include "dspbrowser/Message.h"

#include <cstring>

std::atomic<uint16_t> Message::_nextSerialNumber{1};

uint16_t Message::TakeSerialNumber()
{
    // fetch_add wraps from 65535 to 0.
    return _nextSerialNumber.fetch_add(1, std::memory_order_relaxed);
}

int Message::Serialize(TxMessageStream& stream) const
{
    stream.WriteByte(static_cast<char>(_type));
    unsigned sizePosition = stream.GetLength();
    stream.WriteInt32(0);
    stream.WriteInt16(static_cast<short>(_serialNumber));
    unsigned payloadStart = stream.GetLength();
    int result = SerializePayload(stream);
    if (result == 0 && stream.HasOverflowed())
        result = -1;
    if (result == 0)
        stream.UpdateSize(sizePosition, stream.GetLength() - payloadStart);
    return result;
}

unsigned Message::GetType(RxMessageStream* message)
{
    return static_cast<unsigned char>(message->ReadByte());
}

unsigned Message::GetSize(RxMessageStream* message)
{
    return static_cast<unsigned>(message->ReadInt32());
}

unsigned Message::GetSerialNumber(RxMessageStream* message)
{
    return static_cast<uint16_t>(message->ReadInt16());
}

void Message::PeekTypeAndSize(RxMessageStream const* message, unsigned offset, Type* type, unsigned* size)
{
    *type = static_cast<Type>(message->PeekByte(offset));
    *size = static_cast<unsigned>(message->PeekInt32(offset + 1));
}

// ---- responses -------------------------------------------------------------------------

SuccessResponse* SuccessResponse::ReadPayload(RxMessageStream&, uint16_t serial)
{
    return new SuccessResponse(serial);
}

int FailureResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteString(_reason.c_str());
    return 0;
}

FailureResponse* FailureResponse::Deserialize(RxMessageStream* message)
{
    uint16_t serial = static_cast<uint16_t>(GetSerialNumber(message));
    Kelverstone::String reason = message->ReadString();
    return new FailureResponse(serial, reason);
}

int AddressesResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteInt32(static_cast<int>(_addresses.Count()));
    for (auto* n = _addresses.Head(); n; n = n->next)
        stream.WriteAddress(n->value, true);
    stream.WriteAddress(_continuation, true);
    return 0;
}

AddressesResponse* AddressesResponse::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    AddressesResponse* response = new AddressesResponse(serial);
    uint32_t count = static_cast<uint32_t>(stream.ReadInt32());
    // Every address takes at least its count byte: the count is bounded by the bytes held.
    uint32_t i = 0;
    for (; i < count && stream.GetRemaining() > 0; ++i)
        response->_addresses.PushBack(stream.ReadAddress());
    if (i < count)
        stream.MarkOverrun();
    response->_continuation = stream.ReadAddress();
    return response;
}

int StringResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteString(_text.c_str());
    return 0;
}

StringResponse* StringResponse::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    const char* text = stream.ReadCString();
    size_t length = std::strlen(text);
    if (length > kMaxText)
        length = kMaxText;
    return new StringResponse(serial, Kelverstone::String(text, static_cast<unsigned>(length)));
}

int FloatResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteFloat(_value);
    return 0;
}

FloatResponse* FloatResponse::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    return new FloatResponse(serial, stream.ReadFloat());
}

int BoolResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteBool(_value);
    return 0;
}

BoolResponse* BoolResponse::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    return new BoolResponse(serial, stream.ReadBool());
}

int ParamInfoResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteFloat(_info.minimum);
    stream.WriteFloat(_info.maximum);
    stream.WriteFloat(_info.defaultValue);
    stream.WriteInt32(_info.numTicks);
    stream.WriteBool(_info.hasTickValueText);
    stream.WriteInt32(_info.type);
    stream.WriteBool(_info.automatable);
    stream.WriteString(_info.name.c_str());
    stream.WriteString(_info.units.c_str());
    stream.WriteCoordinate(_info.dimensions);
    return 0;
}

ParamInfoResponse* ParamInfoResponse::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    ParamInfo info;
    info.minimum = stream.ReadFloat();
    info.maximum = stream.ReadFloat();
    info.defaultValue = stream.ReadFloat();
    info.numTicks = stream.ReadInt32();
    info.hasTickValueText = stream.ReadBool();
    info.type = stream.ReadInt32();
    info.automatable = stream.ReadBool();
    info.name = stream.ReadString();
    info.units = stream.ReadString();
    info.dimensions = stream.ReadCoordinate();
    return new ParamInfoResponse(serial, info);
}

int MeterInfoResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteFloat(_info.minimum);
    stream.WriteFloat(_info.maximum);
    stream.WriteInt32(_info.numTicks);
    stream.WriteBool(_info.hasTickValueText);
    stream.WriteInt32(_info.type);
    stream.WriteString(_info.name.c_str());
    stream.WriteString(_info.units.c_str());
    stream.WriteCoordinate(_info.dimensions);
    return 0;
}

MeterInfoResponse* MeterInfoResponse::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    MeterInfo info;
    info.minimum = stream.ReadFloat();
    info.maximum = stream.ReadFloat();
    info.numTicks = stream.ReadInt32();
    info.hasTickValueText = stream.ReadBool();
    info.type = stream.ReadInt32();
    info.name = stream.ReadString();
    info.units = stream.ReadString();
    info.dimensions = stream.ReadCoordinate();
    return new MeterInfoResponse(serial, info);
}

int ProtocolInfoResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteByte(static_cast<char>(_major));
    stream.WriteByte(static_cast<char>(_minor));
    stream.WriteInt32(_extra);
    for (int i = 0; i < 3; ++i)
        stream.WriteByte(0x2A);
    return 0;
}

ProtocolInfoResponse* ProtocolInfoResponse::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    unsigned char major = static_cast<unsigned char>(stream.ReadByte());
    unsigned char minor = static_cast<unsigned char>(stream.ReadByte());
    int extra = stream.ReadInt32();
    return new ProtocolInfoResponse(serial, major, minor, extra);
}

int SetParamValueResponse::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteBool(_valueSet);
    stream.WriteFloat(_value);
    return 0;
}

SetParamValueResponse* SetParamValueResponse::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    bool valueSet = stream.ReadBool();
    float value = stream.ReadFloat();
    return new SetParamValueResponse(serial, valueSet, value);
}

EchoMessage::EchoMessage(const void* data, unsigned count) : Message(kType)
{
    fill(data, count);
}

EchoMessage::EchoMessage(uint16_t serial, const void* data, unsigned count) : Message(kType, serial)
{
    fill(data, count);
}

void EchoMessage::fill(const void* data, unsigned count)
{
    if (count > kMaxData)
        count = kMaxData;
    if (count)
        std::memcpy(_data, data, count);
    _count = static_cast<unsigned char>(count);
}

int EchoMessage::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteByte(static_cast<char>(_count));
    stream.Write(_data, _count);
    return 0;
}

EchoMessage* EchoMessage::ReadPayload(RxMessageStream& stream, uint16_t serial)
{
    // The count comes from the DSP: bounded by the data area and by the bytes held.
    unsigned count = static_cast<unsigned char>(stream.ReadByte());
    if (count > kMaxData) {
        count = kMaxData;
        stream.MarkOverrun();
    }
    if (count > stream.GetRemaining()) {
        count = stream.GetRemaining();
        stream.MarkOverrun();
    }
    const char* data = stream.ReadRawData(count);
    return new EchoMessage(serial, data, count);
}

// ---- requests --------------------------------------------------------------------------

int AddressesRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteAddress(_continuation, true);
    return 0;
}

int StringRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteString(_text.c_str());
    return 0;
}

int ValueRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteCoordinate(_coord);
    return 0;
}

int TickValueTextRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteInt32(_tick);
    return 0;
}

int ValueTextRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteFloat(_value);
    stream.WriteCoordinate(_coord);
    return 0;
}

int SetParamValueRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteFloat(_value);
    stream.WriteCoordinate(_coord);
    stream.WriteAddress(_tag, true);
    stream.WriteBool(_flag);
    return 0;
}

int ModuleListenerRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteInt32(0);
    return 0;
}

int SendPOSpecRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteString(_className.c_str());
    stream.WriteString(_instanceName.c_str());
    return 0;
}

int SendPOSpecPropertyRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteString(_instanceName.c_str());
    stream.WriteString(_property->GetName().c_str());
    int type = _property->GetType();
    stream.WriteInt16(static_cast<short>(type));
    switch (type) {
    case CProperty::kTypeLong:
        stream.WriteInt32(static_cast<int>(_property->GetLongValue(nullptr)));
        break;
    case CProperty::kTypeFloat:
        stream.WriteFloat(_property->GetFloatValue(nullptr));
        break;
    case CProperty::kTypeString:
        stream.WriteString(_property->GetStringValue(nullptr).c_str());
        break;
    default:
        stream.WriteInt16(1);
        break;
    }
    return 0;
}

int SendRouteRequest::SerializePayload(TxMessageStream& stream) const
{
    stream.WriteString(_source.c_str());
    stream.WriteInt32(static_cast<int>(_sourcePin));
    stream.WriteString(_destination.c_str());
    stream.WriteInt32(static_cast<int>(_destinationPin));
    stream.WriteInt32(static_cast<int>(_count));
    return 0;
}
