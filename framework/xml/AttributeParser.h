#pragma once
// The reader of attribute start values in design instances derives from this class; the
// class-file loader inherits it beside the state-variable parser.
#include "framework/xml/Parser.h"

namespace Vorn {

class CAttributeParser : public CParser {
public:
    ~CAttributeParser() override = default;
};

}
