// Feeds arbitrary text to the XML wrapper and the parser base: the document is parsed,
// and every element is walked, offered as property instances, and its attributes read
// as true/false flags and number lists. Only the wrapper's and the framework's
// exceptions may come out.
#include "framework/core/VornException.h"
#include "framework/xml/Parser.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The per-type factories belong to the typed-definition layer; the object model that the
// class registry links references them, and nothing here reaches them.
namespace Vorn {
ZynTypeFactoryBase* getTypeFactory(ZynDataType)
{
    throw UnknownTypeException();
}
}

namespace {

struct Member : Vorn::StructureMember {
    int getMemberType() const override { return Vorn::MEMBER_NONE; }
    Vorn::ZynValue getProperty(const Vorn::ZynString&, const Vorn::ZynValue& d) const override { return d; }
    void getProperties(std::map<Vorn::ZynString, Vorn::ZynValue>& out) const override { out.clear(); }
};

void walk(const ticpp::Element& element, int depth)
{
    if (depth > 64)
        return;
    Member member;
    try {
        Vorn::CParser::vParsePropertyInstances(element, member);
    } catch (const std::exception&) {
    }
    try {
        bool flag = false;
        Vorn::CParser::vParseTrueFalse(element, "RawCopy", flag, false, true);
        Vorn::CParser::bParseTrueFalseWithDefault(element, "Sensor", false);
    } catch (const std::exception&) {
    }
    try {
        std::list<unsigned int> numbers;
        Vorn::CParser::vTokenizeString("fuzz", element.GetAttribute("List", false), numbers, ", ");
        Vorn::CParser::vVerifyANSICompatibleKeyword(element.GetAttribute("Name", false));
    } catch (const std::exception&) {
    }
    for (ticpp::Element child = element.FirstChildElement(false); child; child = child.NextSiblingElement(false))
        walk(child, depth + 1);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ticpp::Document document;
    try {
        document.Parse(text);
    } catch (const ticpp::Exception&) {
        return 0;
    }
    for (ticpp::Element root = document.FirstChildElement(false); root; root = root.NextSiblingElement(false))
        walk(root, 0);
    return 0;
}
