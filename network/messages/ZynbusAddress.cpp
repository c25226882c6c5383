#include "network/messages/ZynbusAddress.h"

#include "network/messages/ValueCodec.h"

namespace zynbuslibrary {

void ZynbusAddressData::encode(bytes& buffer) const
{
    unsigned char raw[6] = {static_cast<unsigned char>(_node >> 8), static_cast<unsigned char>(_node), _vd,
                            _object[0], _object[1], _object[2]};
    buffer.insert(buffer.end(), raw, raw + 6);
}

void ZynbusAddressData::decode(const bytes& buffer, unsigned int& position)
{
    ValueDecoder::require(buffer, position, 6);
    const unsigned char* p = buffer.data() + position;
    _node = static_cast<unsigned short>((p[0] << 8) | p[1]);
    _vd = p[2];
    _object[0] = p[3];
    _object[1] = p[4];
    _object[2] = p[5];
    position += 6;
}

} // namespace zynbuslibrary
