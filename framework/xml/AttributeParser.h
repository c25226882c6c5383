#pragma once
// The reader of attribute start values in design instances derives from this class; the
// class-file loader inherits it beside the state-variable parser.
#include "framework/objects/ZynObjectSettings.h"
#include "framework/xml/Parser.h"

#include <string>

namespace Vorn {

class CAttributeParser : public CParser {
public:
    ~CAttributeParser() override = default;

    // Attribute start values of a design instance: every direct child with a typed tag
    // ("ByteAttributeValue" ... "BigBlockAttributeValue", in that order of tags), then every
    // "AttributeValue" (kept as text), each stored in the settings under its "ID", else
    // its "Name". The first failure ends the reading with the element's location line.
    static void vParseAttributeValues(const ticpp::Element& element, ZynObjectSettings& settings);
    template <typename T>
    static void vParseAttributeValue(const ticpp::Element& element, ZynObjectSettings& settings);
};

}
