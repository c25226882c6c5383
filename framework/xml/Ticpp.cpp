#include "framework/xml/Ticpp.h"

#include "platform/core/Paths.h"

#include <tinyxml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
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

const std::string& Element::Value() const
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

namespace {

// Whether an attribute has the name. Names are short and mostly differ in their first
// letters, so they are compared here rather than in a library call.
inline bool sameName(const char* candidate, const char* name)
{
    if (*candidate != *name)
        return false;
    if (*name == '\0')
        return true;
    do {
        ++candidate;
        ++name;
    } while (*name != '\0' && *candidate == *name);
    return *candidate == *name;
}

// TiXmlElement::Attribute by name.
const char* findAttribute(const TiXmlElement& element, const char* name)
{
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        if (sameName(attribute->Name(), name))
            return attribute->Value();
    }
    return nullptr;
}

}

bool Element::HasAttribute(const char* name) const
{
    return findAttribute(*checked(), name) != nullptr;
}

const char* Element::AttributeOrNull(const char* name) const
{
    return findAttribute(*checked(), name);
}

AttributeNames::AttributeNames(std::initializer_list<const char*> list)
    : names(list)
{
    std::size_t size = 16;
    while (size < names.size() * 4)
        size *= 2;
    slots.assign(size, 0);
    lengths.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t length = std::strlen(names[i]);
        lengths.push_back(length);
        if (length == 0 || i >= 255 || find(names[i], length) != names.size())
            throw Exception("Attribute name list: empty, repeated or too many names");
        std::size_t slot = slotOf(names[i], length, size - 1);
        while (slots[slot])
            slot = (slot + 1) & (size - 1);
        slots[slot] = static_cast<unsigned char>(i + 1);
    }
}

std::size_t AttributeNames::find(const char* name, std::size_t length) const
{
    if (length == 0)
        return names.size();
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = slotOf(name, length, mask);; slot = (slot + 1) & mask) {
        const unsigned int entry = slots[slot];
        if (entry == 0)
            return names.size();
        const std::size_t i = entry - 1;
        if (lengths[i] == length && std::memcmp(names[i], name, length) == 0)
            return i;
    }
}

void Element::AttributesOrNull(const AttributeNames& names, const char** texts) const
{
    const TiXmlElement& element = *checked();
    const std::size_t count = names.size();
    std::fill(texts, texts + count, nullptr);
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string& candidate = attribute->NameTStr();
        const std::size_t i = names.find(candidate.data(), candidate.size());
        if (i < count)
            texts[i] = attribute->Value();
    }
}

const char* Element::attributeText(const char* name, bool throwIfNotFound) const
{
    const char* text = findAttribute(*checked(), name);
    if (!text && throwIfNotFound)
        missingAttribute(name);
    return text;
}

void Element::missingAttribute(const char* name) const
{
    throw Exception("Attribute '" + std::string(name) + "' does not exist" + details());
}

std::string Element::GetAttribute(const std::string& name) const
{
    return attributeText(name.c_str(), true);
}

std::string Element::GetAttribute(const std::string& name, bool throwIfNotFound) const
{
    const char* text = attributeText(name.c_str(), throwIfNotFound);
    return text ? std::string(text) : std::string();
}

void Element::GetAttributeOrDefault(const std::string& name, std::string* value, const std::string& defaultValue) const
{
    const char* text = attributeText(name.c_str(), false);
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
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (p < end) {
        // The next '<' or '/' (or a NUL inside the text, stepped over).
        p += std::strcspn(p, "</");
        if (p >= end)
            break;
        const char c = *p;
        const char next = p[1]; // the terminating NUL after the last character
        if (c == '\0') {
        } else if (c == '/') {
            if (next == '>')
                --depth;
        } else if (next == '!' && end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            const std::string::size_type close = text.find("-->", static_cast<std::size_t>(p - text.data()) + 4);
            if (close == std::string::npos)
                return;
            p = text.data() + close + 2;
        } else if (next == '/') {
            --depth;
        } else if (p + 1 < end && next != '!' && next != '?') {
            if (++depth > maxNesting)
                throw Exception("XML elements nested deeper than " + std::to_string(maxNesting) + " levels");
        }
        ++p;
    }
}

// TinyXML steps over a whole UTF-8 sequence once it has read the lead byte, even when
// the text ends inside it, and would then read past the end. It is handed a copy of the
// text followed by as many NUL bytes as the longest sequence, so that no step leaves the
// copy. A file's line ends become LF first, as TinyXML's own file loading does.
constexpr std::size_t utf8Padding = 4;

void parseGuarded(TiXmlDocument& document, std::string text, bool fileLineEnds)
{
    // In place: the text only shrinks. It ends at its first NUL; the part before the
    // first carriage return (all of it, mostly) stays as it is.
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        text.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    std::size_t length = text.size();
    if (fileLineEnds)
        if (const void* cr = std::memchr(text.data(), '\r', text.size()))
            length = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    for (std::size_t i = length; i < text.size(); ++i) {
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    std::size_t chunk = 64 * 1024;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0
        && static_cast<std::uintmax_t>(status.st_size) < text.max_size())
        chunk = static_cast<std::size_t>(status.st_size) + 1;
    // What is left after the size read (all of it for a file whose size is not known);
    // a read error ends the text where it stands.
    for (;;) {
        const std::size_t used = text.size();
        text.resize(used + chunk);
        std::size_t filled = 0;
        while (filled < chunk) {
            const ssize_t got = ::read(fd, &text[used + filled], chunk - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        text.resize(used + filled);
        if (filled < chunk)
            break;
    }
    ::close(fd);
    return true;
}

}

void parseText(TiXmlDocument& document, const std::string& text)
{
    parseGuarded(document, text, false);
}

bool loadFile(TiXmlDocument& document, const std::string& hostPath)
{
    std::string text;
    if (!readFile(hostPath, text))
        return false;
    parseGuarded(document, std::move(text), true);
    return !document.Error();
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
