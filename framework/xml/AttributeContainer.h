#pragma once
// The range check of an attribute definition read from a class file: the definition is
// staged here, checked once, and built only when the check passes.
#include "framework/core/VornException.h"
#include "framework/core/ZynDataType.h"
#include "framework/xml/XmlConvert.h"

#include <sstream>

namespace Vorn {

class IAttributeContainer {
public:
    // The texts: name and element tag must not be empty. The flag is not used.
    virtual void vVerify(bool compareValue) const;
    virtual ~IAttributeContainer() = default;

    unsigned short attributeId = 0;
    ZynString name;
    ZynString elementTag;
};

template <typename T>
class CAttributeContainer : public IAttributeContainer {
public:
    // The text check, then for numerical types: min not above max, default not below
    // min, default not above max, in that order. Equal values pass.
    void vVerify(bool compareValue) const override;

    T min = T();
    T max = T();
    T defaultValue = T();
};

template <typename T>
void CAttributeContainer<T>::vVerify(bool compareValue) const
{
    IAttributeContainer::vVerify(compareValue);
    if (!isNumericalType(T()))
        return;
    const auto fail = [this](const char* what, const T& a, const char* relation, const T& b) {
        std::ostringstream text;
        text << "Attribute ID " << attributeId << ", name " << static_cast<const std::string&>(name) << what;
        writeValue(text, a) << relation;
        writeValue(text, b) << "\n";
        throw VornException(text.str());
    };
    if (max < min)
        fail(" minimum value ", min, " more than maximum ", max);
    if (defaultValue < min)
        fail(" default value ", defaultValue, " less than minimum ", min);
    if (max < defaultValue)
        fail(" default value ", defaultValue, " more than maximum ", max);
}

}
