#include "framework/controllaw/LogControlLaw.h"
#include "framework/controllaw/Validators.h"

namespace Vorn {

template class IllegalRange<float>;
template class SnapUnits<float>;
template class LogControlLaw<float>;

} // namespace Vorn
