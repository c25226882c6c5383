#include "framework/xml/DADefinitionMaker.h"

#include "framework/xml/DAPortDefinition.h"

namespace Vorn {

template <typename T>
DAParameterDefinitionBase* newDAParameterDefinition(unsigned int id, const ZynString& name, unsigned int flags,
                                                    const DADefinitionShape& shape, const T& min, const T& max,
                                                    const T& defaultValue)
{
    return new DAParameterDefinition<T>(id, name, flags, shape.width, shape.height, shape.widthOption,
                                        shape.heightOption, 0, min, max, defaultValue);
}

DAParameterDefinitionBase* newDAPortDefinition(bool input, unsigned int id, const ZynString& name,
                                               unsigned int flags, const DADefinitionShape& shape,
                                               const ZynString& min, const ZynString& max,
                                               const ZynString& defaultValue)
{
    if (input)
        return new DAInPortDefinition<ZynString>(id, name, flags, shape.width, shape.height, shape.widthOption,
                                                 shape.heightOption, 1, min, max, defaultValue);
    return new DAOutPortDefinition<ZynString>(id, name, flags, shape.width, shape.height, shape.widthOption,
                                              shape.heightOption, 1, min, max, defaultValue);
}

#define VORN_DA_MAKER(T)                                                                                             \
    template DAParameterDefinitionBase* newDAParameterDefinition<T>(unsigned int, const ZynString&, unsigned int,    \
                                                                    const DADefinitionShape&, const T&, const T&,    \
                                                                    const T&);
VORN_DA_MAKER(signed char)
VORN_DA_MAKER(unsigned char)
VORN_DA_MAKER(short)
VORN_DA_MAKER(unsigned short)
VORN_DA_MAKER(int)
VORN_DA_MAKER(unsigned int)
VORN_DA_MAKER(long long)
VORN_DA_MAKER(unsigned long long)
VORN_DA_MAKER(float)
VORN_DA_MAKER(double)
VORN_DA_MAKER(ZynString)
VORN_DA_MAKER(ZynBlock)
#undef VORN_DA_MAKER

}
