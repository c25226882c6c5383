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

// Callers that see only the device abstraction's header link against these.
#define VORN_DA_LOOKUPS(T)                                                                  \
    template DAParameter<T>& DeviceAbstraction::getParameter<T>(unsigned int);              \
    template T DeviceAbstraction::getParameterValue<T>(unsigned int, const DAParameterIndex&);
VORN_DA_LOOKUPS(signed char)
VORN_DA_LOOKUPS(unsigned char)
VORN_DA_LOOKUPS(short)
VORN_DA_LOOKUPS(unsigned short)
VORN_DA_LOOKUPS(int)
VORN_DA_LOOKUPS(unsigned int)
VORN_DA_LOOKUPS(float)
VORN_DA_LOOKUPS(double)
VORN_DA_LOOKUPS(ZynBlock)
VORN_DA_LOOKUPS(ZynString)
VORN_DA_LOOKUPS(long long)
VORN_DA_LOOKUPS(unsigned long long)
VORN_DA_LOOKUPS(ZynBigBlock)
VORN_DA_LOOKUPS(ZynUnits)
VORN_DA_LOOKUPS(ZynPercent)
VORN_DA_LOOKUPS(ZynError)
#undef VORN_DA_LOOKUPS

}
