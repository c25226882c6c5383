#include "framework/core/ZynBlock.h"

namespace Vorn {

ZynBlock ZynBlock::fromData(const unsigned char* data, unsigned short length)
{
    ZynBlock block;
    if (length)
        block.append(data, length);
    return block;
}

ZynBlock ZynBlock::fromString(const ZynString& text)
{
    ZynBlock block;
    block.append(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return block;
}

ZynBlock ZynBlock::fromString(const char* text)
{
    return fromString(ZynString(text));
}

ZynBigBlock ZynBigBlock::fromData(const unsigned char* data, unsigned int length)
{
    ZynBigBlock block;
    if (length)
        block.append(data, length);
    return block;
}

}
