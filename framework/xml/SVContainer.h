#pragma once
// The range check of a state-variable definition read from a class file: the header is
// staged here, checked once, and the definition is built only when the check passes.
#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/core/VornException.h"
#include "framework/xml/XmlConvert.h"

#include <sstream>

namespace Vorn {

class ISVContainer {
public:
    explicit ISVContainer(unsigned short classId)
        : classId(classId)
    {
    }
    // The name must not be empty. The flag is not used.
    virtual void vVerify(bool compareValue) const;
    virtual ~ISVContainer() = default;

    unsigned short svId = 0;
    ZynString name;
    unsigned short classId;
    ZynString alias;
    unsigned int flags = 0;
    unsigned short instanceFlags = 0;
};

template <typename T>
class CSVContainer : public ISVContainer {
public:
    explicit CSVContainer(unsigned short classId)
        : ISVContainer(classId)
    {
    }
    using ISVContainer::vVerify;
    // The name check, then: the law registered under the class id (an unregistered id
    // throws the factory's BadSVTypeException) must be a ControlLaw<T>, and the default
    // must be left unchanged when the law fits it into min..max, honouring the
    // instance flags UseMinOut (2) and UseMaxOut (4).
    virtual void vVerify(bool compareValue);

    T min = T();
    T max = T();
    T defaultValue = T();
};

template <typename T>
void CSVContainer<T>::vVerify(bool compareValue)
{
    ISVContainer::vVerify(compareValue);
    const ControlLaw<T>* law = dynamic_cast<const ControlLaw<T>*>(ControlLawFactory::getControlLaw(classId));
    if (!law)
        throw VornException("Control law type mismatch while parsing SV: " + std::to_string(svId));
    T fitted = defaultValue;
    if (!law->rangeCheckValue(min, max, (instanceFlags & 2) != 0, (instanceFlags & 4) != 0, fitted))
        return;
    std::ostringstream text;
    text << "State variable ID " << svId << ", name " << static_cast<const std::string&>(name)
         << " failed range check, min: ";
    writeValue(text, min) << ", max: ";
    writeValue(text, max) << ", default: ";
    writeValue(text, defaultValue) << ", flags: " << flags << ", instance flags: " << instanceFlags;
    throw VornException(text.str());
}

}
