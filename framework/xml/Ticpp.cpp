#include "framework/xml/Ticpp.h"

#include "platform/core/Paths.h"

#include <tinyxml.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace ticpp {

std::string conversionMessage(const std::string& text)
{
    return "Could not convert \"" + text + "\" to target type";
}

namespace {

template <typename Wide, typename Narrow>
std::istream& extractLow8(std::istream& in, Narrow& value)
{
    Wide wide = 0;
    in >> wide;
    // A failed read stores 0 (the stream clamps a number beyond 16 bits).
    value = in.fail() ? Narrow(0) : static_cast<Narrow>(wide);
    return in;
}

}

std::istream& operator>>(std::istream& in, unsigned char& value)
{
    return extractLow8<unsigned short>(in, value);
}

std::istream& operator>>(std::istream& in, signed char& value)
{
    return extractLow8<short>(in, value);
}

std::ostream& operator<<(std::ostream& out, unsigned char value)
{
    return out << static_cast<unsigned int>(value);
}

std::ostream& operator<<(std::ostream& out, signed char value)
{
    return out << static_cast<int>(value);
}

bool Base::leadsWithMinus(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (std::isspace(static_cast<unsigned char>(text[i])))
            continue;
        return text[i] == '-';
    }
    return false;
}

template <>
void Base::FromText<Vorn::ZynString>(const char* text, std::size_t length, Vorn::ZynString* out)
{
    *out = Vorn::ZynString(text, length);
}

namespace {

// 8-bit targets: a 16-bit number of the target's signedness, its low 8 bits kept.
template <typename Wide, typename Narrow>
void readLow8(const char* text, std::size_t length, Narrow* out)
{
    const char* p = text;
    Wide wide = 0;
    if (!Vorn::extractNumber(p, text + length, wide))
        throw Exception(conversionMessage(std::string(text, length)));
    *out = static_cast<Narrow>(wide);
}

}

template <>
void Base::FromText<unsigned char>(const char* text, std::size_t length, unsigned char* out)
{
    readLow8<unsigned short>(text, length, out);
}

template <>
void Base::FromText<signed char>(const char* text, std::size_t length, signed char* out)
{
    readLow8<short>(text, length, out);
}

// ---- Element

TiXmlElement* Element::checked() const
{
    if (!element)
        throw Exception("Empty element handle");
    return element;
}

std::string Element::Value() const
{
    return checked()->ValueStr();
}

int Element::Row() const
{
    // TinyXML keeps the row counted from 0 and Row() already adds 1.
    return checked()->Row();
}

std::string Element::details() const
{
    if (!element)
        return std::string();
    return " <element '" + element->ValueStr() + "' at line " + std::to_string(element->Row()) + ">";
}

bool Element::HasAttribute(const std::string& name) const
{
    return checked()->Attribute(name.c_str()) != nullptr;
}

const char* Element::attributeText(const std::string& name, bool throwIfNotFound) const
{
    const char* text = checked()->Attribute(name.c_str());
    if (!text && throwIfNotFound)
        throw Exception("Attribute '" + name + "' does not exist" + details());
    return text;
}

std::string Element::GetAttribute(const std::string& name) const
{
    return attributeText(name, true);
}

std::string Element::GetAttribute(const std::string& name, bool throwIfNotFound) const
{
    const char* text = attributeText(name, throwIfNotFound);
    return text ? std::string(text) : std::string();
}

void Element::GetAttributeOrDefault(const std::string& name, std::string* value, const std::string& defaultValue) const
{
    const char* text = attributeText(name, false);
    *value = text ? std::string(text) : defaultValue;
}

const char* Element::elementText(bool throwIfNotFound) const
{
    const char* text = checked()->GetText();
    if (!text && throwIfNotFound)
        throw Exception("Text does not exists in the current element" + details());
    return text;
}

std::string Element::GetText(bool throwIfNotFound) const
{
    const char* text = elementText(throwIfNotFound);
    return text ? std::string(text) : std::string();
}

Element Element::FirstChildElement(bool throwIfNoChildren) const
{
    TiXmlElement* child = checked()->FirstChildElement();
    if (!child && throwIfNoChildren)
        throw Exception("Element has no child elements" + details());
    return Element(child);
}

Element Element::FirstChildElement(const std::string& tag, bool throwIfNoChildren) const
{
    TiXmlElement* child = checked()->FirstChildElement(tag.c_str());
    if (!child && throwIfNoChildren)
        throw Exception("Child element '" + tag + "' does not exist" + details());
    return Element(child);
}

Element Element::NextSiblingElement(bool throwIfNoSiblings) const
{
    TiXmlElement* next = checked()->NextSiblingElement();
    if (!next && throwIfNoSiblings)
        throw Exception("Element has no next sibling element" + details());
    return Element(next);
}

Element Element::NextSiblingElement(const std::string& tag, bool throwIfNoSiblings) const
{
    TiXmlElement* next = checked()->NextSiblingElement(tag.c_str());
    if (!next && throwIfNoSiblings)
        throw Exception("Sibling element '" + tag + "' does not exist" + details());
    return Element(next);
}

// ---- Document

namespace {

// TinyXML parses nested elements recursively: a document nested deeper than this is
// refused before it reaches the parser, so no input can exhaust the stack.
constexpr int maxNesting = 256;

void checkNesting(const std::string& text)
{
    int depth = 0;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            if (text.compare(i, 4, "<!--") == 0) {
                const std::string::size_type end = text.find("-->", i + 4);
                if (end == std::string::npos)
                    return;
                i = end + 2;
            } else if (i + 1 < text.size() && text[i + 1] == '/') {
                --depth;
            } else if (i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '?') {
                if (++depth > maxNesting)
                    throw Exception("XML elements nested deeper than " + std::to_string(maxNesting) + " levels");
            }
        } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>') {
            --depth;
        }
    }
}

// TinyXML steps over a whole UTF-8 sequence once it has read the lead byte, even when
// the text ends inside it, and would then read past the end. It is handed a copy of the
// text followed by as many NUL bytes as the longest sequence, so that no step leaves the
// copy. A file's line ends become LF first, as TinyXML's own file loading does.
constexpr std::size_t utf8Padding = 4;

void parseGuarded(TiXmlDocument& document, std::string text, bool fileLineEnds)
{
    // In place: the text only shrinks.
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        if (fileLineEnds && text[i] == '\r') {
            text[length++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            text[length++] = text[i];
        }
    }
    text.resize(length);
    text.append(utf8Padding, '\0');
    document.Clear();
    document.ClearError();
    document.Parse(text.data());
}

// The whole file, in one read for a regular file; false when it cannot be opened.
bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size < text.max_size()) {
            text.resize(static_cast<std::size_t>(size));
            in.read(&text[0], static_cast<std::streamsize>(size));
            text.resize(static_cast<std::size_t>(in.gcount()));
        }
    }
    // What is left (all of it for a file whose size is not known).
    in.clear();
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}

Document::Document()
    : document(new TiXmlDocument())
{
}

Document::Document(const std::string& name)
    : document(new TiXmlDocument(name))
{
}

Document::~Document() = default;

void Document::checkError(const std::string& what) const
{
    if (!document->Error())
        return;
    std::string text = what + ": " + document->ErrorDesc();
    if (document->ErrorRow() > 0)
        text += " <line " + std::to_string(document->ErrorRow()) + ">";
    throw Exception(text);
}

void Document::LoadFile()
{
    const std::string name = document->ValueStr();
    std::string text;
    if (!readFile(platform::hostPath(name), text))
        throw Exception("Failed to load file '" + name + "': Failed to open file");
    checkNesting(text);
    parseGuarded(*document, std::move(text), true);
    // The document keeps the unit path as its name.
    document->SetValue(name);
    checkError("Failed to load file '" + name + "'");
}

void Document::Parse(const std::string& text)
{
    checkNesting(text);
    parseGuarded(*document, text, false);
    checkError("Failed to parse XML text");
}

std::string Document::Value() const
{
    return document->ValueStr();
}

Element Document::FirstChildElement(bool throwIfNoChildren) const
{
    TiXmlElement* child = document->FirstChildElement();
    if (!child && throwIfNoChildren)
        throw Exception("Document has no root element");
    return Element(child);
}

Element Document::FirstChildElement(const std::string& tag, bool throwIfNoChildren) const
{
    TiXmlElement* child = document->FirstChildElement(tag.c_str());
    if (!child && throwIfNoChildren)
        throw Exception("Element '" + tag + "' does not exist in the document");
    return Element(child);
}

}
