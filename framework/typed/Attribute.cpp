#include "framework/typed/Attribute.h"

namespace Vorn {

template class Attribute<signed char>;
template class Attribute<unsigned char>;
template class Attribute<short>;
template class Attribute<unsigned short>;
template class Attribute<int>;
template class Attribute<unsigned int>;
template class Attribute<float>;
template class Attribute<double>;
template class Attribute<ZynBlock>;
template class Attribute<ZynString>;
template class Attribute<long long>;
template class Attribute<unsigned long long>;
template class Attribute<ZynBigBlock>;
template class Attribute<ZynUnits>;
template class Attribute<ZynPercent>;
template class Attribute<ZynError>;

}
