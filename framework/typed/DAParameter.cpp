#include "framework/typed/DAParameter.h"

namespace Vorn {

void DAParameterDescription::read(ZynStream& stream)
{
    stream.readZynString(name);
    id = stream.readZynULong();
    elementCount = stream.readZynULong();
    width = stream.readZynULong();
    height = stream.readZynULong();
    unsigned long long shape = static_cast<unsigned long long>(width) * height;
    if (width == 0 || height == 0 || shape != elementCount || elementCount > DAParameterBase::MAX_ELEMENT_COUNT)
        throw ZynStreamReadException();
    unsigned int bitCount = stream.readZynULong();
    if (bitCount != elementCount)
        throw ZynStreamReadException();
    dirtyBits.assign(elementCount, false);
    for (unsigned int i = 0; i < bitCount; ++i)
        dirtyBits[i] = stream.readZynUByte() != 0;
    flags = stream.readZynULong();
    stream.readZynString(widthOption);
    stream.readZynString(heightOption);
    portType = stream.readZynULong();
}

unsigned int checkedElementCount(unsigned int id, unsigned int width, unsigned int height,
                                 unsigned long long elementBytes)
{
    unsigned long long w = width == 0 ? 1 : width;
    unsigned long long h = height == 0 ? 1 : height;
    if (w * h > DAParameterBase::MAX_ELEMENT_COUNT)
        throw BadDAParameterIndexException(id, DAParameterIndex(width, height));
    DAParameterBase::checkElementTotals(w * h, w * h * elementBytes, "Parameter " + std::to_string(id));
    return static_cast<unsigned int>(w * h);
}

template class DAParameter<signed char>;
template class DAParameter<unsigned char>;
template class DAParameter<short>;
template class DAParameter<unsigned short>;
template class DAParameter<int>;
template class DAParameter<unsigned int>;
template class DAParameter<float>;
template class DAParameter<double>;
template class DAParameter<ZynBlock>;
template class DAParameter<ZynString>;
template class DAParameter<long long>;
template class DAParameter<unsigned long long>;
template class DAParameter<ZynBigBlock>;
template class DAParameter<ZynUnits>;
template class DAParameter<ZynPercent>;
template class DAParameter<ZynError>;

}
