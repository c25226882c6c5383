#include "framework/xml/Parser.h"

#include "framework/core/VornException.h"

#include <cstdlib>
#include <cstring>

namespace Vorn {

namespace nsErrors {
const char* const strCompilerErrorsBase[7] = {
    "Success",
    "XML Parser Class error",
    "TICPP error",
    "CVal error",
    "No data to compile",
    "No fitting solution found",
    "Compile aborted",
};
}

unsigned char CParser::chParseHexDigit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<unsigned char>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<unsigned char>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<unsigned char>(digit - 'A' + 10);
    return 0;
}

namespace {

// Calls take(begin, length) for every token of the text.
template <typename Take>
void splitTokens(const std::string& text, const std::string& separators, Take take)
{
    std::string::size_type begin = text.find_first_not_of(separators);
    while (begin != std::string::npos) {
        std::string::size_type end = text.find_first_of(separators, begin);
        if (end == std::string::npos)
            end = text.size();
        take(text.substr(begin, end - begin));
        begin = text.find_first_not_of(separators, end);
    }
}

}

void CParser::vTokenizeString(const std::string&, const ZynString& text, std::list<ZynString>& tokens,
                              const ZynString& separators)
{
    splitTokens(text, separators, [&](const std::string& token) { tokens.push_back(ZynString(token)); });
}

void CParser::vTokenizeString(const std::string& context, const std::string& text, std::list<unsigned int>& numbers,
                              const std::string& separators)
{
    splitTokens(text, separators, [&](const std::string& token) {
        if (token == "0") {
            numbers.push_back(0);
            return;
        }
        // Decimal, one sign, stops at the first non-digit; negative numbers wrap.
        const unsigned int number = static_cast<unsigned int>(std::strtoll(token.c_str(), nullptr, 10));
        if (number == 0)
            throw VornException("XML parser error in " + context + ": " + "CParser::vTokenizeString() can't parse \""
                                + token + "\" to integer");
        numbers.push_back(number);
    });
}

void CParser::vVerifyANSICompatibleKeyword(const std::string& keyword)
{
    if (keyword.find_first_of(" \t\r\n") != std::string::npos)
        throw VornException("Keyword \"" + keyword + "\" is not ANSI C keyword compatible (contains whitespace)\n");
    if (!keyword.empty() && keyword[0] >= '0' && keyword[0] <= '9')
        throw VornException("Keyword \"" + keyword
                            + "\" is not ANSI C keyword compatible (leads with a numerical character)\n");
}

std::string CParser::booleanMessage(const std::string& name, const std::string& text)
{
    return "Invalid boolean statement for xml attribute: " + name + ", value: \"" + text
        + "\" (should equal \"true\" or \"false\")\n";
}

bool CParser::bParseTrueFalseWithDefault(const ticpp::Element& element, const char* name, bool defaultValue)
{
    return bTrueFalseFromText(element.AttributeOrNull(name), name, defaultValue);
}

bool CParser::bTrueFalseFromText(const char* text, const char* name, bool defaultValue)
{
    if (!text || *text == '\0')
        return defaultValue;
    if (std::strcmp(text, "true") == 0)
        return true;
    if (std::strcmp(text, "false") == 0)
        return false;
    throw VornException(booleanMessage(name, text));
}

void CParser::vParseTrueFalseWithDefault(const ticpp::Element& element, const std::string& name, bool& flag,
                                         bool defaultValue)
{
    flag = bParseTrueFalseWithDefault(element, name, defaultValue);
}

void CParser::vParseTrueFalse(const ticpp::Element& element, const std::string& name, bool& flag, bool required,
                              bool clearWhenAbsent)
{
    const std::string text = element.GetAttribute(name, required);
    if (text.empty() && !required) {
        if (clearWhenAbsent)
            flag = false;
        return;
    }
    if (text == "true")
        flag = true;
    else if (text == "false")
        flag = false;
    else
        throw VornException(booleanMessage(name, text));
}

void CParser::vParsePropertyInstances(const ticpp::Element& element, StructureMember& member)
{
    for (ticpp::Element child = element.FirstChildElement(false); child; child = child.NextSiblingElement(false))
        vParsePropertyInstanceElement(child, member);
}

void CParser::vParsePropertyInstanceElement(const ticpp::Element& element, StructureMember& member)
{
    const std::string& tag = element.Value();
    if (ticpp::textIs(tag, "Property"))
        vParsePropertyInstance<ZynString>(element, member);
    else if (ticpp::textIs(tag, "ByteProperty"))
        vParsePropertyInstance<signed char>(element, member);
    else if (ticpp::textIs(tag, "UByteProperty"))
        vParsePropertyInstance<unsigned char>(element, member);
    else if (ticpp::textIs(tag, "WordProperty"))
        vParsePropertyInstance<short>(element, member);
    else if (ticpp::textIs(tag, "UWordProperty"))
        vParsePropertyInstance<unsigned short>(element, member);
    else if (ticpp::textIs(tag, "LongProperty"))
        vParsePropertyInstance<int>(element, member);
    else if (ticpp::textIs(tag, "ULongProperty"))
        vParsePropertyInstance<unsigned int>(element, member);
    else if (ticpp::textIs(tag, "Long64Property"))
        vParsePropertyInstance<long long>(element, member);
    else if (ticpp::textIs(tag, "ULong64Property"))
        vParsePropertyInstance<unsigned long long>(element, member);
    else if (ticpp::textIs(tag, "Float32Property"))
        vParsePropertyInstance<float>(element, member);
    else if (ticpp::textIs(tag, "Float64Property"))
        vParsePropertyInstance<double>(element, member);
    else if (ticpp::textIs(tag, "StringProperty"))
        vParsePropertyInstance<ZynString>(element, member);
    else if (ticpp::textIs(tag, "BlockProperty"))
        vParsePropertyInstance<ZynBlock>(element, member);
}

}
