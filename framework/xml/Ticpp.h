#pragma once
// A thin C++ face over TinyXML with only what the loaders use: documents loaded from a
// file or parsed from a text, elements, child and sibling walks by tag, attributes read
// as text or as typed values (required or optional), element text, tags, row numbers,
// the generic text-to-value conversion and one exception type for every failure.
//
// Elements are light handles into the document that owns the tree; a handle is valid
// while its document lives. An empty handle (no such element) tests false.
#include "framework/core/ZynConvert.h"
#include "framework/core/ZynString.h"

#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace ticpp {

// For code that walks a bare TinyXML document: parses `text` (or the file at `hostPath`,
// its line ends made LF) into it the way every document of this wrapper is parsed, so
// that text cut short inside a UTF-8 sequence cannot make TinyXML read past its end.
// Errors are left in the document (`Error()`); `loadFile` is false on any failure.
void parseText(TiXmlDocument& document, const std::string& text);
bool loadFile(TiXmlDocument& document, const std::string& hostPath);

// Whether a tag or name is the literal, the lengths compared before the letters.
template <std::size_t N>
bool textIs(const std::string& text, const char (&literal)[N])
{
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

class Exception : public std::exception {
public:
    explicit Exception(const std::string& details)
        : m_details(details)
    {
    }
    const char* what() const noexcept override { return m_details.c_str(); }

    std::string m_details;
};

// The conversion message for a text: "Could not convert "t" to target type".
std::string conversionMessage(const std::string& text);

// 8-bit values are numbers, never characters: a 16-bit number of the target's
// signedness is read and its low 8 bits are kept, without a range check.
std::istream& operator>>(std::istream& in, unsigned char& value);
std::istream& operator>>(std::istream& in, signed char& value);
std::ostream& operator<<(std::ostream& out, unsigned char value);
std::ostream& operator<<(std::ostream& out, signed char value);

class Base {
public:
    // Reads the text as a text stream reads the target with its extraction operator; a
    // failed read throws Exception with the conversion message. Text after a number is
    // ignored. Unsigned 16-, 32- and 64-bit targets refuse a leading '-' (the stream
    // would accept it and wrap).
    template <typename T>
    static void FromString(const std::string& text, T* out)
    {
        FromText(text.data(), text.size(), out);
    }

    template <typename T>
    static void FromText(const char* text, std::size_t length, T* out)
    {
        if constexpr (std::is_integral<T>::value && std::is_unsigned<T>::value && sizeof(T) > 1) {
            if (leadsWithMinus(text, length))
                throw Exception(conversionMessage(std::string(text, length)));
        }
        if constexpr (IsNumber<T>::value) {
            // Numbers are read in place, the way the stream reads them.
            const char* p = text;
            T value;
            if (!Vorn::extractNumber(p, text + length, value))
                throw Exception(conversionMessage(std::string(text, length)));
            *out = value;
        } else {
            std::istringstream in(std::string(text, length));
            in >> *out;
            if (in.fail() || in.bad())
                throw Exception(conversionMessage(std::string(text, length)));
        }
    }

    template <typename T>
    static std::string ToString(const T& value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }

private:
    template <typename T>
    struct IsNumber
        : std::integral_constant<bool, std::is_floating_point<T>::value
                                           || (std::is_integral<T>::value && !std::is_same<T, bool>::value
                                               && sizeof(T) >= 2)> {
    };
    static bool leadsWithMinus(const char* text, std::size_t length);
};

// The framework's text is taken whole: no trimming, no splitting, never a failure.
template <>
void Base::FromText<Vorn::ZynString>(const char* text, std::size_t length, Vorn::ZynString* out);
template <>
void Base::FromText<unsigned char>(const char* text, std::size_t length, unsigned char* out);
template <>
void Base::FromText<signed char>(const char* text, std::size_t length, signed char* out);

// A fixed list of attribute names, to read several attributes in one walk over an element
// (`Element::AttributesOrNull`): a small open-addressing table keyed by a name's length
// and its first and last letters finds each attribute's slot with one or two probes.
class AttributeNames {
public:
    AttributeNames(std::initializer_list<const char*> names);
    std::size_t size() const { return names.size(); }
    const char* operator[](std::size_t i) const { return names[i]; }
    // The index of a name, or size() when it is none of them.
    std::size_t find(const char* name, std::size_t length) const;

private:
    static std::size_t slotOf(const char* name, std::size_t length, std::size_t mask)
    {
        const auto first = static_cast<unsigned char>(name[0]);
        const auto last = static_cast<unsigned char>(name[length - 1]);
        return (length * 131 + first * 31 + last) & mask;
    }

    std::vector<const char*> names;
    std::vector<std::size_t> lengths;
    // Index + 1 of the name in each slot, 0 for an empty slot.
    std::vector<unsigned char> slots;
};

class Element : public Base {
public:
    Element() = default;
    explicit Element(TiXmlElement* element)
        : element(element)
    {
    }

    explicit operator bool() const { return element != nullptr; }
    TiXmlElement* GetTiXmlPointer() const { return element; }

    // The tag, held by the document.
    const std::string& Value() const;
    // The line of the start tag, the first line of the document counting as 1.
    int Row() const;

    bool HasAttribute(const std::string& name) const { return HasAttribute(name.c_str()); }
    bool HasAttribute(const char* name) const;
    // The attribute's text as the document holds it, or null when it is missing.
    const char* AttributeOrNull(const char* name) const;
    // The same for several names in one walk over the attributes: texts[i] for names[i].
    void AttributesOrNull(const AttributeNames& names, const char** texts) const;
    // Converts an attribute's text found that way; a missing (null) text is taken as
    // GetAttribute takes a missing attribute.
    template <typename T>
    void ConvertAttribute(const char* name, const char* text, T* value, bool throwIfNotFound = true) const
    {
        if (!text) {
            if (throwIfNotFound)
                missingAttribute(name);
            return;
        }
        convert(text, value);
    }
    // Required: a missing attribute throws "Attribute 'name' does not exist ...".
    std::string GetAttribute(const std::string& name) const;
    // Optional form: a missing attribute gives the empty text.
    std::string GetAttribute(const std::string& name, bool throwIfNotFound) const;
    void GetAttributeOrDefault(const std::string& name, std::string* value, const std::string& defaultValue) const;

    // Reads and converts an attribute; when it is missing, throws if asked to, otherwise
    // leaves the value as it was.
    template <typename T>
    void GetAttribute(const std::string& name, T* value, bool throwIfNotFound = true) const
    {
        GetAttribute(name.c_str(), value, throwIfNotFound);
    }
    template <typename T>
    void GetAttribute(const char* name, T* value, bool throwIfNotFound = true) const
    {
        ConvertAttribute(name, AttributeOrNull(name), value, throwIfNotFound);
    }

    // The element's text (TinyXML condenses white space: trimmed, inner runs made one
    // blank). Required form throws "Text does not exists in the current element ...".
    std::string GetText(bool throwIfNotFound = true) const;
    template <typename T>
    void GetText(T* value, bool throwIfNotFound = true) const
    {
        const char* text = elementText(throwIfNotFound);
        if (!text)
            return;
        convert(text, value);
    }

    // The first child element (of that tag); when there is none, throws if asked to,
    // otherwise returns an empty handle.
    Element FirstChildElement(bool throwIfNoChildren = true) const;
    Element FirstChildElement(const std::string& tag, bool throwIfNoChildren = true) const;
    // The next sibling element (of that tag), or an empty handle.
    Element NextSiblingElement(bool throwIfNoSiblings = false) const;
    Element NextSiblingElement(const std::string& tag, bool throwIfNoSiblings = false) const;
    // A tag written as a literal must not pick the flag-only forms.
    Element FirstChildElement(const char* tag, bool throwIfNoChildren = true) const
    {
        return FirstChildElement(std::string(tag), throwIfNoChildren);
    }
    Element NextSiblingElement(const char* tag, bool throwIfNoSiblings = false) const
    {
        return NextSiblingElement(std::string(tag), throwIfNoSiblings);
    }

    // " <element 'tag' at line N>": the location details appended to library errors.
    std::string details() const;

private:
    const char* attributeText(const char* name, bool throwIfNotFound) const;
    [[noreturn]] void missingAttribute(const char* name) const;
    const char* elementText(bool throwIfNotFound) const;
    TiXmlElement* checked() const;
    template <typename T>
    void convert(const char* text, T* value) const
    {
        try {
            FromText(text, std::strlen(text), value);
        } catch (const Exception& e) {
            throw Exception(e.m_details + details());
        }
    }

    TiXmlElement* element = nullptr;
};

class Document : public Base {
public:
    Document();
    // A document named by a path; LoadFile reads it.
    explicit Document(const std::string& name);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Loads the document from its file (the name goes through the platform's root);
    // a missing file or XML that is not well-formed throws.
    void LoadFile();
    // Parses the text; XML that is not well-formed throws.
    void Parse(const std::string& text);

    // The document's name: the path it was loaded from, empty when parsed from text.
    std::string Value() const;

    Element FirstChildElement(bool throwIfNoChildren = true) const;
    Element FirstChildElement(const std::string& tag, bool throwIfNoChildren = true) const;
    Element FirstChildElement(const char* tag, bool throwIfNoChildren = true) const
    {
        return FirstChildElement(std::string(tag), throwIfNoChildren);
    }

private:
    void checkError(const std::string& what) const;

    std::unique_ptr<TiXmlDocument> document;
};

}
