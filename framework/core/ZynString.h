#pragma once
// The framework's text: UTF-8 bytes in a standard byte string, with conversions to and
// from wide strings (one code point per element).
#include <ostream>
#include <sstream>
#include <string>

namespace Vorn {

class ZynString : public std::string {
public:
    ZynString() = default;
    ZynString(const ZynString&) = default;
    ZynString(ZynString&&) = default;
    ZynString& operator=(const ZynString&) = default;
    ZynString& operator=(ZynString&&) = default;
    ZynString(const char* text);
    ZynString(const char* text, size_type count);
    ZynString(const std::string& bytes);
    ZynString(std::string&& bytes);
    ZynString(const std::wstring& text);
    ZynString(const wchar_t* text);

    // Only the ASCII letters change; every other byte stays.
    void toLower();
    void toUpper();
};

// Appends the UTF-8 form of one code point; a code point above U+10FFFF becomes "?"
// and the result is 0, otherwise 1.
unsigned int toUTF8(unsigned int code, std::string& out);
// Empties out and encodes count code points; returns how many needed no replacement.
unsigned int toUTF8(const wchar_t* text, unsigned int count, std::string& out);
std::string convertString(const std::wstring& text);
// Empties out and decodes the bytes; malformed sequences become "?". Returns the number
// of code points produced.
unsigned int fromUTF8(const char* bytes, unsigned int length, std::wstring& out);
std::wstring convertWString(const std::string& text);

std::ostream& operator<<(std::ostream& out, ZynString text);

// Plain-text line editing: a backspace deletes itself and the character before it (none
// at the start of the line).
void applyBackspaces(std::string& line);

class ZynStringOStream : public std::ostringstream {
};

class ZynStringIStream : public std::istringstream {
public:
    explicit ZynStringIStream(ZynString text);
};

}

namespace std {
template <>
struct hash<Vorn::ZynString> {
    size_t operator()(const Vorn::ZynString& s) const noexcept { return hash<std::string>()(s); }
};
}
