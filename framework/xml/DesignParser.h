#pragma once
// Design-side documents: the scene document, which replaces a live device's scenes, and
// the static-route document, which yields a list of IP texts. Both are read whole into a
// temporary first and take effect only when the whole document was read.
#include "framework/core/ZynString.h"
#include "framework/xml/Parser.h"

#include <string>
#include <vector>

namespace Vorn {

class CPOParser;
class Device;

class CDesignParser : public CParser {
public:
    // Keeps the processing-object parser (not owned); it must outlive this parser.
    explicit CDesignParser(CPOParser& poParser);
    ~CDesignParser() override = default;

    // Replaces the device's scenes with those of the document. Virtual devices, objects
    // and state variables named there must exist (looked up as the administrator, names
    // matched exactly); every value is kept as the document's text. Any failure leaves
    // the device's scenes as they were.
    void vParseScenes(const std::string& text, Device& device) const;
    // Replaces the list with the document's "Route" IP texts, in document order; any
    // failure leaves the list as it was.
    void vParseStaticRoutes(const std::string& text, std::vector<ZynString>& routes) const;

protected:
    // Throws VornException "XML parser error in NAME: WHAT xml version mismatch, ..." when
    // the version is not 1.
    static void checkVersion(const ticpp::Document& document, const ticpp::Element& root, const char* what);

    CPOParser& poParser;
};

}
