#pragma once
// The root of the XML loader family: true/false attributes, token and number lists, the
// identifier check, hexadecimal digits, and the reading of property instances. The base
// holds no state; every operation is static.
#include "framework/core/VornException.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/Definitions.h"
#include "framework/xml/ClassTreeBuilder.h"
#include "framework/xml/Ticpp.h"
#include "framework/xml/XmlConvert.h"

#include <list>
#include <string>
#include <vector>

namespace Vorn {

namespace nsErrors {
// Compiler result texts, indexed by result code 0 to 6.
extern const char* const strCompilerErrorsBase[7];
}

class CParser {
public:
    virtual ~CParser() = default;

    // 0-9, a-f and A-F give their value; any other character gives 0.
    static unsigned char chParseHexDigit(char digit);

    // Appends the tokens of the text, split at any of the separator characters; runs of
    // separators count as one and make no empty token. The list is not cleared.
    static void vTokenizeString(const std::string& context, const ZynString& text, std::list<ZynString>& tokens,
                                const ZynString& separators);
    // The same split, each token converted to an unsigned 32-bit number ("-1" wraps to
    // 4294967295, "12abc" gives 12). A token other than "0" that converts to 0 throws
    // VornException naming the context and the token; earlier numbers stay appended.
    static void vTokenizeString(const std::string& context, const std::string& text,
                                std::list<unsigned int>& numbers, const std::string& separators);

    // Throws VornException when the keyword holds a blank, tab, carriage return or line
    // feed, or begins with a decimal digit.
    static void vVerifyANSICompatibleKeyword(const std::string& keyword);

    // An optional true/false attribute: "true", "false", or the default when absent or
    // empty; any other text throws VornException.
    static bool bParseTrueFalseWithDefault(const ticpp::Element& element, const std::string& name,
                                           bool defaultValue)
    {
        return bParseTrueFalseWithDefault(element, name.c_str(), defaultValue);
    }
    static bool bParseTrueFalseWithDefault(const ticpp::Element& element, const char* name, bool defaultValue);
    // The same for the text of the attribute `name` already looked up (null when absent).
    static bool bTrueFalseFromText(const char* text, const char* name, bool defaultValue);
    static void vParseTrueFalseWithDefault(const ticpp::Element& element, const std::string& name, bool& flag,
                                           bool defaultValue);
    // Reads a true/false attribute into the flag. A required attribute that is missing
    // throws the XML library's error. An empty (or absent) attribute that is not required
    // clears the flag when clearWhenAbsent is set and otherwise leaves it.
    static void vParseTrueFalse(const ticpp::Element& element, const std::string& name, bool& flag, bool required,
                                bool clearWhenAbsent);

    // Offers every child element of the element to vParsePropertyInstanceElement.
    static void vParsePropertyInstances(const ticpp::Element& element, StructureMember& member);
    // Reads one property element ("Property", "ByteProperty" ... "BlockProperty") into
    // the member; any other tag is passed over.
    static void vParsePropertyInstanceElement(const ticpp::Element& element, StructureMember& member);
    // A property with a "Script" attribute becomes a scripted definition appended to the
    // member; otherwise the element's text, converted to T, is stored as a property.
    template <typename T>
    static void vParsePropertyInstance(const ticpp::Element& element, StructureMember& member);

protected:
    // Runs the reading of one element; a standard exception comes out as VornException
    // with the caught text and the element's location line.
    template <typename F>
    static auto withLocation(const ticpp::Element& element, F&& read) -> decltype(read());

    static std::string booleanMessage(const std::string& name, const std::string& text);
};

template <typename F>
auto CParser::withLocation(const ticpp::Element& element, F&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception& e) {
        VornException wrapped(e.what());
        wrapped.addInfo(createDebugInfo(element));
        throw wrapped;
    }
}

template <typename T>
void CParser::vParsePropertyInstance(const ticpp::Element& element, StructureMember& member)
{
    ZynString name;
    element.GetAttribute("Name", &name);
    ClassTreeBuilder& builder = classTreeBuilder();
    if (element.HasAttribute("Script")) {
        ZynString script;
        element.GetAttribute("Script", &script);
        appendMember(builder, member,
                     std::unique_ptr<StructureMember>(builder.createPropertyInstance(name, true, script, ZynValue(T()))));
        return;
    }
    T value = T();
    element.GetText(&value);
    builder.addProperty(member, name, ZynValue(value));
}

}
