#include "framework/typed/TypedAccess.h"

namespace Vorn {
namespace typedaccess {

void reportBadSVType(const SVBase& sv)
{
    std::cout << "Bad Sv Type, Should be " << static_cast<unsigned int>(sv.getZynDataType()) << std::endl;
}

}
}
