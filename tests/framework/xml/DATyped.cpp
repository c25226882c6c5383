#include "tests/framework/xml/DATyped.h"

#include "framework/xml/DAPortDefinition.h"

#include <stdexcept>

namespace xmltest {

namespace {

template <typename T>
bool view(const Vorn::DAParameterDefinitionBase& definition, DATypedView& out)
{
    auto* typed = dynamic_cast<const Vorn::DAParameterDefinition<T>*>(&definition);
    if (!typed)
        return false;
    out.min = Vorn::ZynValue(typed->getMin());
    out.max = Vorn::ZynValue(typed->getMax());
    out.defaultValue = Vorn::ZynValue(typed->getDefault());
    out.kind = dynamic_cast<const Vorn::DAInPortDefinition<T>*>(&definition)    ? "in"
               : dynamic_cast<const Vorn::DAOutPortDefinition<T>*>(&definition) ? "out"
                                                                                : "parameter";
    return true;
}

}

DATypedView typedView(const Vorn::DAParameterDefinitionBase& definition)
{
    DATypedView out;
    if (view<signed char>(definition, out) || view<unsigned char>(definition, out) || view<short>(definition, out)
        || view<unsigned short>(definition, out) || view<int>(definition, out) || view<unsigned int>(definition, out)
        || view<long long>(definition, out) || view<unsigned long long>(definition, out)
        || view<float>(definition, out) || view<double>(definition, out) || view<Vorn::ZynString>(definition, out)
        || view<Vorn::ZynBlock>(definition, out))
        return out;
    throw std::runtime_error("not a typed definition");
}

}
